// The same session against the simulated port and against a camera on a pseudo-terminal, so the
// termios path carries it too.
#include "session.h"

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// An E camera on the master side of a pseudo-terminal, served by a thread.
class PtyCamera {
public:
    PtyCamera() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        grantpt(master_);
        unlockpt(master_);
        slave_path_ = ptsname(master_);
        // Held open so the terminal never hangs up between the plug-in's opens.
        keep_slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
        thread_ = std::thread([this] { serve(); });
    }
    ~PtyCamera() {
        stop_ = true;
        thread_.join();
        ::close(keep_slave_);
        ::close(master_);
    }
    const std::string& slave() const { return slave_path_; }
    Bytes take_received() {
        std::lock_guard lock(mutex_);
        Bytes b = camera_.received();
        camera_.clear_log();
        return b;
    }
    int baud() {
        std::lock_guard lock(mutex_);
        return camera_.baud();
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN))
                continue;
            uint8_t buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                continue;
            std::lock_guard lock(mutex_);
            // A terminal has no rate of its own: the camera hears every byte.
            camera_.receive(buf, static_cast<size_t>(n), camera_.baud());
            while (const size_t out = camera_.transmit(buf, sizeof buf))
                (void)!::write(master_, buf, out);
        }
    }

    int master_ = -1;
    int keep_slave_ = -1;
    std::string slave_path_;
    std::mutex mutex_;
    simulators::ecam::ECamera camera_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(PluginTest, SessionOnASimulatedPort) {
    open();
    run_property_session(api, [this] { return wire(); });
    EXPECT_EQ(camera->baud(), 9600);
}

TEST(PtyPlugin, SessionOnAPseudoTerminal) {
    PtyCamera camera;
    setenv("SERLINK_PORTS", camera.slave().c_str(), 1);
    unsetenv("SERLINK_SIMULATED");
    platform::dynload::Library lib("vzfixture.dll");
    ASSERT_TRUE(lib.is_loaded()) << platform::dynload::last_error();
    PluginApi api;
    ASSERT_TRUE(api.bind(lib));
    int count = 0;
    ASSERT_EQ(api.vzPortInit(&count), 0);
    ASSERT_EQ(count, 1);
    char man[64], name[64];
    int ml = 64, nl = 64, version = 0, type = 0;
    ASSERT_EQ(api.vzPortInfo(0, man, &ml, name, &nl, &version, &type), 0);
    EXPECT_EQ(std::string(name), camera.slave());
    ASSERT_EQ(api.vzDeviceOpen(0), 0);
    camera.take_received();
    run_property_session(api, [&] { return camera.take_received(); });
    EXPECT_EQ(camera.baud(), 9600);
}

} // namespace
