// The start of a windowed program: its command line on the shared parser with Qt's own options
// let through where the program hands them on, then the display tried as the toolkit will.
#include "platform/gui_command_line.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The options QGuiApplication, QApplication and the xcb platform take from argv, in either
// spelling ("-style" and "--style"). A value follows as the next argument, or after '=' where
// the toolkit reads that form.
enum class Value { none, next, nextOrEquals, equals };
struct ToolkitOption {
    const char* name;
    Value value;
};
constexpr ToolkitOption kQtOptions[] = {
    {"platform", Value::next},
    {"platformpluginpath", Value::next},
    {"platformtheme", Value::next},
    {"plugin", Value::next},
    {"qwindowgeometry", Value::next},
    {"qwindowicon", Value::next},
    {"qwindowtitle", Value::next},
    {"session", Value::next},
    {"display", Value::next},
    {"geometry", Value::next},
    {"title", Value::next},
    {"icon", Value::next},
    {"name", Value::next},
    {"visual", Value::next},
    {"style", Value::nextOrEquals},
    {"stylesheet", Value::nextOrEquals},
    {"qmljsdebugger", Value::equals},
    {"reverse", Value::none},
    {"widgetcount", Value::none},
    {"nograb", Value::none},
    {"dograb", Value::none},
    {"sync", Value::none},
};

// The toolkit option `arg` names ("-style", "--style", "-style=fusion"), or null; its value
// after '=' in `inlineValue`.
const ToolkitOption* qtOption(const char* arg, const char** inlineValue) {
    if (arg[0] != '-')
        return nullptr;
    std::string_view name(arg + (arg[1] == '-' ? 2 : 1));
    *inlineValue = nullptr;
    const auto equals = name.find('=');
    if (equals != std::string_view::npos)
        name = name.substr(0, equals);
    for (const ToolkitOption& o : kQtOptions) {
        if (name != o.name)
            continue;
        const bool withEquals = equals != std::string_view::npos;
        if (withEquals != (o.value == Value::equals) &&
            !(withEquals && o.value == Value::nextOrEquals))
            return nullptr;
        if (withEquals)
            *inlineValue = name.data() + equals + 1;
        return &o;
    }
    return nullptr;
}

// What the toolkit options of argv say about the display: -platform and -display; and a
// toolkit option that ends argv without the value it takes, as typed.
struct ToolkitChoice {
    std::string platform, display;
    std::string withoutValue;
};

// argv without Qt's options (kept in `choice`); argv[0] stays.
std::vector<char*> withoutToolkitOptions(int argc, char** argv, ToolkitChoice& choice) {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            rest.insert(rest.end(), argv + i, argv + argc);
            break;
        }
        const char* inlineValue = nullptr;
        const ToolkitOption* o = qtOption(argv[i], &inlineValue);
        if (o == nullptr) {
            rest.push_back(argv[i]);
            continue;
        }
        const char* value = inlineValue;
        if (value == nullptr && (o->value == Value::next || o->value == Value::nextOrEquals)) {
            if (i + 1 >= argc) {
                // Left to the parser, which names the missing value as for its own options.
                choice.withoutValue = argv[i];
                rest.push_back(argv[i]);
                continue;
            }
            value = argv[++i];
        }
        if (std::strcmp(o->name, "platform") == 0)
            choice.platform = value;
        else if (std::strcmp(o->name, "display") == 0)
            choice.display = value;
    }
    rest.push_back(nullptr);
    return rest;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Whether an X server answers at `name` and lets this user in, as the toolkit will connect. A
// connection that answers stays open until the process ends, or until the plug-in that holds
// this code is unloaded: an X server that has no client left resets itself (Xvfb as xvfb-run
// starts it does), and refuses the toolkit's connection while it does.
bool xServerAnswers(const std::string& name) {
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(name.c_str(), nullptr));
    if (xcb_connection_has_error(connection.get()) != 0)
        return false;
    static std::unique_ptr<xcb_connection_t, Disconnect> kept;
    kept = std::move(connection);
    return true;
}

const char* advice(GuiToolkit toolkit) {
    return toolkit == GuiToolkit::qt ? "run it under xvfb-run -a or with QT_QPA_PLATFORM=offscreen"
                                     : "run it under xvfb-run -a";
}

enum class DisplayState { answers, missing, unreachable };

// The display the toolkit will draw on, tried as it will try it; `display` is set to its name.
// A platform or backend without a display server to try (offscreen, Wayland...) is left to the
// toolkit and counts as answering.
DisplayState tryDisplay(const ToolkitChoice& choice, GuiToolkit toolkit, std::string& display) {
    display = choice.display;
    if (toolkit == GuiToolkit::qt) {
        const std::string platform =
            !choice.platform.empty() ? choice.platform : environment("QT_QPA_PLATFORM");
        // Offscreen, a frame buffer, a VNC server...: no display server to try; Wayland's is
        // left to the toolkit.
        if (!platform.empty() && !startsWith(platform, "xcb"))
            return DisplayState::answers;
        if (platform.empty() && display.empty() && environment("DISPLAY").empty() &&
            !environment("WAYLAND_DISPLAY").empty())
            return DisplayState::answers;
    } else {
        const std::string backend = environment("GDK_BACKEND");
        if (!backend.empty() && backend.find("x11") == std::string::npos)
            return DisplayState::answers;
        if (backend.empty() && !environment("WAYLAND_DISPLAY").empty())
            return DisplayState::answers;
    }
    if (display.empty())
        display = environment("DISPLAY");
    if (display.empty())
        return DisplayState::missing;
    return xServerAnswers(display) ? DisplayState::answers : DisplayState::unreachable;
}

std::optional<int> checkDisplay(const ToolkitChoice& choice, const char* program,
                                GuiToolkit toolkit) {
    std::string display;
    switch (tryDisplay(choice, toolkit, display)) {
    case DisplayState::answers:
        return std::nullopt;
    case DisplayState::missing:
        std::fprintf(stderr,
                     "%s: no display to show the windows on (DISPLAY is not set; without a "
                     "screen, %s)\n",
                     program, advice(toolkit));
        return 1;
    case DisplayState::unreachable:
        break;
    }
    std::fprintf(stderr,
                 "%s: cannot reach display %s (no X server answers there, or it does not let "
                 "this user in; without a screen, %s)\n",
                 program, display.c_str(), advice(toolkit));
    return 1;
}

} // namespace

std::optional<int> check_gui_command_line(int argc, char** argv, const GuiCommandLine& line) {
    ToolkitChoice choice;
    std::vector<char*> args;
    if (line.toolkitOptions && line.toolkit == GuiToolkit::qt) {
        args = withoutToolkitOptions(argc, argv, choice);
    } else {
        args.assign(argv, argv + argc);
        args.push_back(nullptr);
    }
    // The program's options, and a toolkit option left without its value as one that takes a
    // value: the parser then refuses it as it refuses the program's own, after any problem met
    // before it and never over help.
    std::vector<vz_option> options;
    for (const vz_option* o = line.options; o != nullptr && o->name != nullptr; ++o)
        options.push_back(*o);
    const std::size_t own = options.size();
    if (!choice.withoutValue.empty())
        options.push_back({choice.withoutValue.c_str(), nullptr, 1, nullptr});
    options.push_back({nullptr, nullptr, 0, nullptr});
    const auto code =
        parse_command_line(static_cast<int>(args.size()) - 1, args.data(), line.program, line.usage,
                           options.data(), 0, line.maxOperands, line.operands);
    for (std::size_t i = 0; i < own; ++i)
        line.options[i].value = options[i].value;
    if (code)
        return code;
    return checkDisplay(choice, line.program, line.toolkit);
}

std::optional<int> check_gui_display(const char* program, GuiToolkit toolkit) {
    return checkDisplay({}, program, toolkit);
}

bool gui_display_available(GuiToolkit toolkit) {
    std::string display;
    return tryDisplay({}, toolkit, display) == DisplayState::answers;
}

} // namespace platform
