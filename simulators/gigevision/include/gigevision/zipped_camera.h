#pragma once
// A simulated GigE Vision camera whose GenICam description is stored zipped: Aravis's fake camera
// with the simulated camera's description, and in its memory a ZIP archive of that description
// which the first URL register names ("Local:<name>.zip;<address>;<length>").
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gige/fake_camera.h"

namespace simulators::gigevision {

// A ZIP archive of one file, deflated.
std::vector<uint8_t> ZipOneFile(const std::string& name, const std::string& contents);

struct ZippedCameraOptions {
    std::string vendor = "Velzora AG";
    std::string model_name = "VZ-ZX1-640M";
    std::string serial = "VZZIP0001";
    std::string address = "127.0.0.1";
    std::array<uint8_t, 6> mac = {0x00, 0x0a, 0xbc, 0x5a, 0x49, 0x50};
    std::string archive_name = "VZ-ZX1_Camera.zip";
};

class ZippedCamera {
public:
    // Where the archive lies in the camera's memory, and the most it may take.
    static constexpr uint32_t kArchiveAddress = 0x8000, kArchiveRoom = 0x8000;

    explicit ZippedCamera(ZippedCameraOptions options = {});
    bool running() const;
    platform::gige::testing::FakeGigeCamera& fake() { return *fake_; }
    // The archive as the camera stores it; empty when it did not fit.
    const std::vector<uint8_t>& archive() const { return archive_; }
    const std::string& xml() const { return xml_; }

private:
    ZippedCameraOptions options_;
    std::unique_ptr<platform::gige::testing::FakeGigeCamera> fake_;
    std::vector<uint8_t> archive_;
    std::string xml_;
};

} // namespace simulators::gigevision
