// Settings files a program must start with whatever they hold, and files saved over on a full
// disk: every refusal names the file and the reason, and nothing that was there is lost.
#include "platform/atomic_file.h"
#include "platform/other_user.h"
#include "platform/regular_file.h"
#include "platform/settings_text.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// An empty result becomes a marker text, so a comparison with the expected bytes fails and shows
// it, where value() would throw.
std::string contents(const fs::path& p) {
    return platform::read_regular_file(p).value_or("<unreadable>");
}

// Binary mode writes the bytes as given, and an existing file is cut to nothing first. The unnamed
// stream is destroyed at the end of the statement, so the bytes are flushed before the caller's
// next step.
void store(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // The order in which a directory is iterated is unspecified, so the names are sorted before
    // they are compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsText, RefusesWhatIsNoSettingsFileWithFileLineAndReason) {
    platform::testing::TempDir dir;
    const fs::path d = dir.path;
    // CR, tab and bytes above 0x7f are allowed in a settings file, and the text must come back
    // with them unchanged.
    store(d / "good.ini", "[a]\r\nk=\xC3\xA4\tb\n");
    // Two control bytes stand in the third line; the refusal names that line and the first of
    // them, 0x01.
    store(d / "random.ini", "[a]\nk=1\nx\x01\x02y\n");
    store(d / "big.ini", std::string(2000, 'x'));
    fs::create_directory(d / "folder.ini");
    ASSERT_EQ(::mkfifo((d / "fifo.ini").c_str(), 0600), 0);
    const struct {
        const char* name;
        // No value means refused. A missing file is not refused: it gives an empty text and no
        // problem.
        std::optional<std::string> text;
        std::string problem; // after the file's path
    } cases[] = {
        {"good.ini", "[a]\r\nk=\xC3\xA4\tb\n", ""},
        {"missing.ini", "", ""},
        {"random.ini", std::nullopt, " line 3: not a text file (byte 0x01)"},
        {"big.ini", std::nullopt, ": larger than 1000 bytes"},
        {"folder.ini", std::nullopt, std::string(": ") + std::strerror(EISDIR)},
        {"fifo.ini", std::nullopt, ": not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        EXPECT_EQ(platform::read_settings_text(d / c.name, 1000, problem), c.text);
        // The condition asks whether there is a text, not whether it has any bytes: the "" of
        // missing.ini counts as a text, so its problem must stay empty.
        EXPECT_EQ(problem, c.text ? "" : (d / c.name).string() + c.problem);
    }
    EXPECT_EQ(fs::status(d / "fifo.ini").type(), fs::file_type::fifo);

    // A file its reader may not read, as a user without the right.
    if (!platform::testing::can_run_as_other_user())
        GTEST_SKIP() << "needs root to read the file as another user";
    platform::testing::open_to_others(d);
    store(d / "locked.ini", "[a]\nk=1\n");
    ::chmod((d / "locked.ini").c_str(), 0600);
    const std::string expected = (d / "locked.ini").string() + ": " + std::strerror(EACCES);
    // A failed expectation in the other user's process would not be counted in this one, so the
    // piece returns its verdict: 0 when the file is refused with exactly the expected message, 1
    // otherwise.
    EXPECT_EQ(platform::testing::run_as_other_user([&] {
                  std::string problem;
                  const auto text = platform::read_settings_text(d / "locked.ini", 1000, problem);
                  return !text && problem == expected ? 0 : 1;
              }),
              0);
    EXPECT_EQ(contents(d / "locked.ini"), "[a]\nk=1\n");
}

// Both forms of the atomic writer on a file system with no room left: the old file stays byte
// for byte, no temporary file is left, and the error names the target and the system's reason.
TEST(AtomicFile, AFullDiskLeavesTheOldFileWhole) {
    platform::testing::TempDir dir;
    // Declared after dir, so it is destroyed before the folder it is mounted on.
    const platform::testing::SmallFileSystem small(dir.path);
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    const fs::path target = dir.path / "table.png";
    const std::string old = "the old file\r\n";
    // The old file has to be stored before the disk is filled, as there is no room for it
    // afterwards.
    store(target, old);
    platform::testing::fill_file_system(dir.path);
    const std::string big(20000, 'n');
    const struct {
        const char* what;
        std::function<void()> save;
    } writers[] = {
        {"bytes", [&] { platform::write_file_atomically(target, big); }},
        {"library",
         [&] {
             platform::write_file_atomically_with(target, [&](const fs::path& temporary) {
                 EXPECT_EQ(temporary.extension(), ".png");
                 std::ofstream out(temporary, std::ios::binary);
                 out << big;
                 // The stream buffers its output, so a lack of room may show only when close()
                 // flushes the rest; the state is therefore tested after it.
                 out.close();
                 if (!out)
                     throw std::runtime_error("the library could not write " + temporary.string());
             });
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        try {
            w.save();
            ADD_FAILURE() << "saved on a full disk";
        } catch (const platform::AtomicWriteError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "cannot write " + target.string() + ": " + std::strerror(ENOSPC));
        } catch (const std::runtime_error& e) {
            // The library form may end with the callback's own exception instead, which says
            // "could not write" and names the temporary file, not the target.
            EXPECT_NE(std::string(e.what()).find("could not write"), std::string::npos);
        }
        EXPECT_EQ(contents(target), old);
        // The dot sorts before the letters, so the filler comes first; a leftover temporary file
        // would be a third name.
        EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{".filler", "table.png"}));
    }
}

TEST(AtomicFile, ALibrarysFileReplacesTheTargetWithTheTargetsMode) {
    platform::testing::TempDir dir;
    const fs::path target = dir.path / "frame.bmp";
    store(target, "old");
    ::chmod(target.c_str(), 0640);
    // The callback creates its file with a plain open, which under a umask of 022 gives 0644; the
    // 0640 expected below must therefore come from the replaced target.
    platform::write_file_atomically_with(
        target, [](const fs::path& temporary) { store(temporary, "new bitmap"); });
    EXPECT_EQ(contents(target), "new bitmap");
    EXPECT_EQ(static_cast<mode_t>(fs::status(target).permissions()), 0640u);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"frame.bmp"});
    // What the library throws reaches the caller; the old file and the folder are as they were.
    EXPECT_THROW(platform::write_file_atomically_with(
                     target, [](const fs::path&) { throw std::invalid_argument("no format"); }),
                 std::invalid_argument);
    // These are the bytes of the first save: the callback threw before the target was replaced.
    EXPECT_EQ(contents(target), "new bitmap");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"frame.bmp"});
}

} // namespace
