#pragma once
// The fixed English text of a status code; "Unknown Error code" for a code without one.
// The texts live as long as the library and are never freed.
namespace camera {
const char* status_text(int code);
}
