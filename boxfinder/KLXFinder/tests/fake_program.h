#pragma once
// A stand-in for a program the finder starts: a script that writes its arguments, one per
// line, to a file, so that a test sees exactly what was passed.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace klxfinder::test_support {

class FakeProgram {
public:
    explicit FakeProgram(const std::filesystem::path& folder, const std::string& name)
        : script_(folder / name), record_(folder / (name + ".args")) {
        std::ofstream out(script_);
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record_.string()
            << ".tmp'\nmv '" << record_.string() << ".tmp' '" << record_.string() << "'\n";
        out.close();
        ::chmod(script_.c_str(), 0700);
    }
    std::string path() const { return script_.string(); }

    // The arguments of its run, once it has written them (bounded wait on a real process).
    std::vector<std::string> arguments(int wait_ms = 5000) const {
        for (int waited = 0; !std::filesystem::exists(record_) && waited < wait_ms; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(record_);
        std::vector<std::string> args;
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        return args;
    }

private:
    std::filesystem::path script_;
    std::filesystem::path record_;
};

} // namespace klxfinder::test_support
