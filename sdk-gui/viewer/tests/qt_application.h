// One Qt application object for a whole test program, made before its first test and gone after
// its last, so that the program keeps the project's test entry (its options check and its own
// temporary folder).
#pragma once

#include <gtest/gtest.h>

#include <memory>

namespace viewer_test {

template <class App>
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<App>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "viewer_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<App> app_;
};

// Registers the application object of type App; use once per test program.
template <class App>
const ::testing::Environment* use_qt_application() {
    return ::testing::AddGlobalTestEnvironment(new QtApplication<App>);
}

} // namespace viewer_test
