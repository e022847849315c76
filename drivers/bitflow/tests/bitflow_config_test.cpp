/*
 * Checks how configuration text becomes settings, how a file is read or asked for, and how a frame
 * width is rounded up. The parsing cases need only strings. The file test writes a real file into
 * a directory named after the process id and installs a file chooser of its own, which it takes
 * out again before the last check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "bitflow_config.h"
#include "bitflow_frame_grabber.h"
#include "drivers/file_chooser.h"

using orv3d::driver::BitflowAcquisitionWidth;
using orv3d::driver::BitflowConfig;

// Each case starts from a fresh config, so an expected 100, 3 or 0 can simply be the default that
// the text left alone.
TEST(BitflowConfig, KeysIgnoreCaseAndTakeTheNextToken) {
    struct Case {
        const char* text;
        int buffers, error_mode, board;
    } cases[] = {
        {"numbuffers 8\nERRORMODE stop", 8, 0, 0},
        {"NumBuffers = 50, ErrorMode = Stop", 50, 0, 0},
        {"ErrorMode=Halt", 100, 3, 0},
        {"no keys here", 100, 3, 0},
        {"BoardNumber=2\nErrorMode Stop\nErrorMode ignore", 100, 3, 2},
        {"NumBuffersX 5 NumBuffer 6", 100, 3, 0},
        {"NumBuffers", 100, 3, 0}, // a key without a value changes nothing
    };
    for (const Case& c : cases) {
        BitflowConfig config;
        config.parse(c.text);
        EXPECT_EQ(config.buffers, c.buffers) << c.text;
        EXPECT_EQ(config.error_mode, c.error_mode) << c.text;
        EXPECT_EQ(config.board_number, c.board) << c.text;
    }
    // The last number has digits only but does not fit in an int32_t.
    for (const char* bad : {"NumBuffers 8x", "NumBuffers x", "BoardNumber 99999999999"}) {
        BitflowConfig config;
        EXPECT_THROW(config.parse(bad), std::invalid_argument) << bad;
    }
}

TEST(BitflowConfig, ReadsTheFileOrAsksForOne) {
    const auto dir = std::filesystem::path(testing::TempDir()) /
                     ("bitflow-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "board.txt").string();
    // Binary mode writes the CRLF endings exactly as given.
    std::ofstream(path, std::ios::binary) << "NumBuffers = 12\r\nErrorMode = Stop\r\n";
    const BitflowConfig config = BitflowConfig::read(path);
    EXPECT_EQ(config.buffers, 12);
    EXPECT_EQ(config.error_mode, 0);
    // Both carriage returns are gone, and so is the final line break, since line feeds are put
    // only between lines.
    EXPECT_EQ(config.text, "NumBuffers = 12\nErrorMode = Stop");
    EXPECT_THROW(BitflowConfig::read((dir / "missing.txt").string()), std::invalid_argument);

    orv3d::driver::OpenFileRequest asked;
    orv3d::driver::SetFileChooserProvider([&](const orv3d::driver::OpenFileRequest& r) {
        asked = r;
        orv3d::driver::OpenFileResult result;
        result.confirmed = true;
        result.selection.strings = {path};
        // The offset is the index of the file name, one past the last slash.
        result.selection.file_offset = path.rfind('/') + 1;
        return result;
    });
    // An empty path goes through the chooser, which returns the file written above, hence 12
    // again.
    EXPECT_EQ(BitflowConfig::read("").buffers, 12);
    EXPECT_EQ(asked.title, "Select the Bitflow Frame Grabber Configuration File");
    EXPECT_EQ(asked.buffer_chars, 256u);
    EXPECT_TRUE(asked.keep_current_folder);
    // With the provider cleared, the same call must end without a selection and throw.
    orv3d::driver::SetFileChooserProvider({});
    try {
        BitflowConfig::read("");
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "No configuration file selected");
    }
    std::filesystem::remove_all(dir);
}

TEST(BitflowConfig, AcquisitionWidthIsTheNextMultipleOfEight) {
    // Adding 7 before dividing by 8 rounds up: 1001 becomes 1008, 1008 / 8 is 126, and 126 * 8 is
    // 1008, while 1024 and 0 stay as they are.
    for (auto [in, out] : {std::pair{1024, 1024}, {1004, 1008}, {1001, 1008}, {1, 8}, {0, 0}})
        EXPECT_EQ(BitflowAcquisitionWidth(in), out) << in;
}
