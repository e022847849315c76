// The inside of a device object: its link, parameter arrays, sinks and the link thread that
// reports losses and recovers the connection.
#pragma once

#include "device_link.h"
#include "message_channel.h"
#include "parameter_source.h"
#include "vazi/device.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vazi::detail {
// What the core's control-lost handler reaches; cut off when the device object goes.
struct LossNotice {
    std::mutex mutex;
    PvDevice::Impl* owner = nullptr;
};
} // namespace vazi::detail

struct PvDevice::Impl {
    Impl(PvDevice& device, PvDeviceType kind);
    ~Impl();

    // Takes a freshly opened core device as the connection.
    void attach(std::shared_ptr<platform::gige::Device> core);
    // Drops the connection and stops the link thread.
    void detach();
    // Called by the core (on its own thread) when control is lost.
    void post_loss();

    PvDevice& self;
    PvDeviceType type;
    std::shared_ptr<vazi::detail::DeviceLink> link;
    std::unique_ptr<PvGenParameterArray> parameters;
    std::shared_ptr<vazi::detail::LocalParameters> comm;
    std::unique_ptr<PvGenParameterArray> comm_array;

    std::recursive_mutex sinks_mutex;
    std::vector<PvDeviceEventSink*> sinks;

    std::shared_ptr<vazi::detail::LossNotice> notice;

private:
    void deliver_event(const vazi::detail::DeviceEvent& event);

    std::mutex events_mutex;
    std::unique_ptr<vazi::detail::MessageChannel> events;

    void run();
    void handle_loss();
    bool reopen();
    std::shared_ptr<platform::gige::Device> open_again();
    void notify(bool reconnected);
    bool stopping();

    std::mutex worker_mutex;
    std::condition_variable worker_cv;
    std::thread worker;
    bool stop = false;
    bool loss_pending = false;
};
