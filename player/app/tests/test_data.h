// Fixtures of the tavrin_app tests: the data folder and whole-file reads and writes.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tavrin_test {

inline std::string data_path(const std::string& name) {
    const char* dir = std::getenv("TAVRIN_TEST_DATA");
    return std::string(dir != nullptr ? dir : "player/app/tests/data") + "/" + name;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace tavrin_test
