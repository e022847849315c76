// The finder's logic without a window: the update steps with their texts, the settings, the
// programs it starts, the rows and actions of an entry, the worker and what a search without
// answers says.
#include "klxfinder/device_view.h"
#include "klxfinder/discovery_worker.h"
#include "klxfinder/finder_settings.h"
#include "klxfinder/firmware_update.h"
#include "klxfinder/launcher.h"
#include "klxfinder/no_answer.h"
#include "klxfinder/version.h"

#include "boxfinder/search_paths.h"
#include "boxfinder/simulated/fake_devices.h"
#include "boxfinder/simulated/fake_update_server.h"
#include "boxfinder/simulated/test_network.h"

#include "fake_program.h"
#include "platform/clock.h"
#include "platform/temp_dir.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using namespace boxfinder;
using namespace boxfinder::simulated;
using namespace klxfinder;

// Network byte order, as a socket address needs it; the upload log shows it as 127.0.0.1.
const uint32_t kLoopback = htonl(0x7F000001);

// Keeps what an update reports so that a test can compare it afterwards. Warnings and finished
// steps go into separate lists, so their order relative to each other is not recorded.
struct RecordedEvents : UpdateEvents {
    std::vector<std::string> warnings;
    // One entry for each finished step: whether it succeeded, then its number, 1 for the upload
    // and 2 for the start.
    std::vector<std::pair<bool, int>> finished;
    int log_changes = 0;
    void LogChanged() override { ++log_changes; }
    void Warning(const std::string& text) override { warnings.push_back(text); }
    void StepFinished(bool success, int step) override { finished.emplace_back(success, step); }
};

class FirmwareUpdateSteps : public testing::Test {
protected:
    // The fake box answers from its own thread: a grace a loaded machine keeps before a silent
    // box's time-out jumps ahead.
    platform::clock::VirtualClockScope clock_{0, std::chrono::milliseconds(250)};
    platform::testing::TempDir dir_{"klxfinder"};

    // The stream is a temporary that ends with its statement, so the bytes are flushed and the
    // file is closed before the path is handed back to a caller that opens it at once.
    std::string write_file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
};

TEST_F(FirmwareUpdateSteps, UploadThenStartWritesTheLog) {
    UpdateServerScript script;
    script.upload.text = "Update image OK.\r\n";
    // The length is given because the text ends in a NUL that a plain literal would lose: 17
    // characters, CR, LF and the NUL make 20. The reply text checked after the start step must
    // come without that NUL.
    script.start.text = std::string("Firmware written.\r\n\0", 20);
    FakeUpdateServer server(script);
    const std::string path = write_file("box.kxu", "KXU-IMAGE-BYTES");

    FirmwareUpdate update(kLoopback, server.port());
    RecordedEvents events;
    // Runs to its end before it returns, so the events can be checked on the next line. The same
    // update object then carries the open connection over to the start step.
    update.Upload(path, events);
    EXPECT_TRUE(events.warnings.empty());
    EXPECT_EQ(events.finished, (std::vector<std::pair<bool, int>>{{true, 1}}));
    EXPECT_TRUE(update.ConnectionOpen());
    EXPECT_EQ(update.Log(), "Loading file '" + path +
                                "'...\r\nConnecting to '127.0.0.1'...\r\nSending file...\r\n"
                                "Receiving reply...\r\n\r\nUpdate image OK.\r\n");
    // The log grows by at least five pieces: loading, connecting, sending, receiving and the box's
    // reply. A lower bound leaves room for a piece being added in several parts.
    EXPECT_GE(events.log_changes, 5);

    update.Start(events);
    EXPECT_TRUE(events.warnings.empty());
    // The list still holds the upload's entry, so only the last one belongs to the start step.
    EXPECT_EQ(events.finished.back(), std::make_pair(true, 2));
    EXPECT_FALSE(update.ConnectionOpen());
    EXPECT_EQ(update.ReplyText(), "Firmware written.\r\n");
    EXPECT_TRUE(update.Log().ends_with(
        "Waiting for update to complete (this may take a while)...\r\n\r\nFirmware written.\r\n"));

    // The fake server sees the connection close on its own thread. Without this wait the record
    // could be read before the closing is noted in it.
    ASSERT_TRUE(server.wait_closed(1, 5000));
    const auto r = server.record();
    EXPECT_EQ(std::string(r.file.begin(), r.file.end()), "KXU-IMAGE-BYTES");
    EXPECT_TRUE(r.start_received);
    EXPECT_TRUE(r.closed);
}

TEST_F(FirmwareUpdateSteps, UploadFailuresWarnAndCloseTheConnection) {
    // Each case spoils the upload's reply in one way. The expected warning is the text shown to
    // the user, compared letter by letter, so its spelling here has to match the program's.
    struct Case {
        const char* what;
        UpdateStepScript reply;
        const char* warning;
    } cases[] = {
        {"status other than 0", {3, "Wrong model.\r\n"}, "Error occured."},
        {"short header", {0, "", ReplyFault::short_header}, "Error waiting for respnse."},
        {"text length of 4 GB", {0, "abc", ReplyFault::huge_length}, "Out of memory."},
        {"closed in the text",
         {0, "0123456789", ReplyFault::close_mid_text},
         "Unable to receive reply message."},
        {"silent box", {0, "", ReplyFault::silent}, "Error waiting for respnse."},
    };
    const std::string path = write_file("box.kxu", "image");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateServerScript script;
        script.upload = c.reply;
        // A new server, update and recorder for each case, so no connection or warning is carried
        // over from the case before.
        FakeUpdateServer server(script);
        FirmwareUpdate update(kLoopback, server.port());
        RecordedEvents events;
        update.Upload(path, events);
        // Comparing the whole list also shows that a failure is told once and not followed by a
        // second warning.
        EXPECT_EQ(events.warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(events.finished, (std::vector<std::pair<bool, int>>{{false, 1}}));
        EXPECT_FALSE(update.ConnectionOpen());
        // Nothing to start now: the start step ends without a report.
        update.Start(events);
        // Still the single entry of the failed upload: a start without an open connection adds
        // neither a success nor a failure.
        EXPECT_EQ(events.finished.size(), 1u);
    }
}

TEST_F(FirmwareUpdateSteps, FileAndConnectionFailures) {
    uint16_t closed_port = 0;
    {
        // Takes a port the system has just given out and releases it at the end of the block,
        // which leaves a port number where nobody listens.
        FakeUpdateServer gone(UpdateServerScript{});
        closed_port = gone.port();
    }
    const std::string path = write_file("box.kxu", "image");
    const std::string fifo = dir_ / "pipe.kxu";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so an
    // upload that opened it plainly would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: the size counts, not the blocks.
    const std::string huge = write_file("huge.kxu", "");
    // 4294967297 bytes, which cut to 32 bits would read as a length of 1. The shift is done in
    // uintmax_t because shifting a 32-bit int by 32 is undefined.
    std::filesystem::resize_file(huge, (uintmax_t{1} << 32) + 1);
    // Every case uses the closed port. The file cases must therefore fail on the file before any
    // connection is tried, or they would end with the connection warning instead.
    struct Case {
        const char* what;
        std::string path;
        uint16_t port;
        const char* warning;
    } cases[] = {
        {"missing file", dir_ / "missing.kxu", closed_port, "Failed to open file."},
        {"a folder", dir_.path.string(), closed_port, "Failed to open file."},
        {"a FIFO", fifo, closed_port, "Failed to open file."}, // must not block the open
        {"longer than the upload's 32-bit length", huge, closed_port,
         "The file is too large for a firmware update (4 GiB at most)."},
        {"nobody listening", path, closed_port,
         "Failed to connect to device.\nMake sure the device is reachable in your network."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FirmwareUpdate update(kLoopback, c.port);
        RecordedEvents events;
        update.Upload(c.path, events);
        EXPECT_EQ(events.warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(events.finished, (std::vector<std::pair<bool, int>>{{false, 1}}));
    }
}

TEST_F(FirmwareUpdateSteps, StartFailuresKeepTheReplyTextWhenOneCame) {
    const std::string path = write_file("box.kxu", "image");
    struct Case {
        UpdateStepScript start;
        const char* warning;
        // Empty when no complete reply came. A refusal with status 7 keeps its text, while the
        // part of "abcdef" that arrived before the connection closed is dropped.
        std::optional<std::string> reply_text;
    } cases[] = {
        {{7, "Flash error at 0x4000.\r\n"},
         "Error during update process.",
         "Flash error at 0x4000.\r\n"},
        {{0, "", ReplyFault::silent}, "Error waiting for respnse.", std::nullopt},
        {{0, "abcdef", ReplyFault::close_mid_text},
         "Unable to receive reply message.",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        UpdateServerScript script;
        script.start = c.start;
        FakeUpdateServer server(script);
        FirmwareUpdate update(kLoopback, server.port());
        RecordedEvents events;
        // The upload's script is left at its defaults, so this step goes through and the
        // connection is open for the start step under test.
        update.Upload(path, events);
        update.Start(events);
        // The recorder has seen both steps, so a single warning also proves that the upload gave
        // none.
        EXPECT_EQ(events.warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(events.finished.back(), std::make_pair(false, 2));
        EXPECT_EQ(update.ReplyText(), c.reply_text);
        EXPECT_FALSE(update.ConnectionOpen());
    }
}

TEST(FinderSettings, CommunityDefaultsAndIsKept) {
    platform::testing::TempDir dir("klxfinder");
    const std::filesystem::path file = dir.path / "KLXFinder.ini";
    FinderSettings settings(platform::SettingsStore(file, true));
    EXPECT_EQ(settings.community(), "gormel");
    EXPECT_EQ(settings.java_launcher(), "java");
    EXPECT_EQ(settings.web_opener(), "xdg-open");
    settings.set_community("plant-7");
    // Reads the file while the first object still exists, so the new value must have been written
    // by set_community itself and not on destruction.
    FinderSettings again(platform::SettingsStore(file, true));
    EXPECT_EQ(again.community(), "plant-7");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type from the mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u); // a shared secret: not readable by others
    // This save meets an existing file. The mode has to hold here too, whether saving rewrites the
    // file or replaces it.
    again.set_community("plant-8");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FinderSettings, ADamagedFileGivesTheDefaultsAndSaysWhy) {
    platform::testing::TempDir dir("klxfinder");
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied before the variable is set, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string before = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    std::filesystem::create_directories(dir.path / "vz");
    std::ofstream(dir.path / "vz" / "KLXFinder.ini", std::ios::binary)
        << "[Settings]\nSnmpCommunity=plant-7\n\x01\x02 garbage\n";
    std::string problem;
    const FinderSettings settings = FinderSettings::for_user(&problem);
    ::setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    EXPECT_EQ(settings.community(), "gormel");
    EXPECT_NE(problem.find("KLXFinder.ini"), std::string::npos) << problem;
    EXPECT_NE(problem.find("line 3"), std::string::npos) << problem;
}

TEST(Launcher, RemoteDisplayRunsFromAPrivateCopy) {
    platform::testing::TempDir dir("klxfinder");
    std::ofstream(dir / "TcpDisplay.jar", std::ios::binary) << "PK-jar-bytes";
    test_support::FakeProgram java(dir.path, "java");
    // Declared outside the block so that the path outlives the display, whose destruction must
    // remove the private folder.
    std::filesystem::path folder;
    {
        RemoteDisplay display(dir.path / "TcpDisplay.jar");
        ASSERT_TRUE(display.available());
        folder = display.archive_copy().parent_path();
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        // Only the owner may enter the folder, so other users can't reach or exchange the archive
        // that java is about to run.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::ifstream in(display.archive_copy(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PK-jar-bytes");

        EXPECT_TRUE(display.launch(java.path(), htonl(0x7F000002)));
        // Java gets the path of the copy, not of the original jar, and the address in dotted form:
        // 0x7F000002 becomes 127.0.0.2.
        EXPECT_EQ(java.arguments(),
                  (std::vector<std::string>{"-jar", display.archive_copy().string(), "127.0.0.2"}));
        // A program that can't be started is reported through the return value, even though the
        // archive is there.
        EXPECT_FALSE(display.launch(dir / "no-such-program", htonl(0x7F000002)));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(Launcher, WithoutTheArchiveThereIsNoRemoteDisplay) {
    platform::testing::TempDir dir("klxfinder");
    RemoteDisplay display(dir.path / "TcpDisplay.jar");
    EXPECT_FALSE(display.available());
    // Must fail for want of the archive, whether or not the host has java installed.
    EXPECT_FALSE(display.launch("java", htonl(0x7F000002)));
    EXPECT_FALSE(RemoteDisplay({}).available());
}

TEST(Launcher, WebPageOfTheNumericAddress) {
    platform::testing::TempDir dir("klxfinder");
    test_support::FakeProgram opener(dir.path, "opener");
    EXPECT_TRUE(open_web_page(opener.path(), inet_addr("192.168.10.7")));
    EXPECT_EQ(opener.arguments(), std::vector<std::string>{"http://192.168.10.7"});
}

TEST(DeviceView, RowsAndActionsFollowTheCapabilities) {
    KLXBox box{BoxNetwork{}};
    box.address = inet_addr("10.1.2.3");
    box.description = "KB-7";
    box.mac = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    // The address bytes are already filled in, but the row leaves them out until the capability
    // says that the box reported them.
    EXPECT_EQ(RowOf(box).mac, "");
    box.capabilities = kHasMac;
    const DeviceRow row = RowOf(box);
    EXPECT_EQ(row.address, "10.1.2.3");
    EXPECT_EQ(row.description, "KB-7");
    EXPECT_EQ(row.mac, "00-1B-2C-3D-4E-5F");

    // Flags are tried one at a time to show that each enables its own action alone. 0x04 appears
    // twice because the remote display needs both the flag and the archive: without the archive
    // the same box offers nothing.
    struct Case {
        uint32_t caps;
        bool archive;
        DeviceActions expected;
    } cases[] = {
        {0x00, true, {}},
        {0x01, false, {true, false, false, false, false}},
        {0x02, false, {false, true, false, false, false}},
        {0x04, false, {false, false, false, false, false}},
        {0x04, true, {false, false, true, false, false}},
        {0x10, false, {false, false, false, true, false}},
        {0x20, false, {false, false, false, false, true}},
        {0x7F, true, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        box.capabilities = c.caps;
        const DeviceActions a = ActionsOf(box, c.archive);
        // Compared field by field, so a failure names the action that is wrong.
        EXPECT_EQ(a.reset, c.expected.reset);
        EXPECT_EQ(a.change_ip, c.expected.change_ip);
        EXPECT_EQ(a.tcp_display, c.expected.tcp_display);
        EXPECT_EQ(a.web_browser, c.expected.web_browser);
        EXPECT_EQ(a.firmware_update, c.expected.firmware_update);
    }
}

TEST(DeviceView, DescriptionsShowNoControlOrDirectionCharacters) {
    // U+FFFD, the replacement character, in UTF-8. One stands for each hidden character, not for
    // each byte: the three bytes E2 80 AE give one mark, and CR, LF, tab, ESC and DEL give five.
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string text, shown;
    } cases[] = {
        {"KB-7 Line 3", "KB-7 Line 3"},
        {"Gr\xC3\xBC\xC3\x9F dich", "Gr\xC3\xBC\xC3\x9F dich"}, // other letters stay
        {"KB\r\n7\t\x1B[2J\x7F", "KB" + r + r + "7" + r + r + "[2J" + r},
        {"box \xE2\x80\xAEtxt.exe", "box " + r + "txt.exe"},               // right-to-left override
        {"\xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\x8F", r + "x" + r + " " + r}, // isolates, RLM
        {"\xC2\x85next", r + "next"},                                      // C1 control
    };
    for (const auto& c : cases) {
        KLXBox box{BoxNetwork{}};
        box.description = c.text;
        EXPECT_EQ(RowOf(box).description, c.shown) << c.text;
    }
}

TEST(DeviceView, DottedAddressesParseWhole) {
    uint32_t a = 0;
    EXPECT_TRUE(ParseDottedAddress("192.168.1.5", a));
    // Host byte order, unlike the address of a box: 192, 168, 1 and 5 are C0, A8, 01 and 05.
    EXPECT_EQ(a, 0xC0A80105u);
    // Too few or too many parts, a part above 255, a leading space, letters and empty text are all
    // refused.
    for (const char* bad : {"", "192.168.1", "192.168.1.256", "1.2.3.4.5", " 1.2.3.4", "a.b.c.d"})
        EXPECT_FALSE(ParseDottedAddress(bad, a)) << bad;
}

TEST(DiscoveryWorker, RunsBothSearchesAndHandsTheListOver) {
    platform::clock::VirtualClockScope clock(0, std::chrono::milliseconds(100));
    FakeBoxNetwork boxes({{loopback(2), "KB-7", std::nullopt}});
    FakeSnmpAgent agent({FakeSerialServer{}});
    BoxNetwork network;
    network.broadcast = loopback(1);
    network.box_port = boxes.port();
    network.local_port = 0; // any free port
    network.snmp_port = agent.port();
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::string> found;
    std::vector<SearchPath> searched;
    {
        // Called on the worker's side, so everything it fills is guarded by the mutex.
        DiscoveryWorker worker(network, [&](SearchResult result) {
            std::lock_guard lock(mutex);
            for (const auto& e : result.boxes)
                found.push_back(e->description);
            searched = result.searched;
            done.notify_all();
        });
        worker.Find("gormel");
        // Declared after the worker and so released before the worker is destroyed; a callback
        // waiting for the mutex can then still finish.
        std::unique_lock lock(mutex);
        // A real wait: the worker's own waits move the virtual clock.
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return !found.empty(); }));
    }
    // Read without the lock, since the worker is gone by now. The box's answer comes first, then
    // the serial server found through the SNMP agent.
    EXPECT_EQ(found, (std::vector<std::string>{"KB-7", "Droskel"}));
    EXPECT_EQ(agent.received().size(), 1u);
    // A broadcast address of its own is sent to as the routing sends it.
    ASSERT_EQ(searched.size(), 1u);
    EXPECT_TRUE(searched[0].routed());
}

// Without a route for the broadcast both searches fail alike: each search is one failure told.
TEST(DiscoveryWorker, TellsAFailureOncePerSearch) {
    platform::clock::VirtualClockScope clock(0, std::chrono::milliseconds(100));
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::string> told;
    int searches = 0;
    BoxNetwork network;
    network.local_port = 0;
    // Set before the worker is made from this network. It shares the mutex with the result
    // callback.
    network.report = [&](const std::string& text) {
        std::lock_guard lock(mutex);
        told.push_back(text);
    };
    // The worker is created inside the call so that its searches run where there are no routes. A
    // failed ASSERT in here leaves only the lambda; the checks after it still run.
    const bool ran = run_without_routes([&] {
        DiscoveryWorker worker(network, [&](SearchResult) {
            std::lock_guard lock(mutex);
            ++searches;
            done.notify_all();
        });
        for (int search = 1; search <= 2; ++search) {
            worker.Find("gormel");
            std::unique_lock lock(mutex);
            // Waits for each search to end before the next begins, so the two reports belong to
            // two separate searches.
            ASSERT_TRUE(
                done.wait_for(lock, std::chrono::seconds(10), [&] { return searches == search; }));
        }
    });
    if (!ran)
        GTEST_SKIP() << "no network namespace (needs root or a user namespace)";
    const std::string why = std::string("Failed sendto(): Network is unreachable\n") +
                            boxfinder::kNoBroadcastInterface + "\n";
    // Two entries for two Find calls. If the box search and the SNMP search each told their
    // failure, there would be four.
    EXPECT_EQ(told, (std::vector<std::string>{why, why}));
}

TEST(NoAnswer, SaysWhereTheSearchWentAndWhatToCheck) {
    BoxNetwork network;
    const SearchPath camera{"eth1", 3, inet_addr("192.168.7.1"), inet_addr("255.255.255.0")};
    const SearchPath office{"eth0", 2, inet_addr("10.9.0.1"), inet_addr("255.255.0.0")};
    EXPECT_EQ(NoAnswerText({camera, office}, network),
              "No device answered.\n"
              "Searched on: eth1 (192.168.7.1/24), eth0 (10.9.0.1/16).\n"
              "Check that the devices are switched on and connected to one of these networks, "
              "and that no firewall on this PC blocks the UDP ports 49152, 49153 and 161.");
    // In host byte order, unlike the addresses of the paths above. The default path below names no
    // interface, so the text shows this broadcast address instead, and the changed box port
    // replaces 49152.
    network.broadcast = 0x7F000001u;
    network.box_port = 5001;
    EXPECT_EQ(NoAnswerText({SearchPath{}}, network),
              "No device answered.\n"
              "Searched on: 127.0.0.1.\n"
              "Check that the devices are switched on and connected to one of these networks, "
              "and that no firewall on this PC blocks the UDP ports 5001, 49153 and 161.");
    // With no path at all nothing was sent, so the advice turns from the devices and the firewall
    // to this PC's own interface.
    EXPECT_EQ(NoAnswerText({}, network),
              "No device answered.\n"
              "The search could not be sent on any network.\n"
              "Check that this PC's network interface to the devices is up and has an IPv4 "
              "address.");
}

TEST(Version, IsFourNumbers) {
    std::string text;
    // Zero means the version was read; otherwise the text would not be worth counting in.
    ASSERT_EQ(ReadFileVersion(text), 0);
    int parts = 0;
    for (char c : text)
        parts += c == '.';
    // Three dots separate four parts, as in 1.2.3.4.
    EXPECT_EQ(parts, 3);
}

} // namespace
