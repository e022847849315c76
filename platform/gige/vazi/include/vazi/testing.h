// Test support of the vAZI layer.
#pragma once

#include "platform/export.h"

#include <cstdint>

class PvDevice;

namespace vazi::testing {
// Reports a loss of the device's link as the core would when control of the device is lost
// (without waiting for heartbeats to fail).
VZ_EXPORT void simulate_link_loss(PvDevice* device);
} // namespace vazi::testing

#include <memory>
#include <string>
#include <vector>

class PvGenParameterArray;

namespace vazi::testing {
// A device's small file system behind the GenICam file access features (see vazi/gen_file.h),
// as a parameter array of its own: each file with its contents and the modes it allows.
class VZ_EXPORT SimulatedFileSystem {
public:
    struct File {
        std::string name;
        std::vector<std::uint8_t> contents;
        bool readable = true, writable = true;
    };
    explicit SimulatedFileSystem(std::vector<File> files, std::uint32_t buffer_size = 16);
    ~SimulatedFileSystem();
    SimulatedFileSystem(const SimulatedFileSystem&) = delete;
    SimulatedFileSystem& operator=(const SimulatedFileSystem&) = delete;

    PvGenParameterArray* parameters();
    std::vector<std::uint8_t> contents(const std::string& name) const;
    // Operations executed so far ("Open", "Read", ...).
    std::vector<std::string> operations() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<PvGenParameterArray> array_;
};
} // namespace vazi::testing
