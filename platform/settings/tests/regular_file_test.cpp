// Input files: only regular files are read; directories, FIFOs and missing files are refused at
// once (a FIFO without a writer must not block the reader).
#include "platform/regular_file.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

TEST(RegularFile, ReadsRegularFilesAndRefusesEverythingElse) {
    platform::testing::TempDir dir;
    std::ofstream(dir / "table.txt", std::ios::binary) << "0 1\r\n2 3";
    std::ofstream(dir / "empty.txt");
    std::filesystem::create_directory(dir / "folder");
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would hang
    // the test here.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    // A row with a text must be read whole, CR LF included; a row without one must fail with the
    // given errno. An empty file is a success with an empty text, not a failure.
    const struct {
        std::string path;
        std::optional<std::string> text;
        int err;
    } cases[] = {
        {dir / "table.txt", "0 1\r\n2 3", 0},        {dir / "empty.txt", "", 0},
        {dir / "folder", std::nullopt, EISDIR},      {dir / "pipe", std::nullopt, EINVAL},
        {dir / "missing.txt", std::nullopt, ENOENT}, {"/dev/null", std::nullopt, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared for each row, so that an errno left by the row before cannot pass for this
        // one's.
        errno = 0;
        const std::optional<std::string> text = platform::read_regular_file(c.path);
        EXPECT_EQ(text, c.text);
        // The errno counts only after a refusal. The settings store depends on it: ENOENT gives an
        // empty document, anything else an exception.
        if (!c.text) {
            EXPECT_EQ(errno, c.err);
        }
        // Opening must accept and refuse the same paths as reading.
        std::FILE* file = platform::open_regular_file(c.path);
        EXPECT_EQ(file != nullptr, c.text.has_value());
        if (file)
            std::fclose(file);
    }
    // The category has its own words for EINVAL, where the system's text would not name the cause;
    // other codes keep the strerror text.
    EXPECT_EQ(platform::read_failure_reason(EINVAL), "not a regular file");
    EXPECT_EQ(platform::read_failure_reason(EISDIR), std::strerror(EISDIR));
    const std::system_error e(EINVAL, platform::read_failure_category(), "cannot read x");
    EXPECT_STREQ(e.what(), "cannot read x: not a regular file");
    // Despite its own category the code still compares equal to the standard condition.
    EXPECT_EQ(e.code(), std::errc::invalid_argument);
}

// A log appended to line by line: a FIFO in its place (no one reading) and a folder are refused
// at once; a missing file is made, an existing one grows.
TEST(RegularFile, AppendsOnlyToRegularFiles) {
    platform::testing::TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The last path lacks its folders: a missing log is made, but missing folders are not.
    const std::pair<std::string, int> refused[] = {
        {dir / "folder", EISDIR}, {dir / "pipe", EINVAL}, {dir / "no/such/log", ENOENT}};
    for (const auto& [path, err] : refused) {
        errno = 0;
        EXPECT_EQ(platform::open_regular_file_for_append(path), nullptr) << path;
        EXPECT_EQ(errno, err) << path;
    }
    // The log is opened anew for each line, so an open that emptied the file would lose "one".
    for (const char* line : {"one\n", "two\n"}) {
        std::FILE* log = platform::open_regular_file_for_append(dir / "log.txt");
        ASSERT_NE(log, nullptr);
        std::fputs(line, log);
        std::fclose(log);
    }
    EXPECT_EQ(platform::read_regular_file(dir / "log.txt"), "one\ntwo\n");
    // The refused FIFO is still there and was not replaced by a file.
    EXPECT_EQ(std::filesystem::status(dir / "pipe").type(), std::filesystem::file_type::fifo);
}

TEST(RegularFile, RefusesAFileLargerThanAsked) {
    platform::testing::TempDir dir;
    std::ofstream(dir / "big.bin", std::ios::binary) << std::string(100000, 'x');
    errno = 0;
    // The limit is inclusive: 100000 bytes are refused at 99999 and read whole at 100000, never
    // cut short.
    EXPECT_FALSE(platform::read_regular_file(dir / "big.bin", 99999));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(platform::read_regular_file(dir / "big.bin", 100000)->size(), 100000u);
}

} // namespace
