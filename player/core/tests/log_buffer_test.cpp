// The event log: time stamps, the pending lines, the layer's log lines, serial echo and keys.
#include "tavrin/log_buffer.h"

#include "platform/clock.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace tavrin;

namespace {

// The virtual clock makes the stamps exact: it moves only when the test advances it.
TEST(LogBuffer, LinesCarryTheTimeSinceClear) {
    platform::clock::VirtualClockScope clock(1000);
    LogBuffer log;
    // Milliseconds become seconds with three decimals. 12345 gives 0012.345; the seconds are
    // padded to four digits but not cut to them, so 123456789 gives 123456.789.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {12345, "0012.345    a"}, {3, "0000.003    a"}, {123456789, "123456.789    a"}};
    for (const auto& [after, line] : cases) {
        // The clock runs on from case to case, so the start time has to be taken anew. Without
        // this the second case would show 12345 + 3 = 12348, which is 0012.348.
        log.Clear();
        clock.advance(after);
        log.AddLine("a");
        const auto lines = log.TakeLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], line);
    }
    // A negative time gives a bare "0", without the padding or the decimals.
    EXPECT_EQ(LogBuffer::FormatElapsed(-5), "0");
}

TEST(LogBuffer, KeepsTheNewest1024Lines) {
    LogBuffer log;
    for (int i = 0; i < 1030; ++i)
        log.AddLine("line " + std::to_string(i));
    const auto lines = log.TakeLines();
    ASSERT_EQ(lines.size(), 1024u);
    EXPECT_NE(lines.front().find("line 6"), std::string::npos);
    EXPECT_NE(lines.back().find("line 1029"), std::string::npos);
    // Taking the lines also empties the buffer, so a second call finds nothing.
    EXPECT_TRUE(log.TakeLines().empty());
}

// The switch is off in a new log. A line logged meanwhile is lost, not kept for later, as the
// count of three at the end shows.
TEST(LogBuffer, LayerLogLinesOnlyWhenSwitchedOn) {
    LogBuffer log;
    log.Log(PvLogLevelWarning, "x.cpp(1) f", "X", "m");
    EXPECT_TRUE(log.TakeLines().empty());
    log.sinkEnabled = true;
    log.Log(PvLogLevelWarning, "x.cpp(1) f", "X", "m");
    // A level outside the known ones is still logged, under the name UNKNOWN.
    log.Log(static_cast<PvLogLevel>(9), "", "X", "m");
    // Through the layer's logger too.
    PvLogger("Y").LogError("y.cpp", 2, "g", "boom");
    // The logger above was not given this log, yet its line arrives here, in order with those
    // logged directly.
    const auto lines = log.TakeLines();
    ASSERT_EQ(lines.size(), 3u);
    // The stamp ends in four spaces, so cutting behind the first such run leaves the text alone.
    // The source position handed to Log is not part of it.
    EXPECT_EQ(lines[0].substr(lines[0].find("    ") + 4), "[WARNING|X] m");
    EXPECT_EQ(lines[1].substr(lines[1].find("    ") + 4), "[UNKNOWN|X] m");
    EXPECT_EQ(lines[2].substr(lines[2].find("    ") + 4), "[ERROR|Y] boom");
    EXPECT_STREQ(LogBuffer::LevelName(3), "WARNING");
    EXPECT_STREQ(LogBuffer::LevelName(4), "CRITICAL");
    EXPECT_STREQ(LogBuffer::LevelName(9), "UNKNOWN");
}

// Received bytes are collected by port and become one line when the port falls quiet, a transmit
// follows or the chunk is full. The last argument is the time of the call, given by the test, so
// no waiting is needed.
TEST(LogBuffer, SerialReceiveIsGatheredIntoBlocks) {
    platform::clock::VirtualClockScope clock(0);
    LogBuffer log;
    const std::uint8_t bytes[] = {'a', 'b', 'c'};
    log.OnSerialReceive("dev", 5, bytes, 3, 1000); // off: nothing
    log.SetSerialLogging(true);
    log.OnSerialReceive("dev", 5, bytes, 3, 1000);
    log.OnSerialReceive("dev", 5, bytes, 3, 1100);
    // A call without bytes adds nothing but lets the log see how late it is. At 1200 the block is
    // still held, while the same kind of call at 1250 lets it out.
    log.OnSerialReceive("dev", 5, bytes, 0, 1200);
    EXPECT_TRUE(log.TakeLines().empty());
    log.OnSerialReceive("dev", 5, nullptr, 0, 1250);
    auto lines = log.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    // The two receives of three bytes come out as one row of six, with the offset of its first
    // byte in front. Port 5 is shown as Bulk3.
    EXPECT_NE(lines[0].find("  Bulk3 Rx:\r\n    0000: 61 62 63 61 62 63"), std::string::npos)
        << lines[0];

    // A transmit on the same port flushes what was received first.
    log.OnSerialReceive("dev", 0, bytes, 2, 2000);
    // Sends only the third byte, 'c', shown as 63. The received 61 62 must come first, or the log
    // would show the exchange in the wrong order.
    log.OnSerialTransmit("dev", 0, bytes + 2, 1);
    lines = log.TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("  Serial0 Rx:\r\n    0000: 61 62"), std::string::npos);
    EXPECT_NE(lines[1].find("  Serial0 Tx:\r\n    0000: 63"), std::string::npos);

    // A full chunk goes at once; bytes past it are dropped.
    std::vector<std::uint8_t> many(1500, 0x41);
    log.OnSerialReceive("dev", 1, many.data(), static_cast<std::uint32_t>(many.size()), 3000);
    lines = log.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    // Rows hold 16 bytes, so a chunk of 1024 ends with the row at 0x3F0 = 1008. A row at 0x400 =
    // 1024 would mean that some of the other 476 bytes got in.
    EXPECT_NE(lines[0].find("03F0: "), std::string::npos);
    EXPECT_EQ(lines[0].find("0400: "), std::string::npos);
    EXPECT_EQ(LogBuffer::PortName(5), "Bulk3");
    EXPECT_EQ(LogBuffer::PortName(10), "Unknown");
}

TEST(LogBuffer, FileCopyAndProjectKeys) {
    LogBuffer log;
    EXPECT_EQ(std::filesystem::path(log.GetFileName()).filename(), "EventMonitor.txt");
    const std::string file = ::testing::TempDir() + "/tavrin_event_log.txt";
    // A file left by an earlier run would upset the check below that exactly one line was written.
    std::remove(file.c_str());
    log.SetFileName(file);
    log.SetWriteToFile(true);
    log.AddLine("to the file");
    log.SetFileName("/nonexistent/folder/log.txt");
    log.AddLine("only shown");
    log.AddLine("only shown too"); // the failure is shown once
    const auto lines = log.TakeLines();
    // The two lines that could not be written are still shown. The message follows the first of
    // them, which puts it at index 2, and "only shown too" brings no second one.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].substr(lines[2].find("    ") + 4),
              "Cannot open the log file /nonexistent/folder/log.txt: " +
                  std::string(std::strerror(ENOENT)));
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("to the file"), std::string::npos);
    // Neither the later lines nor the failure message went to the first file.
    EXPECT_FALSE(std::getline(in, line));

    PvConfigurationWriter writer;
    // "1" does not count as on for this key, whereas "true" does for the next one. The switch is
    // set before loading, so that the false found afterwards must come from Load.
    writer.Store(PvString("1"), PvString("logsinkenabled"));
    writer.Store(PvString("true"), PvString("logeventsenabled"));
    PvString text;
    writer.SaveToString(text);
    PvConfigurationReader reader;
    reader.LoadFromString(text);
    log.sinkEnabled = true;
    log.Load(reader);
    EXPECT_FALSE(log.sinkEnabled);
    EXPECT_TRUE(log.eventsEnabled);
    // Keys absent from the project fall back to their defaults: writing to the file goes off again
    // and genicamEnabled is on.
    EXPECT_FALSE(log.IsWriteToFile());
    EXPECT_TRUE(log.genicamEnabled);
}

// On a full disk the file keeps its whole lines: the line that does not fit is cut off again,
// and the failure is shown once, with the file and the reason.
TEST(LogBuffer, FullDiskKeepsTheFileToWholeLines) {
    const std::filesystem::path dir = ::testing::TempDir() + "/tavrin_event_log_full";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The first line takes 2013 bytes. The next needs 3013 more, 5026 in all, which is over the
    // 4096 of this file system.
    const platform::testing::SmallFileSystem small(dir, "4k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    const std::string file = (dir / "log.txt").string();
    LogBuffer log;
    log.SetFileName(file);
    log.SetWriteToFile(true);
    log.AddLine(std::string(2000, 'a'));
    std::string before;
    {
        std::ifstream in(file, std::ios::binary);
        // The text holds no zero byte, so reading up to one takes in the whole file, line ends
        // included.
        std::getline(in, before, '\0');
    }
    ASSERT_EQ(before.size(), 2000u + 13u); // "0000.000    " and the line end
    log.AddLine(std::string(3000, 'b'));
    log.AddLine(std::string(3000, 'c'));
    const auto lines = log.TakeLines();
    // Both long lines are shown and the failure comes between them, after the first; the second
    // fails without another message.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].substr(lines[2].find("    ") + 4),
              "Cannot write the log file " + file + ": " + std::strerror(ENOSPC));
    std::ifstream in(file, std::ios::binary);
    std::string after;
    std::getline(in, after, '\0');
    EXPECT_EQ(after, before);
}

// What is no regular file in the log file's place (a FIFO that no one reads, a folder) is
// refused at once, without blocking the thread that logs; the line still reaches the window.
TEST(LogBuffer, NoRegularLogFileIsRefusedAtOnce) {
    platform::testing::TempDir dir;
    std::filesystem::create_directory(dir.path / "folder");
    // Opening a FIFO for writing normally blocks until someone reads from it. Nobody does here, so
    // a log that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
    const std::pair<const char*, std::string> cases[] = {{"fifo", "not a regular file"},
                                                         {"folder", std::strerror(EISDIR)}};
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        LogBuffer log;
        log.SetFileName(dir / name);
        log.SetWriteToFile(true);
        log.AddLine("shown");
        const auto lines = log.TakeLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(lines[0].find("    ") + 4), "shown");
        EXPECT_EQ(lines[1].substr(lines[1].find("    ") + 4),
                  "Cannot open the log file " + (dir / name) + ": " + reason);
    }
    // The FIFO is left as it was, not replaced by a regular file.
    EXPECT_EQ(std::filesystem::status(dir.path / "fifo").type(), std::filesystem::file_type::fifo);
}

} // namespace
