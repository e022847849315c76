// The vAZI layer's feature windows on the feature tree, installed as the layer's window provider.
#include "genbrowser/genbrowser.h"

#include "VZFeatureBrowserWidget/CameraFeatureBrowser.h"
#include "VZFeatureBrowserWidget/CameraFeatureWidget.h"
#include "qtcall/owner.h"
#include "qtcall/qtcall.h"
#include "vazi/windows.h"

#include <arpa/inet.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace genbrowser {
namespace {

// Shows a parameter array as a feature tree window and writes the user's edits back through that
// array. The provider that install() registers picks one of two paths: showModal runs a window
// until it closes and returns a ClosedView with the last level, while View keeps a modeless window
// alive. Both build a ParameterWindow, whose fill() adds rows and whose On... handlers write one
// parameter, then call refresh(). The window is built, used and destroyed on the GUI thread. The
// small converters below map visibilities 0 to 2 onto levels 1 to 3, and addresses to and from
// text.
TYPE_LEVEL LevelOf(PvGenVisibility visibility) {
    return TYPE_LEVEL(std::clamp(int(visibility), 0, 2) + 1);
}

// Inverse of LevelOf: levels 1, 2 and 3 become visibilities 0, 1 and 2. The clamp keeps a level
// outside that range from turning into an undefined visibility, so 0 gives 0 and 7 gives 2.
PvGenVisibility VisibilityOf(TYPE_LEVEL level) {
    return PvGenVisibility(std::clamp(int(level), 1, 3) - 1);
}

// An integer the description gives as an IPv4 address, shown and typed in dotted form.
bool IsIpv4Address(PvGenInteger& integer) {
    PvGenRepresentation representation = PvGenRepresentationPureNumber;
    // An integer whose representation cannot be read counts as a plain number, since both
    // conditions must hold.
    return integer.GetRepresentation(representation).IsOK() &&
           representation == PvGenRepresentationIPV4Address;
}

// The address's low 32 bits in dotted form, the most significant byte first.
std::string DottedAddress(std::int64_t value) {
    // The cast drops the bits above 32, and htonl puts the most significant byte first in memory,
    // as inet_ntop reads it: 0x0A000001 becomes 10.0.0.1.
    in_addr address{htonl(static_cast<std::uint32_t>(value))};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// A dotted address as the row's input mask leaves it (blanks where fewer digits were typed);
// nothing for a text that is no address.
std::optional<std::uint32_t> ParseDottedAddress(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

// The rows of one parameter array; the window's receiver writes through the array.
class ParameterWindow : public IEventFeatureReceiver {
public:
    ParameterWindow(std::string title, PvGenParameterArray* parameters, PvWindowHandle owner,
                    bool modal, TYPE_LEVEL level)
        : title_(std::move(title)), parameters_(parameters), owner_(owner), modal_(modal),
          level_(level) {}
    // The facade leaves its dialog alone; the window takes it along.
    ~ParameterWindow() override { tree_.closeDialog(); }

    // GUI thread.
    void open() {
        // Rows are filled before the dialog is shown; the widget is asked for after showDialog,
        // where the title and the owner can be set on its dialog.
        fill();
        std::map<std::string, bool> states = readOnlyStates();
        tree_.setNumberOfSteps(1000);
        tree_.setVisibility(level_);
        tree_.showDialog(this, 0, 0, states);
        if (CameraFeatureWidget* w = tree_.widget()) {
            w->featureDialog()->setWindowTitle(QString::fromStdString(title_));
            // Shown later from the event loop: owned by then, so it takes input while the
            // owner is modal.
            vzqt::setOwner(w->featureDialog(), vzqt::ownerWidget(owner_), modal_);
        }
    }
    void close() { tree_.closeDialog(); }
    bool isOpen() { return tree_.isVisible(); }
    // The level shown now, or when the window closed.
    TYPE_LEVEL level() const {
        // The widget counts levels from 0 and TYPE_LEVEL from 1, hence the added 1. With the
        // dialog hidden or no widget there, level_ answers instead: the opening level, or the one
        // OnFeatureDialogClosed stored.
        if (CameraFeatureWidget* w = tree_.widget(); w != nullptr && w->isDialogVisible())
            return TYPE_LEVEL(w->shownLevel() + 1);
        return level_;
    }

    // The pattern of the edit handlers: write through the array, then read all rows back whatever
    // the write returned. A refused or adjusted value is thus replaced in the tree by what the
    // parameter really holds.
    void OnIntFeatureChanged(std::string name, std::int64_t value) override {
        parameters_->SetIntegerValue(name.c_str(), value);
        refresh();
    }
    void OnEnumFeatureChanged(std::string name, std::string entry, int) override {
        parameters_->SetEnumValue(name.c_str(), PvString(entry.c_str()));
        refresh();
    }
    // The index is the position in the list {"False", "True"} that row() gives a boolean, so 0
    // writes false and 1 writes true.
    void OnBoolFeatureChanged(std::string name, int index) override {
        parameters_->SetBooleanValue(name.c_str(), index != 0);
        refresh();
    }
    void OnStringFeatureChanged(std::string name, std::string text) override {
        parameters_->SetStringValue(name.c_str(), PvString(text.c_str()));
        refresh();
    }
    void OnAddressFeatureChanged(std::string name, std::string text) override {
        // Address rows are text in the tree but integers in the array, so the typed text has to be
        // converted before it is written.
        PvGenInteger* integer = parameters_->GetInteger(PvString(name.c_str()));
        // A name that is no integer parameter is written as a string instead; that handler does
        // its own refresh, hence the early return.
        if (integer == nullptr) {
            OnStringFeatureChanged(name, text);
            return;
        }
        // A text that is no address writes nothing: the refresh shows the camera's value again.
        if (const std::optional<std::uint32_t> address = ParseDottedAddress(text))
            integer->SetValue(*address);
        refresh();
    }
    void OnDoubleFeatureChanged(std::string name, double value) override {
        parameters_->SetFloatValue(name.c_str(), value);
        refresh();
    }
    void OnCommandFeatureExecuted(std::string name) override {
        parameters_->ExecuteCommand(name.c_str());
        refresh();
    }
    void OnFeatureSelected(std::string name) override {
        // The tooltip is fetched when a row is selected, not while the tree is filled. An unknown
        // name or a failed read leaves the row's tooltip as it was.
        PvGenParameter* p = parameters_->Get(PvString(name.c_str()));
        PvString tip;
        if (p != nullptr && p->GetToolTip(tip).IsOK())
            tree_.setToolTipText(name, tip.str());
    }
    void OnFeatureDialogClosed(int, int, int level) override {
        // The level is stored before the callback runs, because showModal's callback ends its run
        // and the level is read from this window afterwards.
        level_ = TYPE_LEVEL(std::clamp(level, 1, 3));
        if (closed)
            closed();
    }
    void OnFeatureError(int, std::string) override {}

private:
    // Maps parameter names to true where the parameter cannot be written at this moment;
    // showDialog takes the map along with the rows.
    std::map<std::string, bool> readOnlyStates() {
        std::map<std::string, bool> states;
        for (std::uint32_t i = 0; i < parameters_->GetCount(); ++i)
            if (PvGenParameter* p = parameters_->Get(i))
                states[p->GetName().str()] = !p->IsWritable();
        return states;
    }

    // Each level's tree holds the parameters of that level and of the levels below it: the
    // Guru tree all of them, none of the invisible ones.
    void fill() {
        // Old rows are dropped first, so filling again does not double them. The category is then
        // added to the three trees before any row, as rows name it by title_.
        tree_.clearFeatureItems();
        for (const TYPE_LEVEL level : kLevels)
            tree_.addCategory(title_, level);
        for (std::uint32_t i = 0; i < parameters_->GetCount(); ++i)
            if (PvGenParameter* p = parameters_->Get(i))
                for (const TYPE_LEVEL level : kLevels)
                    if (shownAt(*p, level))
                        row(p, false, level);
    }

    static constexpr TYPE_LEVEL kLevels[] = {LEVEL_BEGINNER, LEVEL_EXPERT, LEVEL_GURU};
    // Compares a zero-based visibility with a one-based level. An expert parameter (1) fails at
    // LEVEL_BEGINNER, as 1 <= 0 is false, and passes at LEVEL_EXPERT (1 <= 1) and LEVEL_GURU (1 <=
    // 2).
    static bool shownAt(const PvGenParameter& p, TYPE_LEVEL level) {
        const PvGenVisibility v = p.GetVisibility();
        return v != PvGenVisibilityInvisible && int(v) <= int(level) - 1;
    }

    // Adds the parameter's row to the level's tree, or with `update` puts its current value into
    // its rows (of every level).
    void row(PvGenParameter* p, bool update, TYPE_LEVEL level = LEVEL_BEGINNER) {
        // The name is the key that ties a row to its parameter: modifyFeature finds rows by it,
        // and the handlers get it back to look the parameter up.
        const std::string name = p->GetName().str();
        const bool readOnly = !p->IsWritable();
        switch (p->GetType()) {
        case PvGenTypeInteger: {
            auto* i = static_cast<PvGenInteger*>(p);
            std::int64_t v = 0, lo = 0, hi = 0, inc = 1;
            i->GetValue(v);
            i->GetMin(lo);
            i->GetMax(hi);
            i->GetIncrement(inc);
            // The tree takes an unsigned 32-bit step while the increment is a signed 64-bit
            // number. Clamping first avoids wrap-around: -1 becomes 0 and 2^32 becomes 4294967295,
            // not 0.
            const auto step = std::uint32_t(std::clamp<std::int64_t>(inc, 0, UINT32_MAX));
            // The same test decides on adding and on updating, so an address row added as text is
            // also updated as text. Both branches must keep agreeing on the kind of row.
            if (IsIpv4Address(*i)) {
                if (update)
                    tree_.modifyFeature(name, DottedAddress(v), VALUE_TEXT, readOnly);
                else
                    tree_.addStringFeature(title_, name, DottedAddress(v), level, readOnly,
                                           ADDRESS_IPV4, SELECTOR_NONE);
            } else if (update)
                tree_.modifyFeature(name, v, lo, hi, step, readOnly);
            else
                tree_.addIntFeature(title_, name, v, lo, hi, step, level, readOnly, SELECTOR_NONE);
            break;
        }
        case PvGenTypeFloat: {
            auto* f = static_cast<PvGenFloat*>(p);
            double v = 0, lo = 0, hi = 0;
            f->GetValue(v);
            f->GetMin(lo);
            f->GetMax(hi);
            if (update)
                tree_.modifyFeature(name, v, lo, hi, 0.0, readOnly);
            else
                tree_.addDoubleFeature(title_, name, v, lo, hi, 0, level, SLIDER_LINEAR, readOnly,
                                       SELECTOR_NONE);
            break;
        }
        case PvGenTypeEnum: {
            auto* e = static_cast<PvGenEnum*>(p);
            std::list<std::string> entries;
            std::int64_t count = 0;
            e->GetEntriesCount(count);
            PvString current;
            e->GetValue(current);
            int index = 0;
            for (std::int64_t k = 0; k < count; ++k) {
                const PvGenEnumEntry* entry = nullptr;
                PvString entryName;
                // Entries that cannot be read are left out of the list, so the index counts listed
                // names, not k. With A, an unreadable entry and C, the current value C gets index
                // 1. If no name matches, the index stays 0.
                if (e->GetEntryByIndex(k, &entry).IsOK() && entry->GetName(entryName).IsOK()) {
                    if (entryName.str() == current.str())
                        index = int(entries.size());
                    entries.push_back(entryName.str());
                }
            }
            // An enumeration row is updated with its index written as text, not with the entry's
            // name.
            if (update)
                tree_.modifyFeature(name, std::to_string(index), VALUE_ENUMERATION, readOnly);
            else
                tree_.addEnumFeature(title_, name, index, entries, level, readOnly, false,
                                     SELECTOR_NONE);
            break;
        }
        case PvGenTypeBoolean: {
            bool v = false;
            static_cast<PvGenBoolean*>(p)->GetValue(v);
            if (update)
                tree_.modifyFeature(name, v ? "1" : "0", VALUE_ENUMERATION, readOnly);
            else
                tree_.addEnumFeature(title_, name, v ? 1 : 0, {"False", "True"}, level, readOnly,
                                     true, SELECTOR_NONE);
            break;
        }
        case PvGenTypeString: {
            PvString v;
            static_cast<PvGenString*>(p)->GetValue(v);
            if (update)
                tree_.modifyFeature(name, v.str(), VALUE_TEXT, readOnly);
            else
                tree_.addStringFeature(title_, name, v.str(), level, readOnly, ADDRESS_NONE,
                                       SELECTOR_NONE);
            break;
        }
        case PvGenTypeCommand:
            // A command has no value to read back, so an update leaves its row alone.
            if (!update)
                tree_.addCommandFeature(title_, name, "Execute", level, SELECTOR_NONE);
            break;
        // Parameters of other types get no row.
        default:
            break;
        }
    }

    // A write may change other parameters: every row is read again.
    void refresh() {
        for (std::uint32_t i = 0; i < parameters_->GetCount(); ++i)
            if (PvGenParameter* p = parameters_->Get(i))
                row(p, true);
    }

    std::string title_;
    // Not owned: the array must outlive the window, since handlers and refreshes read it for as
    // long as the window exists.
    PvGenParameterArray* parameters_;
    PvWindowHandle owner_;
    bool modal_;
    TYPE_LEVEL level_;
    CameraFeatureBrowser tree_;

public:
    // Called on the GUI thread when the user closes the window.
    std::function<void()> closed;
};

// The layer's handle on a window that lives on the GUI thread.
class View : public PvGenBrowserView {
public:
    View(const std::string& title, PvGenParameterArray* parameters, PvGenVisibility visibility,
         PvWindowHandle owner) {
        // The lambda uses the constructor's arguments by reference, which works because the call
        // waits until the GUI thread has run it.
        vzqt::invokeOnGuiThread([&] {
            window_ = std::make_unique<ParameterWindow>(title, parameters, owner, false,
                                                        LevelOf(visibility));
            window_->open();
        });
    }
    ~View() override {
        // Widgets must be destroyed on the thread they live on, so the window is released there.
        // When the member's own destructor runs on the calling thread, the pointer is already
        // empty.
        vzqt::invokeOnGuiThread([this] { window_.reset(); });
    }
    bool IsOpen() const override {
        bool open = false;
        // window_ is looked at on the GUI thread, where it is also set and reset, so it needs no
        // lock.
        vzqt::invokeOnGuiThread([&] { open = window_ != nullptr && window_->isOpen(); });
        return open;
    }
    bool GetVisibility(PvGenVisibility& visibility) const override {
        vzqt::invokeOnGuiThread([&] { visibility = VisibilityOf(window_->level()); });
        return true;
    }

private:
    std::unique_ptr<ParameterWindow> window_;
};

// What a modal window leaves: it has closed when the call returns, at the level it showed last.
class ClosedView : public PvGenBrowserView {
public:
    explicit ClosedView(PvGenVisibility visibility) : visibility_(visibility) {}
    bool IsOpen() const override { return false; }
    bool GetVisibility(PvGenVisibility& visibility) const override {
        visibility = visibility_;
        return true;
    }

private:
    PvGenVisibility visibility_;
};

// Blocks until the user closes the window. The first lambda builds and opens it; the second takes
// the level and destroys it. The by-value visibility parameter doubles as the result: it sets the
// opening level, then carries the last one into the ClosedView.
std::unique_ptr<PvGenBrowserView> showModal(const std::string& title,
                                            PvGenParameterArray* parameters,
                                            PvGenVisibility visibility, PvWindowHandle owner) {
    vzqt::StandaloneRun run("GenBrowser");
    std::unique_ptr<ParameterWindow> window;
    run.run(
        [&] {
            window = std::make_unique<ParameterWindow>(title, parameters, owner, true,
                                                       LevelOf(visibility));
            // Set before open(), so no close can come without a callback in place; without it
            // nothing here would end the run.
            window->closed = [&run] { run.quit(); };
            window->open();
        },
        [&] {
            visibility = VisibilityOf(window->level());
            window.reset();
        });
    return std::make_unique<ClosedView>(visibility);
}

} // namespace

void install() {
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished, so the provider is set by the
    // time any install() returns.
    std::call_once(once, [] {
        PvSetGenBrowserProvider([](const std::string& title, PvGenParameterArray* parameters,
                                   PvGenVisibility visibility, bool modal,
                                   PvWindowHandle owner) -> std::unique_ptr<PvGenBrowserView> {
            // A modal request returns after the window has closed, a modeless one as soon as it is
            // open. In the second case the returned View owns the window, and destroying it closes
            // the window.
            if (modal)
                return showModal(title, parameters, visibility, owner);
            return std::make_unique<View>(title, parameters, visibility, owner);
        });
    });
}

} // namespace genbrowser
