// The configuration parts: path, middle and last by every arrangement of '|', decimal numbers
// with a sign, the file chooser asked with the family's filter, and image sizes within int32.
#include <gtest/gtest.h>

#include "backend.h"
#include "config_parts.h"
#include "drivers/file_chooser.h"

using vzfg::ConfigParts;
using vzfg::PartNumber;

namespace {

const std::optional<std::string> none;
std::optional<std::string> part(const char* text) {
    return std::string(text);
}

} // namespace

TEST(ConfigParts, PathMiddleAndLast) {
    struct Case {
        const char* text;
        const char* path;
        std::optional<std::string> middle, last;
    } cases[] = {
        {"", "", none, none},
        {"/cams/a.cam", "/cams/a.cam", none, none},
        {"/cams/a.cam|1", "/cams/a.cam", none, part("1")},
        {"/cams/a.cam|1|A", "/cams/a.cam", part("1"), part("A")},
        {"/cams/a.cam||A", "/cams/a.cam", none, part("A")}, // an empty middle does not count
        {"/cams/a.cam|", "/cams/a.cam", none, part("")},
        {"/cams/a.cam|1|", "/cams/a.cam", part("1"), part("")},
        {"/cams/a.cam|srv|x|2", "/cams/a.cam", part("srv"), part("2")},
        {"|srv|2", "", part("srv"), part("2")},
        {"|3", "", none, part("3")},
    };
    for (const Case& c : cases) {
        const ConfigParts parts = ConfigParts::Read(c.text);
        EXPECT_EQ(parts.path, c.path) << c.text;
        EXPECT_EQ(parts.middle, c.middle) << c.text;
        EXPECT_EQ(parts.last, c.last) << c.text;
    }
}

TEST(ConfigParts, NumbersAreDecimalWithAnOptionalSign) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"0", 0},
        {"12", 12},
        {"-3", -3},
        {"+4", 4},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"A", std::nullopt},
        {"1x", std::nullopt},
        {" 1", std::nullopt},
        {"0x10", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartNumber(c.text), c.value) << c.text;
}

TEST(ConfigParts, AnEmptyPathAsksWithTheFamilysFilter) {
    EXPECT_EQ(vzfg::ConfigurationFile("/a.cam", "x", "*.cam"), "/a.cam");
    EXPECT_THROW(vzfg::ConfigurationFile("", "x", "*.cam"), vzfg::Failure); // headless: cancelled
    orv3d::driver::OpenFileRequest asked;
    auto previous = orv3d::driver::SetFileChooserProvider([&](const auto& r) {
        asked = r;
        orv3d::driver::OpenFileResult result;
        result.confirmed = true;
        result.selection.strings = {"/data/a.ccf"};
        result.selection.file_offset = 6;
        return result;
    });
    EXPECT_EQ(vzfg::ConfigurationFile("", "Sapera Configuration Files (*.ccf)", "*.ccf"),
              "/data/a.ccf");
    orv3d::driver::SetFileChooserProvider(previous);
    EXPECT_EQ(asked.title, "Select the Configuration File");
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].first, "Sapera Configuration Files (*.ccf)");
    EXPECT_EQ(asked.filters[0].second, "*.ccf");
    EXPECT_TRUE(asked.file_must_exist);
    EXPECT_TRUE(asked.path_must_exist);
    EXPECT_TRUE(asked.keep_current_folder);
    EXPECT_FALSE(asked.initial_folder.empty()); // the working directory
}

TEST(ImageBytes, FitsAnInt32OrFails) {
    EXPECT_EQ(vzfg::ImageBytes(2048, 1088, 1), 2048 * 1088);
    EXPECT_EQ(vzfg::ImageBytes(0, 5, 2), 0);
    EXPECT_THROW(vzfg::ImageBytes(16384, 16384, 8), vzfg::Failure);
    EXPECT_THROW(vzfg::ImageBytes(-1, 5, 1), vzfg::Failure);
}
