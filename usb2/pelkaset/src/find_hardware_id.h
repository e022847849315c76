#pragma once
// Finding a present device by the start of its hardware id, and the failure report the tool prints.
#include <string>

namespace pelkaset {

// Reports the failure of `operation` with the last error's text; the last error is kept.
void ReportFailure(const char* operation);

// Finds a present device with a hardware id that begins with `id` (with case) and gives its full
// id. False with the last error set when none was found (kErrorNoMoreItems) or the search failed.
bool FindHardwareId(const std::string& id, std::string* full_id);

} // namespace pelkaset
