// Feature calls shared by the GigE Vision transport and the description reader: both run over
// a Features object and copy texts into caller buffers of a given size.
#pragma once

#include "platform/gige.h"

#include <cstring>
#include <string>
#include <vector>

namespace platform::gige::detail {

// Copies at most size - 1 bytes and then terminates, so longer text is cut: "abcdef" into a size
// of 4 gives "abc". A null buffer or a size of 0 is left alone; the early return also keeps size -
// 1 from wrapping round.
inline void copy_text(const std::string& text, char* out, std::uint32_t size) {
    if (out == nullptr || size == 0)
        return;
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

inline Status get_string_bounded(Features& f, const char* name, char* out) {
    FeatureParameters p;
    Status s = f.parameters(name, p);
    if (s != status::ok)
        return s;
    std::string value;
    s = f.get_string(name, value);
    // The caller's buffer size is implied: it must hold the feature's maximum length plus the
    // terminator, or 128 bytes when that length reads as 0. On failure the buffer is not written.
    if (s == status::ok)
        copy_text(value, out, (p.length != 0 ? p.length : 127) + 1);
    return s;
}

// Only polls the command, without executing it; done is dereferenced, so it must not be null.
inline Status get_command(Features& f, const char* name, std::int32_t* done) {
    return f.command_done(name, *done);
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
        // The links point into storage itself, so the list is valid only while that vector lives
        // and is not resized.
        n.next = i + 1 < entries.size() ? &storage[i + 1] : nullptr;
        if constexpr (requires { n.order; })
            n.order = static_cast<std::uint32_t>(i);
        max_level = std::max<std::uint32_t>(max_level, entries[i].level);
    }
    *head = storage.empty() ? nullptr : storage.data();
    // Levels start at 0, so entries at levels 0 and 1 give a depth of 2; an empty list gives 0.
    if (depth != nullptr)
        *depth = entries.empty() ? 0 : max_level + 1;
}

} // namespace platform::gige::detail
