// Pieces shared by the GigE Vision transport, the USB3 Vision transport and the description
// reader: the feature calls run over a Features object and copy texts into caller buffers of a
// given size; the payload size and the image header come from the device and the frame alike.
#pragma once

#include "platform/gige.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace platform::gige::detail {

inline void copy_text(const std::string& text, char* out, std::uint32_t size) {
    if (out == nullptr || size == 0)
        return;
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

inline Status get_parameters(Features& f, const char* name, FeatureParameters* out) {
    return out != nullptr ? f.parameters(name, *out) : status::invalid_parameter;
}

inline Status get_integer(Features& f, const char* name, std::int64_t* value) {
    return value != nullptr ? f.get_integer(name, *value) : status::invalid_parameter;
}

inline Status get_float(Features& f, const char* name, double* value) {
    return value != nullptr ? f.get_float(name, *value) : status::invalid_parameter;
}

// The value cut to the feature's length (127 characters when it gives none).
inline Status get_string(Features& f, const char* name, char* out) {
    if (out == nullptr)
        return status::invalid_parameter;
    FeatureParameters p;
    Status s = f.parameters(name, p);
    if (s != status::ok)
        return s;
    std::string value;
    s = f.get_string(name, value);
    if (s == status::ok)
        copy_text(value, out, (p.length != 0 ? p.length : 127) + 1);
    return s;
}

inline Status set_string(Features& f, const char* name, const char* value) {
    return value != nullptr ? f.set_string(name, value) : status::invalid_parameter;
}

inline Status get_boolean(Features& f, const char* name, std::int32_t* value) {
    if (value == nullptr)
        return status::invalid_parameter;
    bool b = false;
    const Status s = f.get_boolean(name, b);
    if (s == status::ok)
        *value = b ? 1 : 0;
    return s;
}

inline Status get_command(Features& f, const char* name, std::int32_t* done) {
    return done != nullptr ? f.command_done(name, *done) : status::invalid_parameter;
}

inline Status set_enumeration(Features& f, const char* name, const char* text,
                              std::uint32_t length) {
    if (text == nullptr)
        return status::invalid_parameter;
    return f.set_enumeration(name, std::string(text, strnlen(text, length)));
}

// A text the features give (read(text) → status), copied into out on success.
template <typename Read>
Status get_text(char* out, std::uint32_t size, Read read) {
    std::string text;
    const Status s = read(text);
    if (s == status::ok)
        copy_text(text, out, size);
    return s;
}

inline Status get_enumeration(Features& f, const char* name, char* out, std::uint32_t size) {
    return get_text(out, size, [&](std::string& t) { return f.get_enumeration(name, t); });
}

inline Status get_enumeration_name(Features& f, const char* name, std::uint32_t index, char* out,
                                   std::uint32_t size) {
    return get_text(out, size, [&](std::string& t) { return f.enumeration_entry(name, index, t); });
}

inline Status get_invalidator(Features& f, const char* name, std::uint32_t index, char* out,
                              std::uint32_t size) {
    return get_text(out, size, [&](std::string& t) { return f.invalidator(name, index, t); });
}

inline Status get_tooltip(Features& f, const char* name, char* out, std::uint32_t size) {
    return get_text(out, size, [&](std::string& t) { return f.tooltip(name, t); });
}

template <typename Node>
void build_list(const std::vector<FeatureListEntry>& entries, std::vector<Node>& storage,
                Node** head, std::uint32_t* depth) {
    storage.assign(entries.size(), Node{});
    std::uint32_t max_level = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Node& n = storage[i];
        copy_text(entries[i].name, n.name, sizeof n.name);
        n.isFeature = entries[i].isFeature ? 1 : 0;
        n.level = entries[i].level;
        n.next = i + 1 < entries.size() ? &storage[i + 1] : nullptr;
        if constexpr (requires { n.order; })
            n.order = static_cast<std::uint32_t>(i);
        max_level = std::max<std::uint32_t>(max_level, entries[i].level);
    }
    *head = storage.empty() ? nullptr : storage.data();
    if (depth != nullptr)
        *depth = entries.empty() ? 0 : max_level + 1;
}

// The feature list as nodes kept in storage, head pointing at the first.
template <typename Node>
Status list_features(Features& f, std::vector<Node>& storage, Node** head, std::uint32_t* depth) {
    std::vector<FeatureListEntry> entries;
    const Status s = f.list(entries);
    if (s != status::ok)
        return s;
    build_list(entries, storage, head, depth);
    return status::ok;
}

// Bytes one image takes: "PayloadSize", or Width x Height x 2 when the device gives none.
inline std::size_t payload_size(Device& d) {
    std::int64_t payload = 0;
    if (d.features().get_integer("PayloadSize", payload) != status::ok || payload <= 0) {
        std::int64_t w = 0, h = 0;
        d.features().get_integer("Width", w);
        d.features().get_integer("Height", h);
        payload = w * h * 2;
    }
    return static_cast<std::size_t>(payload);
}

// Copies a frame's description into a transport's image header; a header without paddingY
// (USB3 Vision) has none to fill.
template <typename Header>
void fill_header(const Frame& f, Header& h) {
    h.frameId = f.frameId;
    h.timestamp = f.timestamp;
    h.pixelType = f.pixelType;
    h.width = f.width;
    h.height = f.height;
    h.offsetX = f.offsetX;
    h.offsetY = f.offsetY;
    h.paddingX = f.paddingX;
    if constexpr (requires { h.paddingY; })
        h.paddingY = f.paddingY;
    h.missingPackets = f.missingPackets;
}

} // namespace platform::gige::detail
