#pragma once
// The fixed English text of a status code; "Unknown Error code" for a code without one. The port
// library's codes (platform/serlink.h, -2 to -9) read as that library words them; -1, which the
// plug-ins also return for failures of their own, has no text. The texts live as long as the
// library and are never freed.
namespace camera {
const char* status_text(int code);
}
