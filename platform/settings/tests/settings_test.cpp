// The settings store in redirected folders: typed values, the read-only system store, missing,
// damaged and non-regular files, failed saves, and the atomic writer's modes.
#include "platform/atomic_file.h"
#include "platform/other_user.h"
#include "platform/regular_file.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::SettingsStore;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("vz_settings_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        saved_xdg_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        saved_sys_ = std::getenv("VZ_SYSTEM_CONFIG_DIR") ? std::getenv("VZ_SYSTEM_CONFIG_DIR") : "";
        ::setenv("XDG_CONFIG_HOME", (root_ / "user").c_str(), 1);
        ::setenv("VZ_SYSTEM_CONFIG_DIR", (root_ / "system").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("XDG_CONFIG_HOME", saved_xdg_.c_str(), 1);
        ::setenv("VZ_SYSTEM_CONFIG_DIR", saved_sys_.c_str(), 1);
        fs::remove_all(root_);
    }
    fs::path root_;
    std::string saved_xdg_, saved_sys_;
};

} // namespace

TEST_F(SettingsTest, TypedValuesRoundTripInsideTheRedirectedFolder) {
    {
        SettingsStore store = SettingsStore::user("VZ3DSuite");
        EXPECT_EQ(store.file(), root_ / "user" / "vz" / "VZ3DSuite.ini");
        store.set_int("/GrabSettings", "Timeout", 2000);
        store.set_double("/GrabSettings", "Factor", 0.1);
        store.set_text("/Windows", "Last", "C:\\maps\\a b.arm");
    }
    SettingsStore again = SettingsStore::user("VZ3DSuite");
    EXPECT_EQ(again.get_int("GrabSettings", "Timeout"), 2000);
    EXPECT_EQ(again.get_double("GrabSettings", "Factor"), 0.1);
    EXPECT_EQ(again.get_text("Windows/", "Last"), "C:\\maps\\a b.arm");
    EXPECT_EQ(again.get_int("GrabSettings", "Missing", -1), -1);
    EXPECT_EQ(again.get_int("Windows", "Last"), std::nullopt) << "text is not an integer";
    EXPECT_EQ(again.groups(), (std::vector<std::string>{"GrabSettings", "Windows"}));

    // Nothing else was written anywhere: the folder holds the one file.
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root_))
        if (e.is_regular_file())
            files.push_back(e.path());
    EXPECT_EQ(files, std::vector<fs::path>{again.file()});
}

TEST_F(SettingsTest, SystemStoreIsReadOnly) {
    fs::create_directories(root_ / "system");
    std::ofstream(root_ / "system" / "usb2.ini") << "[Board]\r\nSerial=1234\r\n";
    SettingsStore sys = SettingsStore::system("usb2");
    EXPECT_FALSE(sys.writable());
    EXPECT_EQ(sys.get_int("Board", "Serial"), 1234);
    EXPECT_THROW(sys.set_int("Board", "Serial", 1), std::logic_error);
    EXPECT_EQ(read_all(sys.file()), "[Board]\r\nSerial=1234\r\n");
}

TEST_F(SettingsTest, MissingFileIsEmptyAndBrokenFileIsRefused) {
    EXPECT_TRUE(SettingsStore::user("nothing-yet").groups().empty());
    fs::create_directories(root_ / "user" / "vz");
    const fs::path file = root_ / "user" / "vz" / "broken.ini";
    std::ofstream(file) << "[ok]\nthis line is not a setting\n";
    EXPECT_THROW(SettingsStore(file, true), platform::IniParseError);
    // A program's own store starts empty on it, and says so.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(SettingsStore::user("broken").groups().empty());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(file.string() + ": line 2"), std::string::npos) << said;
    EXPECT_NE(said.find(": the default settings are used\n"), std::string::npos) << said;
}

// A program that must start whatever its file holds gets an empty store and the reason; the file
// stays as it was until a setting is changed.
TEST_F(SettingsTest, ADamagedFileIsReportedAndKeptUntilTheFirstChange) {
    fs::create_directories(root_ / "user" / "vz");
    const fs::path file = root_ / "user" / "vz" / "broken.ini";
    std::ofstream(file) << "[ok]\nk=1\nthis line is not a setting\n";
    std::string problem;
    SettingsStore store = SettingsStore::user_or_empty("broken", &problem);
    EXPECT_NE(problem.find(file.string()), std::string::npos) << problem;
    EXPECT_NE(problem.find("line 3"), std::string::npos) << problem;
    EXPECT_EQ(store.get_int("ok", "k"), std::nullopt);
    EXPECT_EQ(read_all(file), "[ok]\nk=1\nthis line is not a setting\n");
    store.set_int("ok", "k", 2);
    EXPECT_EQ(SettingsStore::user("broken").get_int("ok", "k"), 2);

    problem.clear();
    EXPECT_EQ(SettingsStore::user_or_empty("broken", &problem).get_int("ok", "k"), 2);
    EXPECT_EQ(problem, "");
}

// What is no regular file in the settings file's place is refused before it is opened (a FIFO
// would block the program's start), named with the reason, and left in its place.
TEST_F(SettingsTest, NoRegularFileInThePlaceOfTheFileIsRefusedWithTheReason) {
    fs::create_directories(root_ / "user" / "vz");
    const fs::path folder = root_ / "user" / "vz" / "folder.ini";
    const fs::path fifo = root_ / "user" / "vz" / "fifo.ini";
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<const char*, fs::path> cases[] = {{"folder", folder}, {"fifo", fifo}};
    for (const auto& [application, path] : cases) {
        EXPECT_THROW(SettingsStore(path, true), std::system_error) << application;
        std::string problem;
        SettingsStore store = SettingsStore::user_or_empty(application, &problem);
        EXPECT_NE(problem.find("cannot read " + path.string() + ": "), std::string::npos)
            << problem;
        EXPECT_TRUE(store.groups().empty());
        EXPECT_EQ(fs::status(path).type(), std::string(application) == "folder"
                                               ? fs::file_type::directory
                                               : fs::file_type::fifo);
    }
}

TEST_F(SettingsTest, FailedSaveKeepsTheOldFileAndTheOldValues) {
    const fs::path target = root_ / "keep.ini";
    std::ofstream(target) << "[A]\nk=old\n";
    SettingsStore store(target, true);
    // A folder in the way of the temporary file's rename makes the save fail, as a full disk would.
    fs::remove(target);
    fs::create_directories(target / "blocker");
    EXPECT_THROW(store.set_text("A", "k", "new"), std::system_error);
    EXPECT_EQ(store.get_text("A", "k"), "old");
    fs::remove_all(target);
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(root_))
        ADD_FAILURE() << "left behind: " << e.path();
}

// A new file gets the mode a plain create gives under the user's umask; a replaced one keeps its.
TEST_F(SettingsTest, AtomicWriteCreatesWithTheUmaskAndKeepsAReplacedFilesMode) {
    const struct {
        mode_t umask, mode;
    } cases[] = {{022, 0644}, {027, 0640}, {002, 0664}, {077, 0600}};
    for (const auto& c : cases) {
        const mode_t before = ::umask(c.umask);
        const fs::path target = root_ / ("new-" + std::to_string(c.umask));
        platform::write_file_atomically(target, "x");
        ::umask(before);
        EXPECT_EQ(static_cast<mode_t>(fs::status(target).permissions()), c.mode) << c.umask;
    }
    const fs::path kept = root_ / "kept";
    platform::write_file_atomically(kept, "x");
    fs::permissions(kept, static_cast<fs::perms>(0604));
    platform::write_file_atomically(kept, "y");
    EXPECT_EQ(static_cast<mode_t>(fs::status(kept).permissions()), 0604u);
}

// A file that holds a secret: written owner-only whatever the umask allows, and a replaced file
// keeps a mode stricter than that; what the file held before it is never readable by others.
TEST_F(SettingsTest, AtomicWriteWithinAModeTakesAwayWhatOthersMayDo) {
    const struct {
        mode_t before; // 0: no file yet
        mode_t umask, saved;
    } cases[] = {{0, 022, 0600},    {0, 002, 0600},  {0, 077, 0600},    {0, 0277, 0400},
                 {0644, 022, 0600}, {0666, 0, 0600}, {0400, 022, 0400}, {0640, 022, 0600}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " " + std::to_string(c.umask));
        const fs::path target = root_ / ("secret-" + std::to_string(n++));
        if (c.before != 0) {
            platform::write_file_atomically(target, "old");
            fs::permissions(target, static_cast<fs::perms>(c.before));
        }
        const mode_t umask_before = ::umask(c.umask);
        platform::write_file_atomically(target, "password=x", 0600);
        ::umask(umask_before);
        EXPECT_EQ(static_cast<mode_t>(fs::status(target).permissions()), c.saved);
    }
}

TEST_F(SettingsTest, AtomicWriteReplacesWholeFile) {
    const fs::path target = root_ / "data.bin";
    const std::string first(10000, 'a');
    platform::write_file_atomically(target, first);
    EXPECT_EQ(read_all(target), first);
    platform::write_file_atomically(target, std::string_view("\0\r\n", 3));
    EXPECT_EQ(read_all(target), std::string("\0\r\n", 3));
    // Each failure says which step failed, so callers can tell "not created" from "not written".
    using Step = platform::AtomicWriteError::Step;
    try {
        platform::write_file_atomically(root_ / "no" / "such" / "dir.bin", "x");
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const platform::AtomicWriteError& e) {
        EXPECT_EQ(e.step(), Step::create);
        EXPECT_TRUE(e.target_not_created());
    }
    fs::create_directories(root_ / "folder_in_the_way");
    try {
        platform::write_file_atomically(root_ / "folder_in_the_way", "x");
        ADD_FAILURE() << "replaced a folder";
    } catch (const platform::AtomicWriteError& e) {
        EXPECT_EQ(e.step(), Step::replace);
        EXPECT_TRUE(e.target_not_created());
    }
}

TEST(SettingsEnvironment, TestsRunWithRedirectedConfigFolders) {
    // Every test program gets private configuration folders under the build tree, so no test
    // reads or writes the developer's own settings.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* sys = std::getenv("VZ_SYSTEM_CONFIG_DIR");
    ASSERT_NE(xdg, nullptr);
    ASSERT_NE(sys, nullptr);
    EXPECT_NE(std::string(xdg).find("test-home"), std::string::npos);
    EXPECT_NE(std::string(sys).find("test-home"), std::string::npos);
}

// A machine-wide folder that VZ_SYSTEM_CONFIG_DIR names but that is missing, or is a file, is
// said once on standard error with its name; a store finds no file in the missing one. A
// folder that is there, and the default one, are taken without a word.
TEST_F(SettingsTest, AMissingSystemFolderIsNamedOnce) {
    std::ofstream(root_ / "a file") << "x";
    fs::create_directories(root_ / "there");
    const struct {
        fs::path folder;
        const char* told;
    } cases[] = {
        {root_ / "nowhere", "which does not exist"},
        {root_ / "a file", "which is no folder"},
        {root_ / "there", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        ::setenv("VZ_SYSTEM_CONFIG_DIR", c.folder.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(SettingsStore::system_folder(), c.folder);
        if (c.folder.filename() != "a file") {
            EXPECT_TRUE(SettingsStore::system("usb2").groups().empty());
        }
        SettingsStore::system_folder();
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.told == nullptr) {
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_EQ(said, std::string(program_invocation_short_name) +
                            ": VZ_SYSTEM_CONFIG_DIR names \"" + c.folder.string() + "\", " +
                            c.told + ": no machine-wide settings are read\n");
    }
    ::unsetenv("VZ_SYSTEM_CONFIG_DIR");
    testing::internal::CaptureStderr();
    EXPECT_EQ(SettingsStore::system_folder(), "/etc/vz");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

namespace {

// What a piece of a test said on standard error and its result, run in a child of its own (as
// the other user where asked), so that a place the user may not read can be met as root.
struct PieceRun {
    int result = -1;
    std::string said;
};

PieceRun run_piece(bool as_other_user, const std::function<int()>& piece) {
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const auto child = [&] {
        ::close(out[0]);
        ::dup2(out[1], 2);
        // What the piece throws ends the child, never runs the rest of the tests in it.
        try {
            return piece();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "thrown: %s\n", e.what());
            return 99;
        }
    };
    PieceRun run;
    if (as_other_user) {
        run.result = platform::testing::run_as_other_user(child);
    } else {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(child() & 0xFF);
        int status = 0;
        run.result = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)
                         ? WEXITSTATUS(status)
                         : -1;
    }
    ::close(out[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        run.said.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    return run;
}

} // namespace

// Every place a store's file cannot be read from, for each store: the store opens empty without
// throwing, says the place and the system's reason once however often it is read (the store a
// program tells itself about says nothing and hands the reason over), and leaves the place as it
// was. A FIFO is refused without waiting for a writer.
TEST_F(SettingsTest, AnUnreadablePlaceGivesAnEmptyStoreAndIsToldOnce) {
    enum class Store { user, user_or_empty, system };
    enum class Place { file_for_folder, locked_folder, searchless_folder, folder, fifo, locked };
    const struct {
        const char* what;
        Place place;
        bool other_user;
        // The reason of the file (the system's text, in the user's language), and whether the
        // machine-wide folder is told instead.
        int reason;
        bool folder_told;
    } places[] = {
        {"a file where the folder belongs", Place::file_for_folder, false, ENOTDIR, true},
        {"a folder the user may not read or search", Place::locked_folder, true, EACCES, true},
        {"a folder the user may read but not search", Place::searchless_folder, true, EACCES, true},
        {"a folder in the file's place", Place::folder, false, EISDIR, false},
        {"a FIFO in the file's place", Place::fifo, false, EINVAL, false},
        {"a file the user may not read", Place::locked, true, EACCES, false},
    };
    const Store stores[] = {Store::user, Store::user_or_empty, Store::system};
    int n = 0;
    for (const auto& p : places) {
        for (const Store store : stores) {
            const bool system = store == Store::system;
            SCOPED_TRACE(std::string(p.what) + (system ? ", machine-wide" : ", user"));
            if (p.other_user && !platform::testing::can_run_as_other_user()) {
                std::cout << "[ SKIPPED  ] " << p.what << ": needs root\n";
                continue;
            }
            // A case's own folders: each place is told once a process.
            const fs::path base = root_ / std::to_string(n++);
            const fs::path folder = system ? base / "system" : base / "user" / "vz";
            const fs::path file = folder / "app.ini";
            fs::create_directories(folder.parent_path());
            platform::testing::open_to_others(root_);
            platform::testing::open_to_others(base);
            platform::testing::open_to_others(folder.parent_path());
            if (p.place == Place::file_for_folder) {
                std::ofstream(folder) << "[A]\nk=1\n";
            } else {
                fs::create_directory(folder);
                std::ofstream(file) << "[A]\nk=1\n";
                ::chmod(file.c_str(), 0644);
                ::chmod(folder.c_str(), 0755);
            }
            if (p.place == Place::locked_folder)
                ::chmod(folder.c_str(), 0700);
            if (p.place == Place::searchless_folder)
                ::chmod(folder.c_str(), 0744);
            if (p.place == Place::locked)
                ::chmod(file.c_str(), 0600);
            if (p.place == Place::folder || p.place == Place::fifo)
                fs::remove(file);
            if (p.place == Place::folder)
                fs::create_directory(file);
            if (p.place == Place::fifo)
                ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
            const fs::file_type before = fs::symlink_status(system ? folder : file).type();
            ::setenv("XDG_CONFIG_HOME", (base / "user").c_str(), 1);
            ::setenv("VZ_SYSTEM_CONFIG_DIR", (base / "system").c_str(), 1);

            std::string problem;
            const PieceRun run = run_piece(p.other_user, [&] {
                int empty = 0;
                for (int again = 0; again < 2; ++again) {
                    const SettingsStore s = store == Store::user ? SettingsStore::user("app")
                                            : system
                                                ? SettingsStore::system("app")
                                                : SettingsStore::user_or_empty("app", &problem);
                    empty += s.groups().empty() && s.file() == file ? 1 : 0;
                }
                // The reason handed over goes back through standard error here.
                if (store == Store::user_or_empty)
                    std::fprintf(stderr, "handed over: %s\n", problem.c_str());
                return empty;
            });
            EXPECT_EQ(run.result, 2) << "not empty, or thrown: " << run.said;
            const std::string reason = platform::read_failure_reason(p.reason);
            std::string expected;
            if (store == Store::user_or_empty)
                expected = "handed over: cannot read " + file.string() + ": " + reason + "\n";
            else if (system && p.folder_told)
                expected =
                    std::string(program_invocation_short_name) + ": VZ_SYSTEM_CONFIG_DIR names \"" +
                    folder.string() + "\", " +
                    (p.place == Place::file_for_folder ? "which is no folder"
                                                       : "which cannot be read (" + reason + ")") +
                    ": no machine-wide settings are read\n";
            else
                expected = std::string(program_invocation_short_name) + ": cannot read " +
                           file.string() + ": " + reason + ": " +
                           (system ? "no machine-wide settings are read"
                                   : "the default settings are used") +
                           "\n";
            EXPECT_EQ(run.said, expected);
            EXPECT_EQ(fs::symlink_status(system ? folder : file).type(), before);
            ::chmod(folder.c_str(), 0755);
            if (p.place == Place::locked || p.place == Place::file_for_folder) {
                EXPECT_EQ(read_all(p.place == Place::locked ? file : folder), "[A]\nk=1\n");
            }
        }
    }
}

// The machine-wide folder's problem is there to be named where its lack shows (a box that says a
// device is no camera because the settings that name the camera's port were not read).
TEST_F(SettingsTest, TheMachineWideFolderProblemCanBeAskedFor) {
    std::ofstream(root_ / "a file") << "x";
    fs::create_directories(root_ / "there");
    const std::pair<fs::path, std::string> cases[] = {
        {root_ / "nowhere", "which does not exist"},
        {root_ / "a file", "which is no folder"},
        {root_ / "there", ""},
    };
    for (const auto& [folder, why] : cases) {
        ::setenv("VZ_SYSTEM_CONFIG_DIR", folder.c_str(), 1);
        EXPECT_EQ(SettingsStore::system_folder_problem(),
                  why.empty() ? ""
                              : "VZ_SYSTEM_CONFIG_DIR names \"" + folder.string() + "\", " + why)
            << folder;
    }
    ::unsetenv("VZ_SYSTEM_CONFIG_DIR");
    EXPECT_EQ(SettingsStore::system_folder_problem(), "");
}
