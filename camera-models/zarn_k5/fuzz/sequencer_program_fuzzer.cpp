// The sequencer program compiler on any text, with a resolver that knows a few registers and
// command codes and answers everything else as unknown, a handler property, or a failed read.
#include "zarn_k5/sequencer_program.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace seq = zarn::sequencer;

class FuzzTree : public seq::Resolver {
public:
    StatusCode find(const std::string& path, seq::Property* p) override {
        if (path.empty())
            return seq::kUnknownProperty;
        // The path's first letter chooses: a register of 1 to 4 bytes, a handler, or none.
        const unsigned c = static_cast<unsigned char>(path[0]);
        if (c % 6 == 5)
            return seq::kUnknownProperty;
        p->is_register = c % 6 != 4;
        p->address = 0x10 + (c & 0xF0);
        p->length = static_cast<int>(c % 4) + 1;
        return 0;
    }
    StatusCode read(const std::string& path, int32_t* value) override {
        if (path.size() % 7 == 6)
            return -1021; // a read that fails on the line
        *value = 0xFFF0 + static_cast<int32_t>(path.size() % 16);
        return 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzTree tree;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const seq::Result r = seq::compile(text, tree, 40e6f, 1312);
    if (r.status < 0 && !r.program.empty())
        std::abort(); // a refused file yields no program
    if (r.program.size() > static_cast<size_t>(seq::kMaxEntries))
        std::abort();
    return 0;
}
