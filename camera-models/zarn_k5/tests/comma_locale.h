#pragma once
// The German locale, whose decimal separator is a comma, in force for LC_NUMERIC while the object
// lives: compiled with localedef into a folder of the test's own (the machine needs none
// installed) and restored to "C" afterwards.
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace zarn_testing {

class CommaLocale {
public:
    CommaLocale() {
        const std::string target = dir_ / "de_DE.UTF-8";
        const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            ::setenv("LOCPATH", dir_.path.c_str(), 1);
            active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        }
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        ::unsetenv("LOCPATH");
    }
    // Whether the comma is the C library's decimal separator now.
    bool active() const { return active_ && std::strtod("1,5", nullptr) == 1.5; }

private:
    platform::testing::TempDir dir_{"vz-locale"};
    bool active_ = false;
};

} // namespace zarn_testing
