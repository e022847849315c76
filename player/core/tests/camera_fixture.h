// A fake GigE Vision camera on loopback (in a private network namespace) with the simulated
// camera's features and, in the full variant, the player's test features; a recording
// controller and a stand-in for the player.
#pragma once

#include "platform/gige/testing.h"
#include "tavrin/device.h"
#include "tavrin/player_controller.h"
#include "tavrin/task.h"
#include "vazi/system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavrin_test {

bool private_network();

enum class CameraXml {
    Plain,  // the simulated camera without its codec feature
    Kroval, // the simulated camera as it is (Kroval_Enable, Window_W, BinningHorizontal)
    Full,   // and the player's test features (Tessoval, sources, channels, events, Mono10)
};
// The description of the variant, written once into the build's test folder.
std::string camera_xml(CameraXml variant);
// Writes `content` as `name` in this test process's own folder; the file's path.
std::string write_test_file(const std::string& name, const std::string& content);

struct Message {
    std::uint32_t message;
    std::intptr_t wparam, lparam;
    char how; // 'P' posted, 'S' sent, 'D' delivered
    bool operator==(const Message& o) const {
        return message == o.message && wparam == o.wparam && lparam == o.lparam && how == o.how;
    }
};

class RecordingController : public tavrin::IPlayerController {
public:
    void PostNotification(std::uint32_t m, std::intptr_t w, std::intptr_t l) override {
        add({m, w, l, 'P'});
    }
    void SendNotification(std::uint32_t m, std::intptr_t w, std::intptr_t l) override {
        add({m, w, l, 'S'});
    }
    void DeliverNotification(std::uint32_t m, std::intptr_t w, std::intptr_t l) override {
        add({m, w, l, 'D'});
    }
    // A new progress window from the factory when a test gives one, else none.
    tavrin::IProgress* CreateProgressDlg() override {
        return progress_factory ? progress_factory() : nullptr;
    }
    void StartStatusTimer() override {
        ++timer_starts;
        timer_running = true;
    }
    void StopStatusTimer() override {
        ++timer_stops;
        timer_running = false;
    }
    std::function<tavrin::IProgress*()> progress_factory;
    std::atomic<int> timer_starts{0}, timer_stops{0};
    std::atomic<bool> timer_running{false};
    std::vector<Message> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(messages_, {});
    }
    std::size_t count(std::uint32_t message) {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& m : messages_)
            n += m.message == message;
        return n;
    }

private:
    void add(Message m) {
        std::lock_guard lock(mutex_);
        messages_.push_back(m);
    }
    std::mutex mutex_;
    std::vector<Message> messages_;
};

class RecordingProgress : public tavrin::IProgress {
public:
    int RunTask(tavrin::Task& task) override {
        tavrin::Task::Run(task, this);
        return 1;
    }
    void SetTitle(const PvString& text) override { title = text.str(); }
    void SetStatus(const PvString& text) override { statuses.push_back(text.str()); }
    void SetStatusAndPause(const PvString& text) override { warnings.push_back(text.str()); }
    std::vector<std::string> statuses, warnings;
    std::string title;
};

class FakeCheckBox : public tavrin::ICheckBox {
public:
    bool IsWindowEnabled() const override { return enabled; }
    void SetCheck(bool on) override {
        checked = on;
        ++changes;
    }
    bool enabled = true, checked = false;
    int changes = 0;
};

class FakePlayer : public tavrin::IPlayer {
public:
    PvGenParameterArray* GetDeviceParameters() override { return parameters; }
    bool HasKroval() const override { return has_kroval; }
    bool HasTessoval() const override { return has_tessoval; }
    tavrin::ICheckBox* KrovalCheckBox() override { return &kroval_box; }
    tavrin::ICheckBox* TessovalCheckBox() override { return &tessoval_box; }
    PvGenParameterArray* parameters = nullptr;
    bool has_kroval = false, has_tessoval = false;
    FakeCheckBox kroval_box, tessoval_box;
};

// A fake camera and, once Connect ran, a player device connected to it in role 0.
class CameraTest : public ::testing::Test {
protected:
    void StartCamera(CameraXml variant, const std::string& model = "VZ-Sim");
    void StartCamera(const std::string& xml_path, const std::string& model = "VZ-Sim");
    // Connects `device_` (a DeviceGEV) in the setup's role; CompleteConnect with no stream.
    void Connect(const tavrin::Setup& setup = tavrin::Setup(), bool complete = true);
    PvGenParameterArray* params() { return device_->GetParameters(); }
    std::int64_t integer(const char* name);

    std::unique_ptr<platform::gige::testing::FakeGigeCamera> camera_;
    PvSystem system_;
    const PvDeviceInfo* info_ = nullptr;
    RecordingController controller_;
    RecordingProgress progress_;
    tavrin::LogBuffer log_;
    FakePlayer player_;
    std::unique_ptr<tavrin::Device> device_;
};

} // namespace tavrin_test
