// A shared object that exports more than its interface: a C entry, a function of its own
// namespace, a weak template instantiation, and the GNU-unique table the standard library's
// number formatting leaves behind once nothing hides it.
#include <charconv>

namespace borrowed {
template <typename T>
__attribute__((noinline, visibility("default"))) T twice(T v) {
    return v + v;
}
} // namespace borrowed

namespace fixture {
__attribute__((visibility("default"))) int kept(int v) {
    return v + 1;
}
} // namespace fixture

extern "C" __attribute__((visibility("default"))) int fixture_entry(unsigned v) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return static_cast<int>(end - text) + fixture::kept(borrowed::twice(1));
}
