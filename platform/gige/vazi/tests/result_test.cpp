// Results with their codes and texts, the ordered code list, string lists, log lines in every
// sink, and the binary dump format.
#include "vazi/result.h"

#include <gtest/gtest.h>

namespace {

// The numbers are written out beside the names, so renumbering a code fails here even if its name
// stays. The last row covers a code outside the table: 4242 still yields a name, "UNKNOWN", and a
// description that is not empty.
TEST(VaziResult, CodesCarryTheTablesNamesAndDescriptions) {
    struct Case {
        std::uint32_t code;
        const char* name;
    };
    const Case cases[] = {{0, "OK"},
                          {23, "NOT_CONNECTED"},
                          {30, "TIMEOUT"},
                          {2816, "INCOMPLETE_BUFFER"},
                          {2818, "DATA_LOST"},
                          {PvResult::Code::NOT_SUPPORTED, "NOT_SUPPORTED"},
                          {1, "NOTHING_DONE"},
                          {12, "BUFFER_TOO_SMALL"},
                          {25, "NOT_FOUND"},
                          {26, "WRONG_TYPE"},
                          {2309, "DEVICE_CONNECTION_FAILED"},
                          {16385, "NO_DEVICE_INFORMATION"},
                          {4242, "UNKNOWN"}};
    for (const auto& c : cases) {
        PvResult r(c.code);
        EXPECT_EQ(r.GetCodeString(), c.name) << c.code;
        EXPECT_EQ(r.IsOK(), c.code == 0);
        EXPECT_FALSE(r.GetDescription().IsEmpty());
    }
    // A text passed with the code replaces the table's sentence for that one result; the code
    // itself is unaffected.
    EXPECT_EQ(PvResult(30).GetDescription(), "The operation did not finish in time");
    EXPECT_EQ(PvResult(30, "no frame").GetDescription(), "no frame");
    EXPECT_TRUE(PvResult(30) == PvResult::Code::TIMEOUT);
}

TEST(VaziResult, TheCodeListIsOrderedAndHoldsTheLostDataCode) {
    const auto codes = vazi::result_codes();
    ASSERT_FALSE(codes.empty());
    // Neighbours are compared with strict less-than, so a code listed twice fails just as one out
    // of order does.
    for (size_t i = 1; i < codes.size(); ++i)
        EXPECT_LT(codes[i - 1].code, codes[i].code);
    bool lost = false;
    for (const auto& c : codes)
        lost = lost || (c.code == 2818 && std::string(c.name) == "DATA_LOST");
    EXPECT_TRUE(lost);
}

TEST(VaziString, ListsKeepTheirItems) {
    PvStringList list;
    list.Add("a");
    list.Add(std::string("b"));
    EXPECT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(*list.GetItem(1), "b");
    // An index one past the last item gives a null pointer, so callers can test the result before
    // they dereference it.
    EXPECT_EQ(list.GetItem(2), nullptr);
    EXPECT_EQ(PvString(nullptr), "");
}

} // namespace

#include "vazi/binary_format.h"
#include "vazi/logger.h"

namespace {

struct Lines : PvLogSink {
    std::vector<std::string> lines;
    void Log(PvLogLevel level, const PvString& where, const PvString& name,
             const PvString& message) override {
        lines.push_back("[" + PvLogger::GetLevelName(level).str() + "|" + name.str() + "] " +
                        message.str() + " @" + where.str());
    }
};

// Sinks are registered through static calls, not on the logger object. Both sinks here are locals,
// so each must be unregistered before the test ends, or its address would stay registered after
// its lifetime.
TEST(VaziLogger, LinesReachEverySinkWithLevelNameAndPlace) {
    PvLogger logger("Tavrin");
    logger.LogInfo("a.cpp", 7, "A::f", "nobody listens"); // no sink: nothing happens
    Lines first, second;
    ASSERT_TRUE(PvLogger::RegisterSink(&first).IsOK());
    ASSERT_TRUE(PvLogger::RegisterSink(&second).IsOK());
    logger.LogWarning("a.cpp", 12, "A::g", "careful");
    // Removed between the two messages, so this sink ends with one line while the first has two.
    ASSERT_TRUE(PvLogger::UnregisterSink(&second).IsOK());
    logger.LogError("b.cpp", 3, "B::h", "broken");
    PvLogger::UnregisterSink(&first);
    EXPECT_EQ(first.lines, (std::vector<std::string>{"[Warning|Tavrin] careful @a.cpp(12) A::g",
                                                     "[Error|Tavrin] broken @b.cpp(3) B::h"}));
    EXPECT_EQ(second.lines.size(), 1u);
    EXPECT_EQ(PvLogger::UnregisterSink(&first).GetCode(), PvResult::Code::NOT_FOUND);
}

TEST(VaziBinaryFormat, SixteenBytesALineWithOffsetsAndCharacters) {
    std::vector<std::uint8_t> bytes;
    // Eighteen bytes, 0x41 to 0x52 ('A' to 'R'), fill one line of sixteen and leave two for a
    // second line.
    for (int i = 0; i < 18; ++i)
        bytes.push_back(static_cast<std::uint8_t>(0x41 + i));
    // A zero has no printable character, so the text column must show a dot where 'B' would stand.
    bytes[1] = 0x00;
    const std::string dump = PvBinaryFormat::Format(bytes.data(), bytes.size(), "    ").str();
    // The indent opens both lines, the break stands between them and not after the last, and the
    // short line is padded so that its characters start in the same column.
    EXPECT_EQ(dump,
              "    0000: 41 00 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  A.CDEFGHIJKLMNOP\r\n"
              "    0010: 51 52                                            QR");
    EXPECT_EQ(PvBinaryFormat::Format(bytes.data(), 0).str(), "");
}

} // namespace
