// A player on the fake camera: the player's trace lines, progress windows that note their
// titles and steps, and camera descriptions with features taken away.
#pragma once

#include "camera_fixture.h"
#include "tavrin/player.h"
#include "vazi/logger.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tavrin_test {

struct TraceLine {
    PvLogLevel level;
    std::string where, message;
};

// The lines of the player's logger ("VZ Tavrin").
class PlayerTrace : public PvLogSink {
public:
    PlayerTrace() { PvLogger::RegisterSink(this); }
    ~PlayerTrace() override { PvLogger::UnregisterSink(this); }
    void Log(PvLogLevel level, const PvString& where, const PvString& name,
             const PvString& message) override {
        if (name.str() != "VZ Tavrin")
            return;
        std::lock_guard lock(mutex_);
        lines_.push_back({level, where.str(), message.str()});
    }
    std::vector<TraceLine> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }
    // The first line that starts with `prefix`; null when none does.
    static const TraceLine* find(const std::vector<TraceLine>& lines, const std::string& prefix) {
        for (const auto& l : lines)
            if (l.message.compare(0, prefix.size(), prefix) == 0)
                return &l;
        return nullptr;
    }

private:
    std::mutex mutex_;
    std::vector<TraceLine> lines_;
};

// A progress window the player deletes after its run: runs the task at once on the caller's
// thread and notes "title <caption>" and every step into `log`; `before_run` stands for what
// the main window's message loop does while the window is up.
class NotingProgress : public tavrin::IProgress {
public:
    NotingProgress(std::vector<std::string>& log, std::function<void()> before_run)
        : log_(log), before_run_(std::move(before_run)) {}
    int RunTask(tavrin::Task& task) override {
        log_.push_back(std::string("title ") + title_ + " task " + task.ClassName());
        if (before_run_)
            before_run_();
        tavrin::Task::Run(task, this);
        return 1;
    }
    void SetTitle(const PvString& text) override { title_ = text.str(); }
    void SetStatus(const PvString& text) override { log_.push_back(text.str()); }
    void SetStatusAndPause(const PvString& text) override { log_.push_back(text.str()); }

private:
    std::vector<std::string>& log_;
    std::function<void()> before_run_;
    std::string title_;
};

// A UDP port held on every address, so that a stream cannot receive on it.
class HeldPort {
public:
    HeldPort();
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// The camera's description with each `from` replaced by its `to`, written under `name`.
std::string edited_xml(CameraXml base, const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& edits);

class PlayerTest : public CameraTest {
protected:
    void TearDown() override { player_.reset(); }
    void MakePlayer() {
        player_.reset();
        player_ =
            std::make_unique<tavrin::Player>(&controller_, nullptr, &kroval_box_, &tessoval_box_);
    }
    // Progress windows for every task from here on.
    void WithProgress(std::function<void()> before_run = {}) {
        controller_.progress_factory = [this, before_run] {
            return new NotingProgress(steps_, before_run);
        };
    }
    // The refresh messages the player sent (in order).
    std::vector<Message> sent() {
        std::vector<Message> out;
        for (const Message& m : controller_.take())
            if (m.how == 'S')
                out.push_back(m);
        return out;
    }
    static std::vector<Message> refreshes(std::intptr_t source = -1) {
        return {{tavrin::WM_REFRESH_ACQ_MODES, 0, 0, 'S'},
                {tavrin::WM_REFRESH_SOURCES, 0, source, 'S'},
                {tavrin::WM_REFRESH_ACQ_MODE, 0, 0, 'S'}};
    }
    bool idle() { return player_->GetDeviceObject() == nullptr && !player_->IsStreamOpen(); }

    FakeCheckBox kroval_box_, tessoval_box_;
    PlayerTrace trace_;
    std::vector<std::string> steps_;
    std::unique_ptr<tavrin::Player> player_;
};

} // namespace tavrin_test
