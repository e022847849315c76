#pragma once
// The text a program on the test's X display offers as its clipboard (what Ctrl+C put there).
#include <optional>
#include <string>

// The CLIPBOARD selection as UTF-8 text, or nothing when no one owns it or it has no text
// within about two seconds.
std::optional<std::string> x_clipboard_text();
