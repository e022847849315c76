// Result names and descriptions looked up in the generated code table, and the list of every code.
#include "vazi/result.h"

#include "results.inc"

namespace {
const vazi::detail::ResultRow* find_row(std::uint32_t code) {
    for (const auto& row : vazi::detail::kResults)
        if (row.code == code)
            return &row;
    return nullptr;
}
} // namespace

PvString PvResult::GetCodeString() const {
    const auto* row = find_row(code_);
    return row != nullptr ? row->name : "UNKNOWN";
}

PvString PvResult::GetDescription() const {
    if (!description_.empty())
        return description_;
    const auto* row = find_row(code_);
    return row != nullptr ? row->description : "Unknown result";
}

namespace vazi {
std::vector<ResultCodeName> result_codes() {
    std::vector<ResultCodeName> out;
    for (const auto& row : detail::kResults)
        out.push_back({row.code, row.name});
    return out;
}
} // namespace vazi
