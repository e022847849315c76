#pragma once
// The one text buffer of a plug-in: text getters of every module return a pointer into it, valid
// until the next text getter call on any port.
namespace models {

extern char g_str[64];

} // namespace models
