// How the player's camera side meets the main window: window messages posted, sent or delivered
// through IPlayerController, progress texts of long operations through IProgress, and what the
// device's parameter sink needs of the player (the codec flags and the two codec check boxes).
#pragma once

#include "vazi/gen_parameter.h"

#include <cstdint>

namespace tavrin {

enum PlayerMessage : std::uint32_t {
    WM_LINK_LOST = 0x3400,
    WM_LINK_RESTORED = 0x3401,
    WM_APPLY_SOURCE = 0x3402,
    WM_REFRESH_SOURCES = 0x3403,
    WM_REFRESH_ACQ_MODE = 0x3404,
    WM_REFRESH_ACQ_MODES = 0x3405,
    WM_DEVICE_STATE = 0x3406,
};

class Task;

// The progress window of a long operation: runs the task on a worker while it shows the task's
// current step; the step texts may come from any thread.
class IProgress {
public:
    virtual ~IProgress() = default;
    // Runs the task to its end (there is no cancel); the window's result, 1 when the task ended.
    virtual int RunTask(Task& task) = 0;
    // The caption to use when the window opens.
    virtual void SetTitle(const PvString& title) = 0;
    virtual void SetStatus(const PvString& text) = 0;
    // Shows the text and lets the user read it before the operation goes on.
    virtual void SetStatusAndPause(const PvString& text) = 0;
};

class IPlayerController {
public:
    virtual ~IPlayerController() = default;
    virtual void PostNotification(std::uint32_t message, std::intptr_t wparam,
                                  std::intptr_t lparam) = 0;
    virtual void SendNotification(std::uint32_t message, std::intptr_t wparam,
                                  std::intptr_t lparam) = 0;
    // Sends on the application's main thread, posts from any other.
    virtual void DeliverNotification(std::uint32_t message, std::intptr_t wparam,
                                     std::intptr_t lparam) = 0;
    virtual IProgress* CreateProgressDlg() = 0;
    virtual void StartStatusTimer() = 0;
    virtual void StopStatusTimer() = 0;
};

// One of the main window's check boxes as the player drives it.
class ICheckBox {
public:
    virtual ~ICheckBox() = default;
    virtual bool IsWindowEnabled() const = 0;
    virtual void SetCheck(bool checked) = 0;
};

// What the device and the display thread ask of the player that owns them.
class IPlayer {
public:
    virtual ~IPlayer() = default;
    // The connected device's GenICam parameters; null without one.
    virtual PvGenParameterArray* GetDeviceParameters() = 0;
    virtual bool HasKroval() const = 0;
    virtual bool HasTessoval() const = 0;
    virtual ICheckBox* KrovalCheckBox() = 0;
    virtual ICheckBox* TessovalCheckBox() = 0;
};

} // namespace tavrin
