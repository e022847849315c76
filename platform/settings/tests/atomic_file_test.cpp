// The atomic writer against what a user's folders hold: symbolic links (chains, dangling, loops,
// planted in a shared folder), hard links (also on a full disk), names at the file system's
// length limit, a recording written over time, saves abandoned by a program that is ended, and
// folders that cannot be made.
#include "platform/atomic_file.h"
#include "platform/other_user.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::AtomicWriteError;
using platform::testing::TempDir;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_plain(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Every name in `folder`, so that a test sees a temporary file left behind.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

// Saving through each writer of the header, so that every case holds for all of them.
enum class Writer { bytes, with, replacement };

void save(Writer writer, const fs::path& path, const std::string& bytes) {
    switch (writer) {
    case Writer::bytes:
        platform::write_file_atomically(path, bytes);
        return;
    case Writer::with:
        platform::write_file_atomically_with(path, [&](const fs::path& temporary) {
            // As an image library does: its own file under the name it was given.
            fs::remove(temporary);
            write_plain(temporary, bytes);
        });
        return;
    case Writer::replacement: {
        platform::FileReplacement file(path);
        ASSERT_EQ(::write(file.fd(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        file.commit();
        return;
    }
    }
}

std::string writer_name(const ::testing::TestParamInfo<Writer>& info) {
    switch (info.param) {
    case Writer::bytes:
        return "Bytes";
    case Writer::with:
        return "With";
    case Writer::replacement:
        return "Replacement";
    }
    return "";
}

class AtomicFileLinks : public ::testing::TestWithParam<Writer> {
protected:
    TempDir dir_{"vz-atomic"};
    fs::path at(const std::string& name) const { return dir_.path / name; }
};

INSTANTIATE_TEST_SUITE_P(EveryWriter, AtomicFileLinks,
                         ::testing::Values(Writer::bytes, Writer::with, Writer::replacement),
                         writer_name);

} // namespace

// The link stays a link, the file it leads to gets the bytes; relative and absolute links,
// chains of them, and a link whose file is missing, which the save makes.
TEST_P(AtomicFileLinks, ASaveOntoALinkReplacesTheFileItLeadsTo) {
    fs::create_directories(at("dotfiles/vz"));
    fs::create_directories(at("config"));
    write_plain(at("dotfiles/vz/viewer.ini"), "old");
    fs::permissions(at("dotfiles/vz/viewer.ini"), static_cast<fs::perms>(0640));
    fs::create_symlink("../dotfiles/vz/viewer.ini", at("config/relative.ini"));
    fs::create_symlink(at("config/relative.ini"), at("config/chain.ini"));
    fs::create_symlink("../dotfiles/vz/missing.ini", at("config/dangling.ini"));

    save(GetParam(), at("config/relative.ini"), "first");
    EXPECT_TRUE(fs::is_symlink(at("config/relative.ini")));
    EXPECT_EQ(read_all(at("dotfiles/vz/viewer.ini")), "first");
    EXPECT_EQ(static_cast<mode_t>(fs::status(at("dotfiles/vz/viewer.ini")).permissions()), 0640u);

    save(GetParam(), at("config/chain.ini"), "second");
    EXPECT_TRUE(fs::is_symlink(at("config/chain.ini")));
    EXPECT_TRUE(fs::is_symlink(at("config/relative.ini")));
    EXPECT_EQ(read_all(at("dotfiles/vz/viewer.ini")), "second");

    save(GetParam(), at("config/dangling.ini"), "made");
    EXPECT_TRUE(fs::is_symlink(at("config/dangling.ini")));
    EXPECT_EQ(read_all(at("dotfiles/vz/missing.ini")), "made");

    // Nothing temporary is left beside the links or the files.
    EXPECT_EQ(names_in(at("config")), (Names{"chain.ini", "dangling.ini", "relative.ini"}));
    EXPECT_EQ(names_in(at("dotfiles/vz")), (Names{"missing.ini", "viewer.ini"}));
}

// Both names keep one file with the new bytes, whether it grows or shrinks.
TEST_P(AtomicFileLinks, ASaveOntoOneOfTwoHardLinksChangesTheFileOfBoth) {
    write_plain(at("a.bin"), "0123456789");
    fs::create_hard_link(at("a.bin"), at("b.bin"));
    for (const std::string& bytes : {std::string(100000, 'g'), std::string("short")}) {
        save(GetParam(), at("a.bin"), bytes);
        EXPECT_EQ(read_all(at("a.bin")), bytes);
        EXPECT_EQ(read_all(at("b.bin")), bytes);
        EXPECT_EQ(fs::hard_link_count(at("a.bin")), 2u);
        EXPECT_TRUE(fs::equivalent(at("a.bin"), at("b.bin")));
    }
    EXPECT_EQ(names_in(dir_.path), (Names{"a.bin", "b.bin"}));
}

// Names up to the limit of 255 bytes are saved; the temporary name is cut to fit, at a whole
// letter, and keeps the extension for a writer that picks the format by it.
TEST_P(AtomicFileLinks, NamesAtTheLengthLimitAreSaved) {
    std::string cjk;
    for (int i = 0; i < 83; ++i)
        cjk += "\xe7\x94\xbb";                                     // 画, three bytes
    const std::string cjk_full = cjk + "\xe7\x94\xbb\xe7\x94\xbb"; // 255 bytes
    const std::string names[] = {std::string(254, 'n'), std::string(251, 'n') + ".bmp",
                                 std::string(255, 'n'), cjk + ".bmp", cjk_full};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        save(GetParam(), at(name), "image");
        EXPECT_EQ(read_all(at(name)), "image");
        save(GetParam(), at(name), "again");
        EXPECT_EQ(read_all(at(name)), "again");
        EXPECT_EQ(names_in(dir_.path), Names{name});
        fs::remove(at(name));
    }
    std::string temporary_name;
    const auto seen = [&](const fs::path& temporary) {
        temporary_name = temporary.filename().string();
        write_plain(temporary, "x");
    };
    platform::write_file_atomically_with(at(std::string(250, 'n') + ".tiff"), seen);
    EXPECT_EQ(temporary_name.size(), 255u);
    EXPECT_EQ(fs::path(temporary_name).extension(), ".tiff");
    // 85 letters of three bytes: the name is cut before the letter that would not fit whole.
    platform::write_file_atomically_with(at(cjk_full), seen);
    EXPECT_EQ(temporary_name.size(), 254u);
    EXPECT_EQ(temporary_name.substr(1, 246), cjk_full.substr(0, 246));
}

TEST(AtomicFile, ALoopOfLinksIsRefusedAndNothingIsMade) {
    TempDir dir("vz-atomic");
    fs::create_symlink("b", dir.path / "a");
    fs::create_symlink("a", dir.path / "b");
    try {
        platform::write_file_atomically(dir.path / "a", "x");
        ADD_FAILURE() << "saved through a loop";
    } catch (const AtomicWriteError& e) {
        EXPECT_EQ(e.step(), AtomicWriteError::Step::create);
        EXPECT_EQ(e.code().value(), ELOOP);
        EXPECT_NE(std::string(e.what()).find((dir.path / "a").string()), std::string::npos);
    }
    EXPECT_EQ(names_in(dir.path), (Names{"a", "b"}));
}

// A link another user planted in a folder everyone may write (as /tmp) is not followed, as the
// system itself would not; the saver's own link there is.
TEST(AtomicFile, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user's can only be made as root";
    TempDir dir("vz-atomic");
    fs::permissions(dir.path, static_cast<fs::perms>(01777));
    write_plain(dir.path / "victim", "kept");
    fs::create_symlink(dir.path / "victim", dir.path / "planted.bmp");
    ASSERT_EQ(::lchown((dir.path / "planted.bmp").c_str(), 65534, 65534), 0);
    try {
        platform::write_file_atomically(dir.path / "planted.bmp", "attack");
        ADD_FAILURE() << "followed a planted link";
    } catch (const AtomicWriteError& e) {
        EXPECT_EQ(e.code().value(), EACCES);
    }
    EXPECT_EQ(read_all(dir.path / "victim"), "kept");
    fs::create_symlink(dir.path / "victim", dir.path / "mine.bmp");
    platform::write_file_atomically(dir.path / "mine.bmp", "saved");
    EXPECT_EQ(read_all(dir.path / "victim"), "saved");
}

// On a full disk a hard-linked file that would grow is left as it was, both names alike, and
// nothing temporary stays.
TEST(AtomicFile, AFullDiskLeavesAHardLinkedFileAsItWas) {
    TempDir dir("vz-atomic");
    const fs::path mount = dir.path / "small";
    fs::create_directories(mount);
    platform::testing::SmallFileSystem small(mount, "64k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    write_plain(mount / "a.ini", "old");
    fs::create_hard_link(mount / "a.ini", mount / "b.ini");
    // Room for the finished copy of five pages beside it, not for the four more the file itself
    // would need: seven pages are left free.
    struct statvfs fs_info {};
    ASSERT_EQ(::statvfs(mount.c_str(), &fs_info), 0);
    const size_t page = fs_info.f_frsize;
    ASSERT_GT(fs_info.f_bavail, 7u);
    write_plain(mount / ".filler", std::string((fs_info.f_bavail - 7) * page, 'f'));
    const std::string grown(5 * page, 'x');
    EXPECT_THROW(platform::write_file_atomically(mount / "a.ini", grown), AtomicWriteError);
    EXPECT_EQ(read_all(mount / "a.ini"), "old");
    EXPECT_EQ(read_all(mount / "b.ini"), "old");
    EXPECT_EQ(fs::file_size(mount / "a.ini"), 3u);
    EXPECT_EQ(names_in(mount), (Names{".filler", "a.ini", "b.ini"}));
}

TEST(AtomicFile, AReplacementNotCommittedLeavesTheTargetAsItWas) {
    TempDir dir("vz-atomic");
    write_plain(dir.path / "movie.avi", "old");
    {
        platform::FileReplacement recording(dir.path / "movie.avi");
        EXPECT_EQ(recording.path().parent_path(), dir.path);
        ASSERT_EQ(::write(recording.fd(), "new", 3), 3);
    }
    EXPECT_EQ(read_all(dir.path / "movie.avi"), "old");
    EXPECT_EQ(names_in(dir.path), Names{"movie.avi"});
}

// A program ended by a signal mid-save (a recording onto a link, a picture onto a file): the
// temporary files go, the files and the link stay as they were, the saves fail, and no save
// starts any more. In a child process: the refusal lasts for the rest of the process.
TEST(AtomicFile, SavesAbandonedForExitLeaveTheTargetsAndNoTemporaryFile) {
    TempDir dir("vz-atomic");
    write_plain(dir.path / "movie.avi", "old movie");
    write_plain(dir.path / "picture.bmp", "old picture");
    write_plain(dir.path / "table.csv", "old table");
    fs::create_symlink("movie.avi", dir.path / "film.avi");
    EXPECT_EXIT(
        {
            platform::FileReplacement recording(dir.path / "film.avi");
            platform::FileReplacement picture(dir.path / "picture.bmp");
            platform::FileReplacement table(dir.path / "table.csv");
            const bool written =
                ::write(recording.fd(), "new", 3) == 3 && ::write(picture.fd(), "new", 3) == 3;
            // A save that fails before the end is a failure, not a refusal.
            bool failure_told = false;
            try {
                platform::write_file_atomically(dir.path / "missing" / "x.ini", "x");
            } catch (const AtomicWriteError& e) {
                failure_told = !e.refused_at_exit();
            }
            platform::abandon_saves_for_exit();
            // Each save the end cuts short is told apart from a failure.
            bool failed = true;
            try {
                recording.commit();
                failed = false;
            } catch (const AtomicWriteError& e) {
                failed = e.refused_at_exit() && e.code() == std::errc::operation_canceled;
            }
            // A writer by path that makes its temporary file again after the end began.
            std::ofstream(table.path()) << "new table";
            try {
                table.commit();
                failed = false;
            } catch (const AtomicWriteError& e) {
                failed = failed && e.refused_at_exit();
            }
            bool refused = false;
            try {
                platform::write_file_atomically(dir.path / "later.ini", "x");
            } catch (const AtomicWriteError& e) {
                refused = e.step() == AtomicWriteError::Step::create && e.refused_at_exit();
            }
            std::exit(written && failure_told && failed && refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_all(dir.path / "movie.avi"), "old movie");
    EXPECT_EQ(read_all(dir.path / "picture.bmp"), "old picture");
    EXPECT_EQ(read_all(dir.path / "table.csv"), "old table");
    EXPECT_TRUE(fs::is_symlink(dir.path / "film.avi"));
    EXPECT_EQ(names_in(dir.path), (Names{"film.avi", "movie.avi", "picture.bmp", "table.csv"}));
}

// The folder that cannot be made is named with its own reason, not the later missing folder.
TEST(AtomicFile, AFolderThatCannotBeMadeIsNamedWithItsReason) {
    TempDir dir("vz-atomic");
    const fs::path file = dir.path / "home" / ".config" / "vz" / "VZViewer.ini";
    platform::create_folders_for(file);
    EXPECT_TRUE(fs::is_directory(file.parent_path()));
    platform::create_folders_for(file); // there already

    write_plain(dir.path / "plain", "");
    try {
        platform::create_folders_for(dir.path / "plain" / "vz" / "x.ini");
        ADD_FAILURE() << "made a folder under a file";
    } catch (const AtomicWriteError& e) {
        EXPECT_EQ(e.code().value(), ENOTDIR);
    }

    if (!platform::testing::can_run_as_other_user())
        GTEST_SKIP() << "a folder the user may not write needs another user (the test runs as "
                        "that user already where it is not root)";
    platform::testing::open_to_others(dir.path);
    fs::create_directories(dir.path / "readonly-home");
    fs::permissions(dir.path / "readonly-home", static_cast<fs::perms>(0555));
    const fs::path denied = dir.path / "readonly-home" / ".config" / "vz" / "VZViewer.ini";
    EXPECT_EQ(platform::testing::run_as_other_user([&] {
                  try {
                      platform::create_folders_for(denied);
                  } catch (const AtomicWriteError& e) {
                      const std::string expected = "cannot create " +
                                                   (dir.path / "readonly-home/.config").string() +
                                                   ": Permission denied";
                      return e.code().value() == EACCES && e.what() == expected ? 0 : 2;
                  }
                  return 1;
              }),
              0);
}
