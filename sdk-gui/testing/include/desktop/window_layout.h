// What a desktop test reads of a program's window-layout dump (windowlayout/window_layout.h):
// its windows, controls, rows and menu entries, and the check that a window shows every text
// whole. Reading only: the test's input goes through the X server.
//
// Threads: one test thread per object.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace desktop {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
    bool inside(const Box& o) const {
        return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h;
    }
};

// One line of the dump; the fields a kind does not have stay empty.
struct LayoutEntry {
    char kind = 0;      // W window, C control, I row, M menu entry
    std::string window; // the window's title (for M: the menu's)
    std::string name;   // C: object name or class; I, M: the text
    Box box;            // W: client area; C, I, M: the place on the screen
    Box frame;          // W: the frame; I: the row's second column
    std::string flags;  // C: e enabled, c checked, f focus, w wrapped; I: x expanded, c current
    std::string text;   // C: what it shows
    int needW = 0, needH = 0;
    std::string type; // C: the class
    bool has(char flag) const { return flags.find(flag) != std::string::npos; }
};

inline std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

inline Box boxOf(const std::string& text) {
    Box b;
    std::istringstream(text) >> b.x >> b.y >> b.w >> b.h;
    return b;
}

class WindowLayout {
public:
    // An empty layout while the file is missing or being replaced.
    static WindowLayout read(const std::filesystem::path& file) {
        WindowLayout layout;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            const auto f = splitTabs(line);
            if (f.size() < 4 || f[0].size() != 1)
                continue;
            LayoutEntry e;
            e.kind = f[0][0];
            e.window = f[1];
            if (e.kind == 'W') {
                e.box = boxOf(f[2]);
                e.frame = boxOf(f[3]);
            } else if (e.kind == 'C' && f.size() >= 8) {
                e.name = f[2];
                e.box = boxOf(f[3]);
                e.flags = f[4];
                e.text = f[5];
                std::istringstream(f[6]) >> e.needW >> e.needH;
                e.type = f[7];
            } else if (e.kind == 'I') {
                // A dump may give no flags and value place (the player's gives neither).
                e.name = f[2];
                e.box = boxOf(f[3]);
                e.flags = f.size() > 4 ? f[4] : "";
                e.frame = f.size() > 5 ? boxOf(f[5]) : e.box;
            } else if (e.kind == 'M') {
                e.name = f[2];
                e.box = boxOf(f[3]);
                e.flags = f.size() > 4 ? f[4] : "";
            }
            layout.entries_.push_back(e);
        }
        return layout;
    }

    const std::vector<LayoutEntry>& entries() const { return entries_; }
    const LayoutEntry* window(const std::string& title) const { return find('W', title, ""); }
    // A control of the window whose object name or text is `what`.
    const LayoutEntry* control(const std::string& window, const std::string& what) const {
        for (const LayoutEntry& e : entries_)
            if (e.kind == 'C' && e.window == window && (e.name == what || e.text == what))
                return &e;
        return nullptr;
    }
    // The first control of the window of the class `type`.
    const LayoutEntry* controlOfType(const std::string& window, const std::string& type) const {
        for (const LayoutEntry& e : entries_)
            if (e.kind == 'C' && e.window == window && e.type == type)
                return &e;
        return nullptr;
    }
    // The control that has the keyboard focus, in any window.
    const LayoutEntry* focused() const {
        for (const LayoutEntry& e : entries_)
            if (e.kind == 'C' && e.has('f'))
                return &e;
        return nullptr;
    }
    const LayoutEntry* row(const std::string& window, const std::string& text) const {
        return find('I', window, text);
    }
    std::vector<const LayoutEntry*> rows(const std::string& window) const {
        std::vector<const LayoutEntry*> found;
        for (const LayoutEntry& e : entries_)
            if (e.kind == 'I' && e.window == window)
                found.push_back(&e);
        return found;
    }
    const LayoutEntry* menuEntry(const std::string& menu, const std::string& text) const {
        return find('M', menu, text);
    }

    // Every control of the window that is narrower or lower than its text needs, or lies
    // outside the window, as a line each; empty when the window shows everything whole.
    std::vector<std::string> cutControls(const std::string& title) const {
        std::vector<std::string> cut;
        const LayoutEntry* w = window(title);
        if (w == nullptr)
            return {"no window " + title};
        for (const LayoutEntry& e : entries_) {
            if (e.kind != 'C' || e.window != title || e.box.w == 0 || e.box.h == 0)
                continue;
            const std::string what = e.type + " " + e.name + " '" + e.text + "'";
            if (!e.box.inside(w->box))
                cut.push_back(what + " lies outside the window");
            else if (e.box.w < e.needW || e.box.h < e.needH)
                cut.push_back(what + " is " + std::to_string(e.box.w) + "x" +
                              std::to_string(e.box.h) + ", its text needs " +
                              std::to_string(e.needW) + "x" + std::to_string(e.needH));
        }
        return cut;
    }

private:
    const LayoutEntry* find(char kind, const std::string& window, const std::string& name) const {
        for (const LayoutEntry& e : entries_)
            if (e.kind == kind && e.window == window && (kind == 'W' || e.name == name))
                return &e;
        return nullptr;
    }
    std::vector<LayoutEntry> entries_;
};

} // namespace desktop
