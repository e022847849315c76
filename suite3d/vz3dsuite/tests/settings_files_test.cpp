// The suite's settings files as the toolkit's configuration reads them: what cannot be used is
// named with the file, the line and the reason, without blocking on a FIFO; the program's own
// state does not replace a damaged file while the user's settings do; a full disk keeps the old
// file; and what is written is what the toolkit itself writes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sys/stat.h>

#include <wx/fileconf.h>
#include <wx/init.h>

#include "platform/noise_bytes.h"
#include "platform/other_user.h"
#include "platform/regular_file.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"
#include "vz3dsuite/checked_file_config.h"

namespace {

namespace fs = std::filesystem;
using vz3dsuite::CheckedFileConfig;

void Store(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string Contents(const fs::path& p) {
    return platform::read_regular_file(p).value_or("<unreadable>");
}

class SettingsFiles : public ::testing::Test {
protected:
    // A configuration on `file` whose window places are the program's own.
    std::unique_ptr<CheckedFileConfig> Open(const fs::path& file) {
        return std::make_unique<CheckedFileConfig>("VZ3DSuite 2.50", "Velzora", file, fs::path(),
                                                   std::vector<wxString>{"/Windows"});
    }
    static long Number(wxConfigBase& config, const wxString& key) {
        long value = -1;
        config.Read(key, &value);
        return value;
    }

    wxInitializer toolkit_;
    platform::testing::TempDir dir_{"vz3dsuite-settings-test"};
};

TEST_F(SettingsFiles, WhatCannotBeUsedIsNamedAndTheFileKept) {
    const fs::path d = dir_.path;
    const std::string sound = "[GrabSettings]\nTimeout=2000\n[Windows/Main]\nx=5\n";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> problems; // after the file's path
        long timeout;                      // what the sound part still gives (a key set twice:
                                           // the first)
    } cases[] = {
        {"sound", [&](const fs::path& p) { Store(p, sound); }, {}, 2000},
        {"missing", [](const fs::path&) {}, {}, -1},
        {"folder",
         [](const fs::path& p) { fs::create_directory(p); },
         {std::string(": ") + std::strerror(EISDIR)},
         -1},
        {"fifo",
         [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
         {": not a regular file"},
         -1},
        {"random bytes",
         [](const fs::path& p) { Store(p, "\x01" + platform::testing::noise_bytes(4096)); },
         {" line 1: not a text file (byte 0x01)"},
         -1},
        {"5 MiB",
         [&](const fs::path& p) { Store(p, sound + std::string(5u << 20, ';')); },
         {": larger than 4194304 bytes"},
         -1},
        {"damaged lines",
         [](const fs::path& p) {
             Store(p, "[GrabSettings]\nTimeout=2000\nnot a setting\n[Windows\nTimeout=7\n");
         },
         {" line 3: expected [group] or key=value; line 3 was left out",
          " line 4: a group line without its ']'; line 4 was left out",
          " line 5: the key \"Timeout\" of group \"/GrabSettings\" is set again (first on line "
          "2); line 2 was left out"},
         7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = d / (std::string(c.name) + ".ini");
        c.make(file);
        const auto type = fs::status(file).type();
        const std::string before = type == fs::file_type::regular ? Contents(file) : "";
        {
            auto config = Open(file);
            std::vector<std::string> expected;
            for (const std::string& p : c.problems)
                expected.push_back(file.string() + p);
            EXPECT_EQ(config->Problems(), expected);
            EXPECT_EQ(Number(*config, "/GrabSettings/Timeout"), c.timeout);
            // Where a window stood changes; the file does not, when it was damaged.
            config->Write("/Windows/Main/x", 40L);
            EXPECT_TRUE(config->Flush());
        }
        EXPECT_EQ(fs::status(file).type(), c.problems.empty() && type == fs::file_type::not_found
                                               ? fs::file_type::regular
                                               : type);
        if (type == fs::file_type::regular && !c.problems.empty()) {
            EXPECT_EQ(Contents(file), before);
        }
    }
    // A sound file takes the change.
    EXPECT_EQ(Contents(d / "sound.ini"), "[GrabSettings]\nTimeout=2000\n[Windows/Main]\nx=40\n");

    // A file its user may not read.
    if (!platform::testing::can_run_as_other_user())
        GTEST_SKIP() << "needs root to read the file as another user";
    platform::testing::open_to_others(d);
    const fs::path locked = d / "locked.ini";
    Store(locked, sound);
    ::chmod(locked.c_str(), 0600);
    const std::string expected = locked.string() + ": " + std::strerror(EACCES);
    EXPECT_EQ(platform::testing::run_as_other_user([&] {
                  auto config = Open(locked);
                  const bool told = config->Problems() == std::vector<std::string>{expected} &&
                                    config->LocalRefused() &&
                                    Number(*config, "/GrabSettings/Timeout") == -1;
                  config->Write("/Windows/Main/x", 1L);
                  return told && config->Flush() ? 0 : 1;
              }),
              0);
    EXPECT_EQ(Contents(locked), sound);
}

// Every place either file (the user's, or the machine-wide one read where the user's lacks a key)
// cannot be read from: named once with the system's reason, the other file still read, and the
// place left as it was.
TEST_F(SettingsFiles, AnUnreadablePlaceOfEitherFileIsNamedOnceAndTheOtherRead) {
    const std::string sound = "[GrabSettings]\nTimeout=2000\n";
    const struct {
        const char* what;
        bool other_user;
        int reason;
        // Makes the place in `folder` and gives the file's path in it.
        std::function<fs::path(const fs::path& folder)> make;
    } places[] = {
        {"a file where the folder belongs", false, ENOTDIR,
         [&](const fs::path& folder) {
             Store(folder / "vz", sound);
             return folder / "vz" / "a.ini";
         }},
        {"a folder the user may not search", true, EACCES,
         [&](const fs::path& folder) {
             fs::create_directory(folder / "vz");
             Store(folder / "vz" / "a.ini", sound);
             ::chmod((folder / "vz").c_str(), 0744);
             return folder / "vz" / "a.ini";
         }},
        {"a folder in the file's place", false, EISDIR,
         [](const fs::path& folder) {
             fs::create_directory(folder / "a.ini");
             return folder / "a.ini";
         }},
        {"a FIFO in the file's place", false, EINVAL,
         [](const fs::path& folder) {
             ::mkfifo((folder / "a.ini").c_str(), 0644);
             return folder / "a.ini";
         }},
        {"a file the user may not read", true, EACCES,
         [&](const fs::path& folder) {
             Store(folder / "a.ini", sound);
             ::chmod((folder / "a.ini").c_str(), 0600);
             return folder / "a.ini";
         }},
    };
    platform::testing::open_to_others(dir_.path);
    int n = 0;
    for (const auto& p : places) {
        for (const bool global : {false, true}) {
            SCOPED_TRACE(std::string(p.what) + (global ? ", machine-wide" : ", user's"));
            if (p.other_user && !platform::testing::can_run_as_other_user()) {
                std::cout << "[ SKIPPED  ] " << p.what << ": needs root\n";
                continue;
            }
            const fs::path folder = dir_.path / std::to_string(n++);
            fs::create_directory(folder);
            platform::testing::open_to_others(folder);
            const fs::path unreadable = p.make(folder);
            const fs::path other = folder / "other.ini";
            Store(other, "[GrabSettings]\nFrameBHeight=300\n");
            const auto type = fs::symlink_status(unreadable).type();
            const std::vector<std::string> expected = {unreadable.string() + ": " +
                                                       platform::read_failure_reason(p.reason)};
            // The toolkit reads private copies, made in the temporary folder: one of the other
            // user's own.
            const fs::path temp = folder / "tmp";
            fs::create_directory(temp);
            ::chmod(temp.c_str(), 0777);
            const auto piece = [&] {
                if (p.other_user)
                    setenv("TMPDIR", temp.c_str(), 1);
                auto config = std::make_unique<CheckedFileConfig>("VZ3DSuite 2.50", "Velzora",
                                                                  global ? other : unreadable,
                                                                  global ? unreadable : other);
                const bool told = config->Problems() == expected &&
                                  config->LocalRefused() == !global &&
                                  Number(*config, "/GrabSettings/Timeout") == -1 &&
                                  Number(*config, "/GrabSettings/FrameBHeight") == 300;
                if (!told)
                    for (const std::string& problem : config->Problems())
                        std::cout << "told: " << problem << std::endl;
                return told ? 0 : 1;
            };
            EXPECT_EQ(p.other_user ? platform::testing::run_as_other_user(piece) : piece(), 0)
                << expected[0];
            EXPECT_EQ(fs::symlink_status(unreadable).type(), type);
        }
    }
}

// The user's own settings replace a damaged file: with what was sound in it and the change.
TEST_F(SettingsFiles, TheUsersSettingsReplaceADamagedFile) {
    const fs::path file = dir_.path / "suite.ini";
    Store(file, "[GrabSettings]\nTimeout=2000\nnot a setting\nTimeout=3000\nTimeout=4000\n");
    {
        auto config = Open(file);
        EXPECT_EQ(config->Problems().size(), 3u);
        EXPECT_EQ(Number(*config, "/GrabSettings/Timeout"), 4000);
        config->Write("/GrabSettings/MaxProfiles", 800L);
    }
    EXPECT_EQ(Contents(file), "[GrabSettings]\nTimeout=4000\nMaxProfiles=800\n");
    auto again = Open(file);
    EXPECT_TRUE(again->Problems().empty());
}

// What is written is byte for byte what the toolkit's own configuration writes.
TEST_F(SettingsFiles, WritesWhatTheToolkitWrites) {
    const fs::path ours = dir_.path / "ours.ini", theirs = dir_.path / "theirs.ini";
    const std::string start = "; a comment\n[A]\nk = v  \nquoted=\" x \"\n[B/C]\nn=1\n";
    Store(ours, start);
    Store(theirs, start);
    const auto change = [](wxConfigBase& c) {
        c.Write("/A/k", wxString("w\\ith\ttab"));
        c.Write("/B/C/n", 2L);
        c.Write("/New/f", 0.25);
        c.Write("/New/text", wxString::FromUTF8("\xC3\xA4 b"));
        c.DeleteEntry("/A/quoted");
    };
    {
        auto config = Open(ours);
        change(*config);
    }
    {
        wxFileConfig config("VZ3DSuite 2.50", "Velzora", wxString::FromUTF8(theirs.string()),
                            wxString(), wxCONFIG_USE_LOCAL_FILE);
        change(config);
    }
    EXPECT_EQ(Contents(ours), Contents(theirs));
}

TEST_F(SettingsFiles, AFullDiskKeepsTheOldFile) {
    const platform::testing::SmallFileSystem small(dir_.path, "16k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    const fs::path file = dir_.path / "suite.ini";
    const std::string old = "[GrabSettings]\nTimeout=2000\n";
    Store(file, old);
    std::vector<std::string> told; // outlives the configuration, which flushes once more
    auto config = Open(file);
    platform::testing::fill_file_system(dir_.path);
    config->Write("/GrabSettings/GrabberParameter", wxString(20000, 'p'));
    config->OnFlushFailure([&](const std::string& failure) { told.push_back(failure); });
    EXPECT_FALSE(config->Flush());
    const std::string expected = "cannot write " + file.string() + ": " + std::strerror(ENOSPC);
    EXPECT_EQ(config->FlushFailure(), expected);
    EXPECT_EQ(told, std::vector<std::string>{expected});
    EXPECT_EQ(Contents(file), old);
}

} // namespace
