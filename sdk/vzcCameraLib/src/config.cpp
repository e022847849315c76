// Connection by parameters (record, file or string) and the camera configuration files.
#include "file_io.h"
#include "internal.h"

#include "platform/numbers.h"
#include "platform/regular_file.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace vzc;

namespace {

// Compares ASCII text ignoring case, byte by byte. The length check comes first and is what keeps
// b[i] within bounds in the loop.
bool iequals(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // The cast to unsigned char is needed because tolower is undefined for a negative char other
    // than EOF, which a byte above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// strnlen stops at the end of the array, so a field filled to its last byte without a terminator
// is still read within bounds.
bool iequals_field(const char* a, size_t size, const std::string& b) {
    return iequals(std::string(a, strnlen(a, size)), b);
}

template <size_t N>
void set_field(char (&field)[N], const std::string& value) {
    std::snprintf(field, N, "%s", value.c_str());
}

// The field of a known key, or null.
char* field_of(vzconnect_params_t& p, const std::string& key) {
    // Keys match in any case. The returned pointer no longer carries the array's size, so callers
    // pass 128 to snprintf; a field added here must have that size too.
    if (iequals(key, "ip"))
        return p.ip;
    if (iequals(key, "mac"))
        return p.mac;
    if (iequals(key, "deviceid"))
        return p.deviceid;
    if (iequals(key, "sn"))
        return p.sn;
    if (iequals(key, "file"))
        return p.file;
    return nullptr;
}

// Taking the array by reference with its size fixed at 128 makes a field of another length fail to
// compile.
std::string field_text(const char (&f)[128]) {
    return std::string(f, strnlen(f, sizeof f));
}

// Splits at any run of whitespace, so the newline fgets leaves on a line disappears and a blank
// line gives an empty vector.
std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string t;
    while (in >> t)
        out.push_back(t);
    return out;
}

// A read that failed because the camera no longer answers, as opposed to one feature that
// cannot be read: a file saved past it would hold only part of the configuration.
bool camera_gone(uint32_t result) {
    namespace st = platform::gige::status;
    // The upper 16 bits of a result hold its group and the lower 16 its status. Masking the group
    // off recognises a lost camera whichever group reported it.
    switch (static_cast<platform::gige::Status>(result & 0xFFFFu)) {
    case st::timeout:
    case st::heartbeat_read_error:
    case st::camera_not_init:
    case st::send_error:
    case st::receive_error:
    case st::socket_error:
        return result != 0;
    default:
        return false;
    }
}

std::string format_float(double v) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal sign is a point on every system: 1.5 becomes
    // "1.500000". It writes no terminator, hence the string is built up to r.ptr.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    return std::string(buffer, r.ptr);
}

} // namespace

// Picks one camera from an earlier discovery, connects to it and then applies the configuration
// file if one is named. The params record is also a work area: values found in the file are
// written into it.
uint32_t vzConnectWithParams(vzdiscovery_t* discovery, vzcamera_t* camera,
                             vzconnect_params_t* params) {
    if (discovery == nullptr || camera == nullptr || params == nullptr)
        return code::wrong_parameters;
    if (params->file[0] != '\0') {
        const std::optional<std::string> text =
            platform::read_regular_file(field_text(params->file));
        if (!text)
            return code::open_file_failed;
        // Reads the text as pairs of words. The first line of a saved configuration, "mac ..." or
        // "deviceid ...", thus selects the camera, while feature names are no known key and are
        // passed over. A value found here replaces the one the caller had set.
        std::istringstream in(*text);
        std::string key, value;
        while (in >> key >> value) {
            if (char* field = field_of(*params, key))
                std::snprintf(field, 128, "%s", value.c_str());
        }
    }
    // The counts come from the caller's record, so their sum is capped at the size of the cameras
    // array before it is used as an index limit.
    const unsigned n =
        std::min<unsigned>(discovery->gevCount + discovery->u3vCount, VZ_DISCOVERY_MAX);
    // Keys are tried in the order ip, mac, deviceid, sn, and a later one only when those before it
    // found nothing. A given ip that matches no camera therefore doesn't end the search if a mac
    // is given too.
    const vzcamera_info_t* chosen = nullptr;
    if (params->ip[0] != '\0')
        for (unsigned i = 0; i < n; ++i) {
            const auto* g = discovery->cameras[i].gev;
            if (g != nullptr && iequals_field(g->ip, sizeof g->ip, field_text(params->ip)))
                chosen = &discovery->cameras[i];
        }
    if (chosen == nullptr && params->mac[0] != '\0')
        for (unsigned i = 0; i < n && chosen == nullptr; ++i) {
            const auto* g = discovery->cameras[i].gev;
            if (g != nullptr && iequals_field(g->mac, sizeof g->mac, field_text(params->mac)))
                chosen = &discovery->cameras[i];
        }
    if (chosen == nullptr && params->deviceid[0] != '\0')
        for (unsigned i = 0; i < n && chosen == nullptr; ++i) {
            const auto* u = discovery->cameras[i].u3v;
            if (u != nullptr &&
                iequals_field(u->deviceId, sizeof u->deviceId, field_text(params->deviceid)))
                chosen = &discovery->cameras[i];
        }
    // The serial number is compared only for entries with a gev record; a U3V camera is found by
    // its deviceid.
    if (chosen == nullptr && params->sn[0] != '\0')
        for (unsigned i = 0; i < n && chosen == nullptr; ++i) {
            const auto* g = discovery->cameras[i].gev;
            if (g != nullptr && iequals(full_serial(g), field_text(params->sn)))
                chosen = &discovery->cameras[i];
        }
    if (chosen == nullptr)
        return code::camera_not_found;
    // A camera that discovery marked as unavailable is refused here, before any attempt to
    // connect.
    if (chosen->protocol == VZ_PROTOCOL_GEV) {
        if (chosen->gev->unavailable != 0)
            return code::connection_error;
    } else if (chosen->protocol == VZ_PROTOCOL_U3V) {
        if (chosen->u3v->unavailable != 0)
            return code::connection_error;
    } else {
        return code::camera_type_not_supported;
    }
    const uint32_t r = vzConnect(*chosen, camera);
    if (r != 0)
        return r;
    // The camera is connected by now, so the result of the load is not passed on: 0 means
    // connected, not that every setting was applied.
    if (params->file[0] != '\0')
        vzLoadConfigFromFile(camera, params->file);
    return 0;
}

// Parses "key,value" pieces separated by '|' into a fresh record and hands it to
// vzConnectWithParams. Unlike in a file, an unknown key is an error here and nothing is connected.
uint32_t vzConnectWithParamsString(vzdiscovery_t* discovery, vzcamera_t* camera, char* text) {
    if (text == nullptr)
        return code::wrong_parameters;
    vzconnect_params_t params{};
    std::string all(text);
    size_t start = 0;
    // For "sn,42||file,a.txt" (17 characters) the pieces start at 0, 6 and 7; the one at 6 is
    // empty and skipped. The last piece ends at 17, which sets start to 18 and ends the loop.
    while (start <= all.size()) {
        size_t end = all.find('|', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string piece = all.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        // Only the first comma separates, so a value may contain further commas. Without a comma
        // the whole piece is the key and its value is empty, which counts as not given.
        const size_t comma = piece.find(',');
        const std::string key = piece.substr(0, comma);
        const std::string value = comma == std::string::npos ? "" : piece.substr(comma + 1);
        char* field = field_of(params, key);
        if (field == nullptr)
            return code::bad_parameter_key;
        std::snprintf(field, 128, "%s", value.c_str());
    }
    return vzConnectWithParams(discovery, camera, &params);
}

uint32_t vzSaveCurrentConfigToFile(vzcamera_t* camera, const char* path) {
    if (camera == nullptr || path == nullptr)
        return code::wrong_parameters;
    if (closed_by_failure(camera))
        return code::camera_not_connected;
    // The file must be creatable before anything is read from the camera; nothing is made
    // until the whole configuration is read, and a save that cannot finish leaves what was
    // there before.
    if (const uint32_t refused = files::check_target(path); refused != 0)
        return refused;
    // The identity line must come first: vzLoadConfigFromFile compares its second word with the
    // connected camera before it applies anything.
    std::string out;
    if (camera->protocol == VZ_PROTOCOL_GEV && camera->gevInfo != nullptr)
        out += std::string("mac ") + camera->gevInfo->mac + "\n";
    else if (camera->protocol == VZ_PROTOCOL_U3V && camera->u3vInfo != nullptr)
        out += std::string("deviceid ") +
               std::string(camera->u3vInfo->deviceId,
                           strnlen(camera->u3vInfo->deviceId, sizeof camera->u3vInfo->deviceId)) +
               "\n";
    // Writes what has been gathered so far and passes `result` on, unless the save itself fails,
    // which takes precedence. Returns that bypass it leave the target untouched.
    auto finish = [&](uint32_t result) {
        const uint32_t saved = files::save(path, out, code::open_file_failed);
        return saved != 0 ? saved : result;
    };
    if (camera->features == nullptr) {
        const uint32_t r = vzGetFeatureList(camera);
        if (camera_gone(r))
            return r;
    }
    // Reached when the list could not be read although the camera still answers: the file is then
    // saved with at most its identity line.
    if (camera->features == nullptr)
        return finish(code::feature_list_empty);
    // Holds the result of the latest value read. Each branch of the switch sets it, so the closing
    // finish reports on the last feature handled, not on the first failure.
    uint32_t last = 0;
    for (vzfeature_node_t* node = camera->features; node != nullptr; node = node->next) {
        vz_feature_parameters_t p{};
        // A failure here ends the walk. If the camera still answers, the features gathered up to
        // this one are saved and the error is returned.
        const uint32_t r = vzGetFeatureParams(camera, node->name, &p);
        if (r != 0)
            return camera_gone(r) ? r : finish(r);
        if (p.available == 0)
            continue;
        const std::string name = node->name;
        switch (p.type) {
        case 2: {
            int64_t v = 0;
            last = vzGetCameraFeatureInt(camera, node->name, &v);
            if (last != 0)
                break;
            // Full 64-bit values: a 32-bit cut would change what is loaded back.
            char text[48];
            // Representation 4 is written in hexadecimal: 255 gives "0x00FF", and -1 gives sixteen
            // F digits, which the load turns back into -1. The loader tests the same number, so
            // both sides must change together.
            if (p.representation == 4)
                std::snprintf(text, sizeof text, "%04llX", static_cast<unsigned long long>(v));
            else
                std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
            out += name + (p.representation == 4 ? " 0x" : " ") + text + "\n";
            break;
        }
        case 3: {
            double v = 0;
            last = vzGetCameraFeatureFloat(camera, node->name, &v);
            if (last == 0)
                out += name + " " + format_float(v) + "\n";
            break;
        }
        case 4: {
            // Room for p.length characters and a terminator, but never under 128 bytes: a length
            // of 0 gives 128, a length of 300 gives 301.
            std::vector<char> v(std::max<uint32_t>(p.length, 127) + 1, '\0');
            last = vzGetCameraFeatureString(camera, node->name, v.data());
            if (last == 0)
                out += name + " " + v.data() + "\n";
            break;
        }
        case 5: {
            char v[128] = "";
            last = vzGetCameraFeatureEnum(camera, node->name, v);
            if (last == 0)
                out += name + " " + v + "\n";
            break;
        }
        case 7: {
            int32_t v = 0;
            last = vzGetCameraFeatureBool(camera, node->name, &v);
            // A value other than 0 or 1 adds no line, though the read counts as successful.
            if (last == 0 && (v == 0 || v == 1))
                out += name + (v == 1 ? " True\n" : " False\n");
            break;
        }
        default:
            last = 0;
            break;
        }
        if (camera_gone(last))
            return last;
    }
    return finish(last);
}

// Applies a saved configuration line by line, in file order, to the camera it was saved from.
// Writes made before an early return stay in effect on the camera.
uint32_t vzLoadConfigFromFile(vzcamera_t* camera, const char* path) {
    if (camera == nullptr || path == nullptr)
        return code::wrong_parameters;
    std::FILE* f = files::open_input(path);
    if (f == nullptr)
        return code::open_file_failed;
    // Closes the file on every return below; it is created after the null check because fclose
    // must not get a null pointer.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    if (camera->connected == 0)
        return code::camera_not_connected;
    char first[128] = "", second[128] = "";
    // The width 127 leaves room for the terminator in the 128-byte arrays. The first word is read
    // but not compared; the second decides.
    if (std::fscanf(f, "%127s %127s", first, second) != 2)
        return code::camera_mismatch;
    // Stays empty when the camera has no matching info record. The word read from the file has at
    // least one character, so that case ends as a mismatch.
    std::string expected;
    if (camera->protocol == VZ_PROTOCOL_GEV && camera->gevInfo != nullptr)
        expected = camera->gevInfo->mac;
    else if (camera->protocol == VZ_PROTOCOL_U3V && camera->u3vInfo != nullptr)
        expected =
            std::string(camera->u3vInfo->deviceId,
                        strnlen(camera->u3vInfo->deviceId, sizeof camera->u3vInfo->deviceId));
    if (!iequals(second, expected))
        return code::camera_mismatch;
    if (camera->features == nullptr) {
        const uint32_t r = vzGetFeatureList(camera);
        if (r != 0)
            return r;
        if (camera->features == nullptr)
            return code::feature_list_empty;
    }
    // A write that fails is passed over; but a load of which no write took effect reports its
    // first failure instead of success, and a camera that no longer answers ends it at once.
    uint32_t failed = 0;
    bool any_written = false;
    // Records one write result and returns true when the load must stop because the camera is
    // gone.
    auto note = [&](uint32_t result) {
        if (result == 0) {
            any_written = true;
            return false;
        }
        if (failed == 0)
            failed = result;
        return camera_gone(result);
    };
    char piece[128];
    // The first call returns what fscanf left of the identity line, normally just its newline,
    // which has no tokens and is skipped.
    while (std::fgets(piece, sizeof piece, f) != nullptr) {
        const auto t = tokens(piece);
        if (t.size() < 2)
            continue;
        const std::string name = t[0].substr(0, 127);
        std::string value = t[1];
        // Joins the remaining words of a value with one space each, so "a   b" in the file is
        // written as "a b".
        for (size_t i = 2; i < t.size(); ++i)
            value += " " + t[i];
        // Features with "Gev" in their name, in exactly this case, are saved but not written back.
        if (name.find("Gev") != std::string::npos)
            continue;
        // The walk goes on after a write, so every node whose name matches is written. A read-only
        // match ends it for this line.
        for (vzfeature_node_t* node = camera->features; node != nullptr; node = node->next) {
            if (!iequals(node->name, name))
                continue;
            vz_feature_parameters_t p{};
            const uint32_t read = vzGetFeatureParams(camera, node->name, &p);
            if (read != 0) {
                if (camera_gone(read))
                    return read;
                continue;
            }
            if (is_read_only(p))
                break;
            uint32_t written = 0;
            // Stays true only when a setter was called. Otherwise `written` is still 0, and note
            // would count a skipped value as a successful write.
            bool attempted = true;
            switch (p.type) {
            case 2: {
                int64_t v = 0;
                if (p.representation == 4) {
                    // "0x1F" is read from "1F" and gives 31. The base is 16 with or without the
                    // prefix, so "10" gives 16.
                    const bool prefixed =
                        value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
                    v = static_cast<int64_t>(
                        std::strtoull(value.c_str() + (prefixed ? 2 : 0), nullptr, 16));
                } else {
                    v = std::strtoll(value.c_str(), nullptr, 10);
                }
                written = vzSetCameraFeatureInt(camera, node->name, v);
                break;
            }
            case 3: {
                if (const auto v = platform::parse_double(value))
                    written = vzSetCameraFeatureFloat(camera, node->name, *v);
                else
                    attempted = false;
                break;
            }
            case 4:
                written = vzSetCameraFeatureString(camera, node->name, value.c_str());
                break;
            case 5:
                written = vzSetCameraFeatureEnum(camera, node->name, value.c_str());
                break;
            case 7:
                // "True" in any case gives 1 and every other text gives 0.
                written =
                    vzSetCameraFeatureBool(camera, node->name, iequals(value, "True") ? 1 : 0);
                break;
            default:
                attempted = false;
                break;
            }
            if (attempted && note(written))
                return written;
        }
    }
    // If nothing was attempted, for example because the file has only its identity line, `failed`
    // is still 0 and the load reports success.
    return any_written ? 0 : failed;
}
