#pragma once
// The start of every windowed program: its command line is read first, so that "-h" or "--help"
// prints the usage (0) and an unknown option or an argument too many is named (2) also where no
// display answers; then the display is tried the way the toolkit will use it, and one that is
// missing or does not answer ends the program with a message and advice that works for that
// toolkit (1), rather than the toolkit's abort. Call from main() only, before the toolkit starts.
#include "platform/command_line.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class GuiToolkit {
    qt,  // Qt on X11 (xcb); QT_QPA_PLATFORM=offscreen draws without a display
    gtk, // GTK on X11, as wxWidgets uses it; it has no way to draw without a display
};

// What a windowed program takes on its command line.
struct GuiCommandLine {
    const char* program = "";
    const char* usage = "";
    GuiToolkit toolkit = GuiToolkit::qt;
    // The program hands its arguments to Qt, which takes its own options (-platform, -display,
    // -style, ...): those are let through. Without it they are refused like any other.
    bool toolkitOptions = false;
    // The program's own options, ended by an entry with a NULL name; values are filled in.
    vz_option* options = nullptr;
    int maxOperands = 0;
    // The operands, in order, when given.
    std::vector<std::string>* operands = nullptr;
};

// The command line, then the display. The exit code when the program should end now (usage and
// errors printed, each beginning with the program's name), or nothing to go on.
std::optional<int> check_gui_command_line(int argc, char** argv, const GuiCommandLine& line);

// The display alone, as the environment names it, for a program that has read its command line
// its own way and hands the toolkit none of it.
std::optional<int> check_gui_display(const char* program, GuiToolkit toolkit);

// Whether the toolkit would find a display, tried as above but without a message: for a library
// that shows windows only where they can show and otherwise goes on without them.
bool gui_display_available(GuiToolkit toolkit);

} // namespace platform
