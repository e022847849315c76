#pragma once
// What camtest adds to a refusal so that the user can act on it: for a value the camera refused,
// the form and the range the property takes, or the file and why it cannot be used; for a name
// it does not know, the listing that shows the names there are.
#include "vzcam/vzcam.h"

#include <string>

namespace camtest {

// After the write of `text` to the property `path` (token `token` on `port`) returned `status`
// (negative): one line saying what the property takes, where the status tells it.
void explain_refused_value(int port, PropertyToken token, const std::string& path,
                           const std::string& text, StatusCode status);

// After `path` was not found on `port`: the camtest command line that lists the names beside the
// first part of the path that is unknown.
void explain_unknown_property(int port, const std::string& path);

// The text of a bound ("Min", "Max") of the property `path`, or "" where it has none.
std::string bound(int port, const std::string& path, const char* which);

} // namespace camtest
