// zentavo as a user starts it with bad arguments: each row is a command line and the files it
// names, with the exit code and the message the user reads. None of them may change a file or
// leave a settings file behind.
#include "platform/other_user.h"
#include "platform/run_program.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Inside single quotes the shell takes every character literally except the quote itself, so each
// quote closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'. An
// empty string becomes '', which keeps the empty file name of one row as an argument of its own.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// What each entry of a folder holds: a file's bytes, or the kind of the other entries.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string what = e.is_directory() ? "<folder>" : e.is_fifo() ? "<fifo>" : "";
        // Only regular files are opened. Opening the FIFO for reading would block until something
        // opened it for writing.
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            what = s.str();
        }
        // The map sorts by name, so two snapshots compare equal whatever order the directory
        // iterator gives.
        entries[e.path().filename().string()] = what;
    }
    return entries;
}

TEST(CommandLine, BadArgumentsAndFilesEndWithTheirCodeAndReason) {
    platform::testing::TempDir dir("zentavo-args");
    // Others may pass through the folder but not list it, so the other user's refusal comes from
    // the mode of locked.mcf and not from the folder.
    fs::permissions(dir.path,
                    fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    const auto make = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    };
    make("good.mcf", "[Kamerasektion]\nHersteller='Velzora';\nTyp='Norrel-B3Q-g12-Y';\n");
    make("empty.mcf", "");
    // The length is given because the fourth byte is a zero; without it the string would end after
    // three bytes.
    make("random.mcf", std::string("\x8f\x12\xc4\0\x7f\x01=;\n\xff", 10));
    make("locked.mcf", "[Kamerasektion]\nHersteller='Velzora';\n");
    fs::permissions(dir / "locked.mcf", fs::perms::owner_read | fs::perms::owner_write);
    make("huge.mcf", "[Kamerasektion]\nHersteller='Velzora';\n");
    // This makes 1048577 bytes, one more than the 1 MiB named in the expected message.
    fs::resize_file(dir / "huge.mcf", (1u << 20) + 1);
    fs::create_directory(dir / "folder.mcf");
    ASSERT_EQ(::mkfifo((dir / "fifo.mcf").c_str(), 0644), 0);

    struct Row {
        const char* what;
        std::vector<std::string> args;
        int exit;
        std::string message;
        // An empty value stands for the usual "1" when the command is built, so only the row about
        // the board count sets it.
        std::string env = "";
        bool as_other_user = false;
    };
    const std::string usage = "Usage: zentavo [CONFIGURATION.mcf]";
    const Row rows[] = {
        {"--help", {"--help"}, 0, usage},
        {"-h after a file", {"good.mcf", "-h"}, 0, usage},
        {"unknown option", {"--fullscreen"}, 2, "zentavo: unknown option \"--fullscreen\""},
        {"two files", {"good.mcf", "good.mcf"}, 2, "zentavo: unexpected argument \"good.mcf\""},
        {"three files", {"a", "b", "c"}, 2, "zentavo: unexpected argument \"b\""},
        {"bad board count", {}, 2, "VZ_USB2_SIMULATED='two' is not a number", "two"},
        {"missing", {"missing.mcf"}, 1, "zentavo: missing.mcf: No such file or directory"},
        {"empty name", {""}, 1, "zentavo: : No such file or directory"},
        {"empty", {"empty.mcf"}, 1, "zentavo: empty.mcf: the file is empty"},
        {"folder", {"folder.mcf"}, 1, "zentavo: folder.mcf: a folder, not a configuration file"},
        {"FIFO", {"fifo.mcf"}, 1, "zentavo: fifo.mcf: not a regular file"},
        {"random bytes", {"random.mcf"}, 1, "zentavo: random.mcf: not a text file"},
        {"oversized",
         {"huge.mcf"},
         1,
         "zentavo: huge.mcf: larger than a configuration file can be (1 MiB)"},
        {"unreadable", {"locked.mcf"}, 1, "zentavo: locked.mcf: Permission denied", "", true},
    };
    // Taken once and compared after every row, so a file that one run leaves behind also fails the
    // rows after it.
    const auto before = snapshot(dir.path);
    const platform::testing::OtherUser nobody(ZENTAVO);
    for (const Row& row : rows) {
        if (row.as_other_user && !nobody.problem().empty()) {
            std::cout << "[ SKIPPED  ] " << row.what << ": " << nobody.problem() << "\n";
            continue;
        }
        // The cd lets the rows use bare file names, and the C locale keeps the system's error
        // texts in English. A program that hangs gets a TERM after 60 seconds and a KILL 5 seconds
        // later, so it fails its row instead of stopping the test.
        std::string command = "cd " + quoted(dir.path.string()) + " && env LC_ALL=C LANG=C " +
                              "VZ_USB2_SIMULATED=" + quoted(row.env.empty() ? "1" : row.env) +
                              " timeout -k 5 60 ";
        std::string arguments;
        for (const std::string& a : row.args)
            arguments += " " + quoted(a);
        command += row.as_other_user ? nobody.command(arguments) : quoted(ZENTAVO) + arguments;
        // Standard error is joined to the output, so a message is found on either stream.
        const auto run = platform::testing::run_program(command + " 2>&1");
        EXPECT_EQ(run.exitCode, row.exit) << row.what << "\n" << run.out;
        EXPECT_NE(run.out.find(row.message), std::string::npos) << row.what << "\n" << run.out;
        EXPECT_EQ(snapshot(dir.path), before) << row.what;
    }
}

} // namespace
