// The board configuration file: keys in any case, the value after each, defaults when a key is
// missing, bad numbers refused, and the file chooser asked when no file is named.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "drivers/bitflow_config.h"
#include "drivers/file_chooser.h"
#include "platform/temp_dir.h"

using orv3d::driver::BitflowConfig;

namespace {

// Gives the message of the invalid_argument that read() throws, or an empty text when it succeeds.
// An exception of another kind passes through and fails the test.
std::string ReadError(BitflowConfig& config) {
    try {
        config.read();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(BitflowConfig, KeysIgnoreCaseAndTakeTheNextToken) {
    // The defaults show in the row without keys: 100 buffers, error mode 3, board 0. Stop gives 0,
    // while the unknown word Halt leaves 3. With a repeated key the later one decides: Stop and
    // then ignore ends at 3. A key must match as a whole, so NumBuffersX sets nothing.
    struct Case {
        const char* text;
        int buffers, error_mode, board;
    } cases[] = {
        {"numbuffers 8\nERRORMODE stop", 8, 0, 0},
        {"NumBuffers = 50, ErrorMode = Stop", 50, 0, 0},
        {"ErrorMode=Halt", 100, 3, 0},
        {"no keys here", 100, 3, 0},
        {"BoardNumber=2\nErrorMode Stop\nErrorMode ignore", 100, 3, 2},
        {"BoardNumber=-1,NumBuffers=+4", 4, 3, -1},
        {"NumBuffersX 5 NumBuffer 6", 100, 3, 0},
        {"NumBuffers", 100, 3, 0}, // a key without a value changes nothing
    };
    for (const Case& c : cases) {
        // A fresh object for each row, as values parsed earlier would otherwise hide the defaults.
        BitflowConfig config;
        config.parse(c.text);
        EXPECT_EQ(config.buffers, c.buffers) << c.text;
        EXPECT_EQ(config.error_mode, c.error_mode) << c.text;
        EXPECT_EQ(config.board_number, c.board) << c.text;
    }
    // Numbers are strict where the error mode is lenient: a trailing letter, no digits, or a value
    // beyond 32 bits throws instead of keeping the default.
    for (const char* bad : {"NumBuffers 8x", "NumBuffers x", "BoardNumber 99999999999"}) {
        BitflowConfig config;
        EXPECT_THROW(config.parse(bad), std::invalid_argument) << bad;
    }
}

TEST(BitflowConfig, ReadsTheFileOrAsksForOne) {
    platform::testing::TempDir dir("bitflow-config");
    const std::string path = dir / "board.txt";
    // Binary mode writes the CR LF pairs exactly as given; the text read back has plain line feeds
    // and no final line break.
    std::ofstream(path, std::ios::binary) << "NumBuffers = 12\r\nErrorMode = Stop\r\n";
    BitflowConfig config(path);
    config.read();
    EXPECT_EQ(config.buffers, 12);
    EXPECT_EQ(config.error_mode, 0);
    EXPECT_EQ(config.text, "NumBuffers = 12\nErrorMode = Stop");

    BitflowConfig missing(dir / "missing.txt");
    EXPECT_EQ(ReadError(missing), "Unable to open config file");
    // A FIFO in the file's place is refused at once.
    ASSERT_EQ(::mkfifo((dir.path / "fifo.txt").c_str(), 0600), 0);
    BitflowConfig fifo(dir / "fifo.txt");
    // An ordinary blocking open of a FIFO waits for a writer, and none ever comes here, so such a
    // read would hang the test.
    EXPECT_EQ(ReadError(fifo), "Unable to open config file");

    orv3d::driver::OpenFileRequest asked;
    // The chooser captures locals by reference, so the previous one must be put back before they
    // go out of scope.
    auto previous =
        orv3d::driver::SetFileChooserProvider([&](const orv3d::driver::OpenFileRequest& r) {
            asked = r;
            orv3d::driver::OpenFileResult result;
            result.confirmed = true;
            result.selection.strings = {path};
            // Index of the file name within the path: for "/data/board.txt" the last slash is at
            // 5, so the offset is 6.
            result.selection.file_offset = path.rfind('/') + 1;
            return result;
        });
    // Built without a path, which is what makes read() ask the chooser.
    BitflowConfig chosen;
    chosen.read();
    EXPECT_EQ(chosen.buffers, 12);
    EXPECT_EQ(chosen.path, path);
    EXPECT_EQ(asked.title, "Select the Bitflow Frame Grabber Configuration File");
    ASSERT_FALSE(asked.filters.empty());
    EXPECT_EQ(asked.filters[0].first, "Bitflow Frame Grabber Config Files (*.txt)");
    EXPECT_EQ(asked.buffer_chars, 256u);
    EXPECT_TRUE(asked.keep_current_folder);
    orv3d::driver::SetFileChooserProvider(previous);
    // With the previous chooser back, nothing is confirmed, and read() reports that as an error of
    // its own.
    BitflowConfig cancelled;
    EXPECT_EQ(ReadError(cancelled), "No configuration file selected");
}
