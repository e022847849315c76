// The simulated machine's installation is made only when simulated boards are selected.
#include "simulated.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// Sets an environment variable for a scope and puts the earlier value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        // The earlier value is copied before setenv, which may make the pointer from getenv
        // invalid.
        if (const char* earlier = std::getenv(name))
            earlier_ = earlier;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (earlier_)
            ::setenv(name_, earlier_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    // Empty means the variable was not set, which differs from one set to an empty text: the first
    // is unset again, the second restored.
    std::optional<std::string> earlier_;
};

TEST(SimulatedMachine, MadeOnlyWhenBoardsAreSelected) {
    const struct {
        const char* boards;
        bool made;
    } rows[] = {{"", false}, {"0", false}, {"1", true}, {"2", true}};
    for (const auto& row : rows) {
        // Declared before the variables, so the environment is put back before the folders it
        // names are removed.
        QTemporaryDir tmp, system;
        ASSERT_TRUE(tmp.isValid() && system.isValid());
        const ScopedVariable temp("TMPDIR", tmp.path().toStdString());
        const ScopedVariable store("VZ_SYSTEM_CONFIG_DIR", system.path().toStdString());
        const ScopedVariable boards("VZ_USB2_SIMULATED", row.boards);
        const std::string folder = prepareSimulatedMachine();
        EXPECT_EQ(!folder.empty(), row.made) << "VZ_USB2_SIMULATED=" << row.boards;
        // An unselected machine must leave nothing at all in TMPDIR, not merely return an empty
        // folder name.
        EXPECT_EQ(std::filesystem::is_empty(tmp.path().toStdString()), !row.made)
            << "VZ_USB2_SIMULATED=" << row.boards;
        if (row.made)
            EXPECT_TRUE(
                std::filesystem::exists(std::filesystem::path(folder) / "system" / "usb2.ini"));
    }
}

} // namespace
