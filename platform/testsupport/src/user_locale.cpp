// A test program started with VZ_TEST_LOCALE set switches the C library to that locale before its
// first test, as the toolkits do when a program starts, so that its number texts are written and
// read as on a desktop with that locale. A locale that cannot be had fails the run instead of
// letting the tests pass under C.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

class UserLocale : public ::testing::Environment {
public:
    explicit UserLocale(std::string name) : name_(std::move(name)) {}
    void SetUp() override {
        ASSERT_NE(std::setlocale(LC_ALL, name_.c_str()), nullptr)
            << "locale " << name_ << " is not installed (scripts/install-deps generates it)";
        ASSERT_STREQ(std::localeconv()->decimal_point, ",")
            << "locale " << name_ << " has no decimal comma";
    }

private:
    std::string name_;
};

const bool registered = [] {
    const char* name = std::getenv("VZ_TEST_LOCALE");
    if (name && *name)
        ::testing::AddGlobalTestEnvironment(new UserLocale(name));
    return true;
}();

} // namespace
