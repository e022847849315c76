// The fixed text of every status code, the port library's codes among them.
#include "camera/status_texts.h"
#include "platform/serlink.h"

#include <algorithm>
#include <iterator>

namespace camera {
namespace {

// Turns a status code into a text for the user. status_text looks in the fixed table first, then
// asks the port library about codes below its limit, and falls back to one general text, so a
// caller gets a string for whatever code it passes.
struct Entry {
    int code;
    // Points to a string literal, which lives as long as the program; callers must not free it.
    const char* text;
};

// The order of the rows has no effect on the result, since the lookup compares codes one by one.
// Two codes may share a text, as -1020 and -1019 do, but each code should have one row. Zero has
// no row, so success is not something to look up here.
constexpr Entry kTexts[] = {
    {4, "The device header is corrupted (request header update)."},
    {5, "The firmware revision is newer than the one supported by this driver. Please update your "
        "software."},
    {6, "Setting of this property affected another property"},
    {7, "Property is inactive, value setting causes no effect"},
    {32, "All properties were reset - reread needed."},
    {50, "Baudrate is not supported"},
    {64, "Unsupported command"},
    {-1024, "Generic communication failure"},
    {-1023, "Command not acknowledged. Possible communication failure."},
    {-1022, "Bad return code. Possible communication failure."},
    {-1021, "CRC error"},
    {-1020, "Communication timeout"},
    {-1019, "Communication timeout"},
    {-1018, "Communication frame error (Parity, word length, ...)"},
    {-1017, "Communication buffer overrun"},
    {-1016, "Property not supported by this camera revision"},
    {-1015, "Could not initialize clallserial.dll"},
    {-1010, "Skarvo: could not load DLL"},
    {-1009, "Skarvo: could not find symbol in DLL"},
    {-1008, "Could not reserve memory"},
    {-1000, "Unknown device property"},
    {-999, "Property access error, Property is read- or write only"},
    {-998, "Property type mismatch"},
    {-997, "Property size mismatch (buffer or register size)"},
    {-996, "Unknown property type"},
    {-995, "Property Handler missing"},
    {-994, "Invalid value range"},
    {-993, "This operation is not supported on the specified Property"},
    {-992, "This property is not available with this camera revision"},
    {-900, "This device model is unsupported or can not be autoprobed. Please use the software "
           "that came with the device."},
    {-899, "The device information header is corrupted"},
    {-898, "The information header is not supported, please update your software"},
    {-897, "The device EEPROM or header size can not be determined"},
    {-896, "This revision is not supported, please update your software"},
    {-800, "Device could not be reset"},
    {-799, "Device circuits exceed temperature specifications"},
    {-798, "Unknown file, or file access"},
    {-797, "Invalid value range in file"},
    {-700, "Error at Sequence0, transfer time1"},
    {-699, "Error at Sequence0, transfer time2"},
    {-698, "Error at Sequence0, transfer time3"},
    {-697, "Error at Sequence1, transfer time1"},
    {-696, "Error at Sequence1, transfer time2"},
    {-695, "Error at Sequence1, transfer time3"},
    {-694, "Error at Sequence2, transfer time1"},
    {-693, "Error at Sequence2, transfer time2"},
    {-692, "Error at Sequence2, transfer time3"},
    {-691, "Error at Sequence3, transfer time1"},
    {-690, "Error at Sequence3, transfer time2"},
    {-689, "Error at Sequence3, transfer time3"},
    {-650, "Sensor chip ID mismatch"},
    {-600, "Lumovo structure mismatch"},
    {-599, "Lumovo needs to much power, disable some operations"},
};
// Adding or removing a row breaks the build until this number is changed too, which catches a row
// lost by accident.
static_assert(std::size(kTexts) == 53);

} // namespace

const char* status_text(int code) {
    // The first match wins, so a second row with the same code would never be seen. Code -1021,
    // for example, stops at "CRC error" and the port library is not asked, even if it has words of
    // its own for that number.
    const auto it = std::find_if(std::begin(kTexts), std::end(kTexts),
                                 [code](const Entry& e) { return e.code == code; });
    if (it != std::end(kTexts))
        return it->text;
    // The port library's failures reach the caller unchanged and read as that library words
    // them. -1 is also what the plug-ins return for failures of their own that have no text
    // (a rate change a link does not make, a port that would not close), so it keeps none.
    if (code < SERLINK_E_NO_PORT)
        if (const char* text = GetComErrorText(code))
            return text;
    // Also reached when the port library returns null for a code, so the function itself does not
    // return null.
    return "Unknown Error code";
}

} // namespace camera
