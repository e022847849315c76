// The layer's windows: the device finder (a modal list of the devices found, the user picks one)
// and the feature window (a parameter array shown for browsing and editing). The windows
// themselves come from outside: a graphical front end installs a provider for each. Without one
// the layer is headless: the finder selects nothing and no feature window shows.
//
// Providers are process-wide; install them before windows are used. A library that installs a
// provider stays loaded until the process ends, so that the provider outlives the library's
// unloading. A window object belongs to one thread at a time.
#pragma once

#include "vazi/gen_parameter.h"
#include "vazi/property_list.h"
#include "vazi/system.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using PvWindowHandle = void*;

// The finder's dialog: shows the devices under `title` as a modal window of `parent` (none when
// null) and returns the one chosen (one of `devices`) or null when the user cancels.
using PvDeviceFinderProvider = std::function<const PvDeviceInfo*(
    const std::string& title, const std::vector<const PvDeviceInfo*>& devices,
    PvWindowHandle parent)>;
// Installs the provider (an empty one restores the headless default); returns the previous one.
VZ_EXPORT PvDeviceFinderProvider PvSetDeviceFinderProvider(PvDeviceFinderProvider provider);

class VZ_EXPORT PvDeviceFinderWnd {
public:
    PvDeviceFinderWnd();
    virtual ~PvDeviceFinderWnd();
    PvDeviceFinderWnd(const PvDeviceFinderWnd&) = delete;
    PvDeviceFinderWnd& operator=(const PvDeviceFinderWnd&) = delete;

    void SetTitle(const PvString& title) { title_ = title.str(); }
    PvString GetTitle() const { return title_; }

    // Finds the devices, keeps those OnFound accepts and lets the user choose; ABORTED when
    // nothing was chosen (always, without a provider).
    PvResult ShowModal(PvWindowHandle parent = nullptr);
    // The chosen device, valid while the window lives; null when none was chosen.
    const PvDeviceInfo* GetSelected() const { return selected_.get(); }

protected:
    // Whether a found device is offered; all are by default.
    virtual bool OnFound(const PvDeviceInfo* info);

private:
    std::string title_ = "Device Selection";
    std::unique_ptr<PvDeviceInfo> selected_;
};

// A feature window on screen; closed when the object goes.
class VZ_EXPORT PvGenBrowserView {
public:
    virtual ~PvGenBrowserView();
    virtual bool IsOpen() const = 0;
    // The visibility level the window shows now, which its user may have chosen (that of a modal
    // window when it closed); false for a window that offers no choice of level.
    virtual bool GetVisibility(PvGenVisibility& visibility) const;
};

// Opens a feature window over `parameters` at the visibility level `visibility`, as a window of
// `parent` (none when null); null when it cannot.
using PvGenBrowserProvider = std::function<std::unique_ptr<PvGenBrowserView>(
    const std::string& title, PvGenParameterArray* parameters, PvGenVisibility visibility,
    bool modal, PvWindowHandle parent)>;
VZ_EXPORT PvGenBrowserProvider PvSetGenBrowserProvider(PvGenBrowserProvider provider);

// Options: the visibility level of the features shown (saved as "visibility": "Beginner",
// "Expert", "Guru"): a window opens at it, and the level its user chooses there becomes the
// option. Changed: an option set to another value (also by the user, in the window), or a
// parameter updated while the window is shown modally (writes through the window, and any other
// write meanwhile).
class VZ_EXPORT PvGenBrowserWnd : private PvGenEventSink {
public:
    PvGenBrowserWnd();
    ~PvGenBrowserWnd() override;
    PvGenBrowserWnd(const PvGenBrowserWnd&) = delete;
    PvGenBrowserWnd& operator=(const PvGenBrowserWnd&) = delete;

    PvResult SetGenParameterArray(PvGenParameterArray* parameters);
    void SetTitle(const PvString& title) { title_ = title.str(); }
    PvString GetTitle() const { return title_; }

    // NOT_SUPPORTED without a provider, STATE_ERROR without parameters.
    PvResult ShowModeless(PvWindowHandle parent = nullptr);
    PvResult ShowModal(PvWindowHandle parent = nullptr);
    PvResult Close();
    // Null while the window is not shown.
    PvWindowHandle GetHandle() const;

    // The option, or the level the user has chosen in the window shown now.
    PvGenVisibility GetVisibility() const;
    PvResult SetVisibility(PvGenVisibility visibility);
    PvResult Save(PvPropertyList& list) const;
    // INVALID_DATA for a value it does not know (the option is kept).
    PvResult Load(const PvPropertyList& list);
    bool HasChanged() const;
    void ResetChanged();

private:
    PvResult show(bool modal, PvWindowHandle parent);
    void watch(bool on);
    void OnParameterUpdate(PvGenParameter* parameter) override;
    // The level the user chose in the window since it opened, if another.
    bool chosen_in_view(PvGenVisibility& visibility) const;
    // Takes the level the user chose in the window as the option.
    void take_chosen();

    PvGenVisibility visibility_ = PvGenVisibilityBeginner;
    PvGenVisibility view_visibility_ = PvGenVisibilityBeginner; // the window's, when last seen
    std::atomic<bool> changed_{false};
    bool watching_ = false;

    std::string title_;
    PvGenParameterArray* parameters_ = nullptr;
    std::unique_ptr<PvGenBrowserView> view_;
};
