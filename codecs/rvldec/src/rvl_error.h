#pragma once
// Every failure inside the decoder is a thrown text; the facade turns it into result 1.
#include <stdexcept>
#include <string>

namespace Velzora::RVL {

class RvlError : public std::runtime_error {
public:
    explicit RvlError(const std::string& text) : std::runtime_error(text) {}
};

[[noreturn]] inline void fail(const std::string& text) {
    throw RvlError(text);
}

} // namespace Velzora::RVL
