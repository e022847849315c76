// Calls the 15 operators of VelzoraPackagexl through its C++ interface: the camera operators on
// the camera of port 0, the demodulation operators on generated Kroval frames and the laser-line
// operator on generated 3D camera frames, each result compared with what it must be. Runs on
// the simulated Tesk-K5-g9 camera:
//   SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 velzora_cppxl_demo
#include "VelzoraPackage/VelzoraPackagecppxl.h"
#include "demo_support.h"
#include "platform/demo_command_line.h"
#include "vzKroval/vzKroval.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace HalconCpp;

namespace {

// An operator's position here is the index that expect and attempt take and that g_failed is read
// by, so 14 means VzGetVersion throughout. Moving an entry means changing the numbers in the
// checks below.
const char* const kOperators[15] = {
    "DetectLaserLine",      "VzKrDemodColor",       "VzKrDemod",           "VzGetCameraPropertyS",
    "VzGetCameraPropertyI", "VzGetCameraPropertyF", "VzSetCameraProperty", "VzInitUsb",
    "VzClosePort",          "VzOpenPort",           "VzGetPropertyInfo",   "VzGetNumProperties",
    "VzGetPortInfo",        "VzGetNumPort",         "VzGetVersion",
};
// One flag per operator, shared by its checks. Nothing clears a flag, so one failed check marks
// the operator for good, whatever its later checks find.
bool g_failed[15];
// Set for failures that belong to no single operator; it makes the program return 1 even when all
// 15 flags are clear.
bool g_section_failed = false;

void expect(int op, bool ok, const std::string& what) {
    if (!ok) {
        g_failed[op] = true;
        std::fprintf(stderr, "velzora_cppxl_demo: %s: %s\n", kOperators[op], what.c_str());
    }
}

// Runs one call; an exception fails the operator unless `answer` is the code it must throw.
void attempt(int op, const std::string& what, const std::function<void()>& call,
             Herror answer = H_TRUE) {
    try {
        call();
        // Reached only when the call threw nothing, which is right for the default H_TRUE alone. A
        // call that had to answer H_FALSE but returned normally fails here.
        expect(op, answer == H_TRUE, what + ": no answer " + std::to_string(answer));
    } catch (const HOperatorException& e) {
        // The operator exception is caught ahead of the more general HException, because only this
        // handler compares the error code with the expected answer.
        expect(op, e.ErrorCode() == answer, what + ": " + e.ErrorMessage());
    } catch (const HException& e) {
        // Without an operator's code there is nothing to compare, so this fails the operator even
        // where an error answer was expected.
        expect(op, false, what + ": " + e.ErrorMessage());
    }
}

// The camera of port 0 opened, before anything is told: without it every camera check fails,
// so the cause comes first and alone (no port, or why the port could not be opened, and the
// simulated camera to use instead).
bool open_camera(HTuple& ports) {
    try {
        // The calls of VzGetNumPort and VzOpenPort do not go through attempt: if either fails,
        // main returns 1 before any operator is counted.
        VzGetNumPort(&ports);
    } catch (const HException& e) {
        // The package or the port layer failed: that is the cause, not a missing port.
        std::fprintf(stderr, "velzora_cppxl_demo: VzGetNumPort: %s\n", e.ErrorMessage());
        return false;
    }
    // The length is tested first, so the number is read only from a tuple of exactly one value.
    if (ports.Length() != 1 || ports.L() < 1) {
        std::fprintf(stderr, "velzora_cppxl_demo: no camera port (for the simulated model camera: "
                             "SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 velzora_cppxl_demo)\n");
        return false;
    }
    try {
        VzOpenPort(0, 1);
    } catch (const HException&) {
        velzora_demo_explain_port(0, "velzora_cppxl_demo");
        return false;
    }
    return true;
}

// On the camera that open_camera opened, whose port count is `ports`.
void camera_operators(const HTuple& ports) {
    // The tuples are reused from call to call. Since attempt swallows a failed call's exception,
    // the checks after it still run on whatever the tuple then holds.
    HTuple text, count, type, flags, value;
    std::printf("VzGetNumPort: %ld\n", static_cast<long>(ports.L()));
    attempt(14, "version", [&] { VzGetVersion(0, &text); });
    // The match is exact, so a new version text in the library needs a change here too.
    expect(14, text.Length() == 1 && text.S() == "1.0.7.0", "1.0.7.0");
    std::printf("VzGetVersion: %s\n", text.S().c_str());
    // The operator reads its text parameter but does not use it; H_FALSE comes from a negative
    // answer of vzInitUsb.
    attempt(
        7, "answers false", [&] { VzInitUsb(""); }, H_FALSE);
    attempt(12, "port 0", [&] { VzGetPortInfo(0, &text); });
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
    expect(12, text.Length() == 1 && text.S().rfind("0, ", 0) == 0, "port 0's text");
    std::printf("VzGetPortInfo: %s\n", text.S().c_str());
    attempt(11, "properties", [&] { VzGetNumProperties(0, &count); });
    expect(11, count.Length() == 1 && count.L() > 0, "some properties");
    std::printf("VzGetNumProperties: %ld\n", static_cast<long>(count.L()));
    attempt(10, "first", [&] { VzGetPropertyInfo(0, 0, &text, &type, &flags); });
    expect(10, !text.S().empty() && type.L() > 0, "first property");
    std::printf("VzGetPropertyInfo: %s, type %ld, flags %ld\n", text.S().c_str(),
                static_cast<long>(type.L()), static_cast<long>(flags.L()));
    // Valid indices run from 0 to count - 1, so count itself is the first one past the list. The
    // operator does not treat that as an error: it answers normally with its initial values, hence
    // no expected error code here.
    attempt(10, "past the list", [&] { VzGetPropertyInfo(0, count, &text, &type, &flags); });
    expect(10, text.S().empty() && type.L() == -1 && flags.L() == -1, "empty, -1, -1");
    attempt(3, "CameraName", [&] { VzGetCameraPropertyS(0, "CameraName", &text); });
    expect(3, text.Length() == 1 && !text.S().empty(), "a camera name");
    std::printf("VzGetCameraPropertyS: CameraName = %s\n", text.S().c_str());
    // Must come before the read below, which expects this very value back.
    attempt(6, "ExposureTime 5.5", [&] { VzSetCameraProperty(0, "ExposureTime", 5.5); });
    attempt(5, "ExposureTime", [&] { VzGetCameraPropertyF(0, "ExposureTime", &value); });
    // The value passes through the library as a float, so it is compared with a tolerance: 5.495
    // would pass, 5.52 would not.
    expect(5, value.Length() == 1 && std::fabs(value.D() - 5.5) < 0.01, "5.5");
    std::printf("VzGetCameraPropertyF: ExposureTime = %g\n", value.D());
    // The kind of the tuple value picks the library call: 1.0 goes to vzSetCameraPropertyF, which
    // must refuse this property, while the 2 below goes to vzSetCameraPropertyI and must be taken.
    attempt(
        6, "a real on a Mode", [&] { VzSetCameraProperty(0, "DataOutMode", 1.0); }, H_FALSE);
    attempt(6, "an integer on a Mode", [&] { VzSetCameraProperty(0, "DataOutMode", 2); });
    attempt(4, "DataOutMode", [&] { VzGetCameraPropertyI(0, "DataOutMode", &value); });
    expect(4, value.Length() == 1 && value.L() == 2, "reads 2");
    std::printf("VzGetCameraPropertyI: DataOutMode = %ld\n", static_cast<long>(value.L()));
    // Closing comes last because the property checks above work on the open port, and the second
    // close must find it already closed.
    attempt(8, "close port 0", [&] { VzClosePort(0); });
    attempt(
        8, "closed port", [&] { VzClosePort(0); }, H_FALSE);
}

HObject image_of(int32_t kind, int32_t width, int32_t height, const void* pixels) {
    Hobject key = 0;
    HdbGenImage(&key, kind, width, height, pixels);
    return HObject(key);
}

// The expected pixels come from calling the vzKroval decoder directly on the same bytes. The
// comparison therefore tests how the operator passes data in and out, not whether the decoder
// itself is right.
void demodulation(int op, bool color) {
    const int32_t width = 640, height = 48;
    int32_t lineBytes = 0;
    std::unique_ptr<uint8_t, decltype(&velzora_demo_free)> lines(
        velzora_demo_kroval_lines(width, height, color ? 1 : 0, &lineBytes), velzora_demo_free);
    std::vector<uint8_t> direct(static_cast<size_t>(width) * height);
    (color ? vzKroval_DeModulateImageColor : vzKroval_DeModulateImage)(direct.data(), lines.get(),
                                                                       width, height, lineBytes);
    // The image is as wide as a coded line in bytes, not as the 640 decoded pixels; the operator
    // finds the pixel width from the line itself.
    const HObject coded = image_of(H_IMAGE_BYTE, lineBytes, height, lines.get());
    HObject decoded;
    attempt(op, "decode", [&] { (color ? VzKrDemodColor : VzKrDemod)(coded, &decoded); });
    Himage image;
    if (HdbGetImage(decoded.Key(), 1, 1, &image) != H_TRUE) {
        expect(op, false, "no output image");
        return;
    }
    expect(op, image.width == width && image.height == height, "640 x 48");
    expect(op, std::memcmp(image.pixel.b, direct.data(), direct.size()) == 0, "same pixels");
    std::printf("%s: %d x %d coded bytes -> %d x %d pixels\n", kOperators[op], lineBytes, height,
                image.width, image.height);
}

void laser_line() {
    constexpr int32_t kWidth = 64;
    // Only the first 64 entries are filled below; the vector leaves the other 192 at zero.
    std::vector<uint16_t> positions(4 * kWidth);
    // Positions are in 1/64 pixel: column 5 gets 64 * 105 + 16 = 6736, which is 105.25. The zeros
    // at columns 0 to 4, 20 and 40 to 43 leave three runs: 5 to 19, 21 to 39 and 44 to 63.
    for (int32_t x = 0; x < kWidth; ++x)
        positions[x] = (x < 5 || x == 20 || (x >= 40 && x < 44)) ? 0 : 64 * (x + 100) + 16;
    std::unique_ptr<uint8_t, decltype(&velzora_demo_free)> frame(
        velzora_demo_laser_frame(kWidth, 8, 1, "F4", positions.data()), velzora_demo_free);
    // For one profile the operator counts rows from the bottom, so of these 8 rows it reads 4 and
    // 5.
    const HObject one = image_of(H_IMAGE_BYTE, kWidth, 8, frame.get());
    HObject out, contours;
    attempt(0, "one frame", [&] { DetectLaserLine(one, &out, &contours, 1, "F4"); });
    Himage result;
    if (HdbGetImage(out.Key(), 1, 1, &result) == H_TRUE) {
        bool same = result.width == kWidth && result.height == 1;
        // Exact comparison works because a 16-bit value divided by 64 has an exact float. A wrong
        // size leaves same false, and then no pixel is read.
        for (int32_t x = 0; same && x < kWidth; ++x)
            same = result.pixel.f[x] == positions[x] / 64.0f;
        expect(0, same, "positions of one frame");
        expect(0, contours.CountObj() == 3, "three contours");
        const Hcont* first = nullptr;
        // The contour pointer is followed only after HdbGetContour succeeded. The 15 points are
        // columns 5 to 19, the first run of the pattern above.
        expect(0,
               HdbGetContour(contours.Key(), 1, &first) == H_TRUE && first->num == 15 &&
                   first->col[0] == 5.0 && first->row[0] == 105.25,
               "the first contour's points");
        std::printf("DetectLaserLine: 1 frame -> %d x %d positions, %ld contours of double "
                    "points\n",
                    result.width, result.height, static_cast<long>(contours.CountObj()));
    } else {
        expect(0, false, "no output image");
    }
}

// A failure outside one operator's call (a result of the wrong kind read from a tuple, a
// failed runtime call) ends the section it happened in, not the program.
void section(const char* name, const std::function<void()>& run) {
    // A std::exception thrown inside a call also ends up here, since attempt catches only the
    // runtime's own exceptions.
    try {
        run();
    } catch (const HException& e) {
        std::fprintf(stderr, "velzora_cppxl_demo: %s: %s\n", name, e.ErrorMessage());
        g_section_failed = true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velzora_cppxl_demo: %s: %s\n", name, e.what());
        g_section_failed = true;
    }
}

} // namespace

int main(int argc, char** argv) {
    // A negative result means carry on; anything else is the exit code to return at once.
    const int code = vz_demo_command_line(
        argc, argv, "velzora_cppxl_demo",
        "Usage: velzora_cppxl_demo\n"
        "  Calls the 15 operators of VelzoraPackagexl through its C++ interface and checks each\n"
        "  result, on the camera of port 0:\n"
        "    SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 velzora_cppxl_demo\n");
    if (code >= 0)
        return code;
    // The runtime loads the package on its first call.
    setenv("VZ_HALCON_PACKAGES", "VelzoraPackage", 0);
    // Done before open_camera, whose port count is the first operator call of the program.
    velzora_demo_register_simulators();
    HTuple ports;
    if (!open_camera(ports))
        return 1;
    // Each section catches its own failures, so the demodulation and laser-line checks run even
    // when the camera section ends early.
    section("camera operators", [&] { camera_operators(ports); });
    section("VzKrDemod", [] { demodulation(2, false); });
    section("VzKrDemodColor", [] { demodulation(1, true); });
    section("DetectLaserLine", laser_line);
    // Operators 9 and 13 have no check that could set their flag; they count as passed because
    // open_camera succeeded.
    int passed = 0;
    for (bool failed : g_failed)
        passed += failed ? 0 : 1;
    std::printf("velzora_cppxl_demo: %d of 15 operators as expected\n", passed);
    return passed == 15 && !g_section_failed ? 0 : 1;
}
