// The player's profile "VZ_Tavrin.ini": what cannot be used is named with the file, the line and
// the reason, the player starts on what was sound, and the file stays as it is until a setting
// changes; files the Qt settings wrote still read; a full disk keeps the old file.
#include "tavrin_app/profile.h"

#include "platform/noise_bytes.h"
#include "platform/other_user.h"
#include "platform/regular_file.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sys/stat.h>

using tavrin::Profile;

namespace {

namespace fs = std::filesystem;

void store(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string contents(const fs::path& p) {
    return platform::read_regular_file(p).value_or("<unreadable>");
}

TEST(Profile, WhatCannotBeUsedIsNamedAndTheFileKept) {
    platform::testing::TempDir dir;
    const fs::path d = dir.path;
    const std::string sound = "[General]\nDontShowNoDriverWarning=1\n[MRU]\n0=/p/a.pvcfg\n";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string problem; // after the file's path
        const char* mru0;    // what the sound part still gives
    } cases[] = {
        {"sound", [&](const fs::path& p) { store(p, sound); }, "", "/p/a.pvcfg"},
        {"missing", [](const fs::path&) {}, "", nullptr},
        {"folder", [](const fs::path& p) { fs::create_directory(p); },
         std::string(": ") + std::strerror(EISDIR), nullptr},
        {"fifo", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, ": not a regular file",
         nullptr},
        {"random bytes", [](const fs::path& p) { store(p, platform::testing::noise_bytes(4096)); },
         "", nullptr},
        {"2 MiB", [&](const fs::path& p) { store(p, sound + std::string(2u << 20, ';')); },
         ": larger than 1048576 bytes", nullptr},
        {"damaged line",
         [&](const fs::path& p) { store(p, "[MRU]\n0=/p/a.pvcfg\nthis is no setting\n"); },
         " line 3: expected [group] or key=value", "/p/a.pvcfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = d / (std::string(c.name) + ".ini");
        c.make(file);
        const auto type = fs::status(file).type();
        const std::string before = type == fs::file_type::regular ? contents(file) : "";
        const Profile profile(file);
        if (std::string(c.name) == "random bytes")
            EXPECT_EQ(profile.Problem().toStdString().rfind(file.string() + " line ", 0), 0u)
                << profile.Problem().toStdString();
        else
            EXPECT_EQ(profile.Problem().toStdString(),
                      c.problem.empty() ? "" : file.string() + c.problem);
        EXPECT_EQ(profile.Value("MRU/0"),
                  c.mru0 ? std::optional<QString>(c.mru0) : std::optional<QString>());
        EXPECT_EQ(fs::status(file).type(), type);
        if (type == fs::file_type::regular)
            EXPECT_EQ(contents(file), before);
    }
    EXPECT_EQ(Profile(d / "sound.ini").Value("DontShowNoDriverWarning", "0"), "1");

    // A file its user may not read.
    if (!platform::testing::can_run_as_other_user())
        GTEST_SKIP() << "needs root to read the file as another user";
    platform::testing::open_to_others(d);
    const fs::path locked = d / "locked.ini";
    store(locked, sound);
    ::chmod(locked.c_str(), 0600);
    const std::string expected = locked.string() + ": " + std::strerror(EACCES);
    EXPECT_EQ(platform::testing::run_as_other_user([&] {
                  const Profile profile(locked);
                  return profile.Problem().toStdString() == expected && !profile.Value("MRU/0") ? 0
                                                                                                : 1;
              }),
              0);
    EXPECT_EQ(contents(locked), sound);
}

// The folder of the file cannot be read from: a file stands where it belongs, or the user may
// not search it (met as another user). Named with the file and the system's reason; the player
// starts on its defaults and the place stays as it was.
TEST(Profile, AFolderThatCannotBeReadIsNamedWithTheFileAndTheReason) {
    platform::testing::TempDir dir;
    platform::testing::open_to_others(dir.path);
    const std::string sound = "[MRU]\n0=/p/a.pvcfg\n";
    const struct {
        const char* name;
        bool other_user;
        int reason;
    } places[] = {{"file for folder", false, ENOTDIR}, {"unsearchable folder", true, EACCES}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        if (place.other_user && !platform::testing::can_run_as_other_user()) {
            std::cout << "[ SKIPPED  ] " << place.name << ": needs root\n";
            continue;
        }
        const fs::path folder = dir.path / place.name;
        const fs::path file = folder / "VZ_Tavrin.ini";
        if (place.other_user) {
            fs::create_directory(folder);
            store(file, sound);
            ::chmod(folder.c_str(), 0744);
        } else {
            store(folder, sound);
        }
        const std::string expected = file.string() + ": " + std::strerror(place.reason);
        const auto piece = [&] {
            const Profile profile(file);
            return profile.Problem().toStdString() == expected && !profile.Value("MRU/0") ? 0 : 1;
        };
        EXPECT_EQ(place.other_user ? platform::testing::run_as_other_user(piece) : piece(), 0)
            << expected;
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(contents(place.other_user ? file : folder), sound);
    }
}

// The first change writes the file whole: what was sound in it, and the change.
TEST(Profile, AChangeReplacesADamagedFileWithWhatWasSound) {
    platform::testing::TempDir dir;
    const fs::path file = dir.path / "VZ_Tavrin.ini";
    store(file, "[MRU]\r\n0=/p/a.pvcfg\r\nnot a setting\r\n");
    Profile profile(file);
    EXPECT_FALSE(profile.Problem().isEmpty());
    EXPECT_EQ(profile.SetValue("DontShowCameraBridge", "1"), "");
    EXPECT_TRUE(profile.Problem().isEmpty());
    EXPECT_EQ(contents(file), "[MRU]\n0=/p/a.pvcfg\n\n[General]\nDontShowCameraBridge=1\n");
    const Profile again(file);
    EXPECT_TRUE(again.Problem().isEmpty());
    EXPECT_EQ(again.Value("MRU/0"), "/p/a.pvcfg");
    EXPECT_EQ(again.Value("DontShowCameraBridge", "0"), "1");
}

// The profile keeps the description archive's password: every save leaves the file its owner's
// only (a file an earlier release left readable to all, too), or with the stricter mode it has;
// another user cannot read it.
TEST(Profile, TheFileWithItsPasswordIsTheOwnersOnly) {
    platform::testing::TempDir dir;
    const fs::path d = dir.path;
    const struct {
        const char* name;
        mode_t before; // 0: no file yet
        mode_t after;
    } cases[] = {{"new", 0, 0600}, {"open", 0644, 0600}, {"stricter", 0400, 0400}};
    const mode_t umask_before = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = d / (std::string(c.name) + ".ini");
        if (c.before != 0) {
            store(file, "[General]\nDontShowCameraBridge=1\n");
            ::chmod(file.c_str(), c.before);
        }
        Profile profile(file);
        EXPECT_EQ(profile.SetValue("GenICamArchivePassword", "4711"), "");
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
    }
    ::umask(umask_before);

    if (!platform::testing::can_run_as_other_user())
        GTEST_SKIP() << "needs root to try the file as another user";
    platform::testing::open_to_others(d);
    const fs::path file = d / "open.ini";
    EXPECT_EQ(
        platform::testing::run_as_other_user([&] { return std::ifstream(file).is_open() ? 1 : 0; }),
        0)
        << "another user reads the password";
}

// Files of earlier releases, written by the Qt settings: texts with their escapes read as meant.
TEST(Profile, FilesTheQtSettingsWroteStillRead) {
    platform::testing::TempDir dir;
    const fs::path file = dir.path / "VZ_Tavrin.ini";
    store(file, "[General]\nGenICamArchivePassword=4711\nDontShowPersistenceWarning=1\n\n"
                "[MRU]\n0=/home/u/\\x00dc\\x62ung/a.pvcfg\n1=\"/home/u/a,b.pvcfg\"\n"
                "2=C:\\\\maps\\\\x.pvcfg\n");
    const Profile profile(file);
    EXPECT_EQ(profile.Problem(), "");
    EXPECT_EQ(profile.Value("MRU/0"), QString::fromUtf8("/home/u/\xC3\x9c"
                                                        "bung/a.pvcfg"));
    EXPECT_EQ(profile.Value("MRU/1"), "/home/u/a,b.pvcfg");
    EXPECT_EQ(profile.Value("MRU/2"), "C:\\maps\\x.pvcfg");
    EXPECT_EQ(profile.Value("GenICamArchivePassword", ""), "4711");
}

TEST(Profile, AFullDiskKeepsTheOldFile) {
    platform::testing::TempDir dir;
    const platform::testing::SmallFileSystem small(dir.path, "16k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    const fs::path file = dir.path / "VZ_Tavrin.ini";
    const std::string old = "[MRU]\n0=/p/a.pvcfg\n";
    store(file, old);
    Profile profile(file);
    platform::testing::fill_file_system(dir.path);
    const QString failure = profile.SetValue("MRU/1", QString(20000, 'x'));
    EXPECT_EQ(failure.toStdString(),
              "cannot write " + file.string() + ": " + std::strerror(ENOSPC));
    EXPECT_EQ(contents(file), old);
    // The change stays for this run.
    EXPECT_EQ(profile.Value("MRU/1"), QString(20000, 'x'));
}

} // namespace
