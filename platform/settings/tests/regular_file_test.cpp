// Input files: only regular files are read; directories, FIFOs and missing files are refused at
// once (a FIFO without a writer must not block the reader).
#include "platform/regular_file.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace {

TEST(RegularFile, ReadsRegularFilesAndRefusesEverythingElse) {
    platform::testing::TempDir dir;
    std::ofstream(dir / "table.txt", std::ios::binary) << "0 1\r\n2 3";
    std::ofstream(dir / "empty.txt");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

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
        errno = 0;
        const std::optional<std::string> text = platform::read_regular_file(c.path);
        EXPECT_EQ(text, c.text);
        if (!c.text) {
            EXPECT_EQ(errno, c.err);
        }
        std::FILE* file = platform::open_regular_file(c.path);
        EXPECT_EQ(file != nullptr, c.text.has_value());
        if (file)
            std::fclose(file);
    }
}

TEST(RegularFile, RefusesAFileLargerThanAsked) {
    platform::testing::TempDir dir;
    std::ofstream(dir / "big.bin", std::ios::binary) << std::string(100000, 'x');
    errno = 0;
    EXPECT_FALSE(platform::read_regular_file(dir / "big.bin", 99999));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(platform::read_regular_file(dir / "big.bin", 100000)->size(), 100000u);
}

} // namespace
