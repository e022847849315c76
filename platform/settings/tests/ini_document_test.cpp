// INI documents: both line ends, values that read back as written, order and removal, refused
// and skipped lines; and the locale-free number texts.
#include "platform/ini_document.h"
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::IniDocument;
using platform::IniParseError;

// The two texts differ in line ends, in the comment sign and in the final newline, which the first
// one lacks, so its last value ends with the text itself.
TEST(IniDocument, ReadsCrLfAndLfAlikeWithoutFinalNewline) {
    const IniDocument a = IniDocument::parse("top=1\r\n[Grab]\r\nTimeout = 2000\r\n; note\r\nN=3");
    const IniDocument b = IniDocument::parse("top=1\n[Grab]\nTimeout = 2000\n# note\nN=3\n");
    for (const IniDocument* d : {&a, &b}) {
        EXPECT_EQ(d->get("", "top"), "1");
        // The file has spaces on both sides of the equals sign; neither the key nor the value
        // keeps them.
        EXPECT_EQ(d->get("Grab", "Timeout"), "2000");
        EXPECT_EQ(d->get("Grab", "N"), "3");
        EXPECT_EQ(d->get("Grab", "missing"), std::nullopt);
    }
    // Equal output shows that neither the line ends read nor the differing comment signs are
    // carried into what is written.
    EXPECT_EQ(a.serialize(), b.serialize());
}

TEST(IniDocument, EveryValueReadsBackAsWritten) {
    IniDocument doc;
    // Each value would be harmed by a plain write: spaces at the ends are open to trimming, a raw
    // line end would split the entry, and a backslash could be taken for an escape. An equals
    // sign, a bracket or a semicolon after the key must stay part of the value.
    const std::string values[] = {"",           " lead",     "trail ",   "a=b=c", "back\\slash",
                                  "two\nlines", "tab\there", "cr\rhere", "  ",    "[not a group]",
                                  ";x"};
    int i = 0;
    for (const std::string& v : values)
        doc.set("G", "k" + std::to_string(i++), v);
    // With either line end the file's own breaks must stay apart from the \n and \r inside values.
    for (const char* nl : {"\n", "\r\n"}) {
        const IniDocument back = IniDocument::parse(doc.serialize(nl));
        // Counting starts again so that k0, k1 and so on meet the values they were set from.
        i = 0;
        for (const std::string& v : values)
            EXPECT_EQ(back.get("G", "k" + std::to_string(i++)), v) << v;
    }
}

TEST(IniDocument, KeepsOrderAndRemoves) {
    IniDocument doc;
    doc.set("B", "x", "1");
    doc.set("A", "y", "2");
    doc.set("B", "z", "3");
    // The entry outside any group is set last on purpose: it must still be written first, because
    // after a group header it would read back as part of that group.
    doc.set("", "root", "0");
    // Groups stand in the order they were first set, so B comes before A and the later z joins the
    // B already there. The unnamed group is not listed.
    EXPECT_EQ(doc.groups(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(doc.keys("B"), (std::vector<std::string>{"x", "z"}));
    EXPECT_EQ(doc.serialize(), "root=0\n\n[B]\nx=1\nz=3\n\n[A]\ny=2\n");
    EXPECT_TRUE(doc.remove("B", "x"));
    // A second removal finds nothing and says so; SettingsStore::remove relies on this answer to
    // skip saving an unchanged file.
    EXPECT_FALSE(doc.remove("B", "x"));
    EXPECT_TRUE(doc.remove_group("A"));
    EXPECT_EQ(doc.groups(), (std::vector<std::string>{"B"}));
}

TEST(IniDocument, RefusesWhatDoesNotParse) {
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"[open", 1}, {"ok=1\nno equals sign", 2}, {"=value", 1}, {"k=bad\\q", 1}, {"k=end\\", 1}};
    for (const Case& c : cases) {
        try {
            IniDocument::parse(c.text);
            ADD_FAILURE() << "parsed: " << c.text;
        } catch (const IniParseError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text;
        }
    }
}

// The strict parse throws at a bad line; this overload collects an error for each one and goes on.
TEST(IniDocument, LenientParseKeepsTheGoodLinesAndNamesTheOthers) {
    std::vector<IniParseError> skipped;
    IniDocument doc =
        IniDocument::parse("[G]\na=1\n\x01\x02 garbage\nb=bad\\q\n[open\nc=3\r\n=x\nd=4", skipped);
    ASSERT_EQ(skipped.size(), 4u);
    const int lines[] = {3, 4, 5, 7};
    for (size_t i = 0; i < skipped.size(); ++i)
        EXPECT_EQ(skipped[i].line(), lines[i]) << skipped[i].what();
    EXPECT_EQ(doc.get("G", "a"), "1");
    EXPECT_EQ(doc.get("G", "b"), std::nullopt);
    EXPECT_EQ(doc.get("G", "c"), "3");
    EXPECT_EQ(doc.line("G", "a"), 2);
    // Skipped lines are counted too: d is the fourth good entry line of nothing but the eighth
    // line of the text.
    EXPECT_EQ(doc.line("G", "d"), 8);
    EXPECT_EQ(doc.line("G", "missing"), std::nullopt);
    doc.set("G", "a", "2"); // a value set in memory comes from no line
    EXPECT_EQ(doc.line("G", "a"), std::nullopt);
    // The skipped lines are not kept, so writing this document back drops them from the file.
    EXPECT_EQ(doc.serialize(), "[G]\na=2\nc=3\nd=4\n");
}

TEST(Numbers, StrictLocaleIndependentParsing) {
    EXPECT_EQ(platform::parse_integer("-42"), -42);
    EXPECT_EQ(platform::parse_integer("+7"), 7);
    // Base 0 takes the base from the prefix, as strtol does.
    EXPECT_EQ(platform::parse_integer("0x1F", 0), 31);
    EXPECT_EQ(platform::parse_integer("-9223372036854775808"), INT64_MIN);
    // One above the largest int64_t is refused, not clamped to the limit.
    EXPECT_EQ(platform::parse_integer("9223372036854775808"), std::nullopt);
    // The whole text must be one number: no spaces, no second sign, no bare prefix and nothing
    // after the digits.
    for (const char* bad : {"", " 1", "1 ", "1.5", "--1", "+-1", "0x", "12a"})
        EXPECT_EQ(platform::parse_integer(bad, 0), std::nullopt) << bad;
    EXPECT_EQ(platform::parse_unsigned("18446744073709551615"), UINT64_MAX);
    // strtoull would accept this and wrap it round to the largest value.
    EXPECT_EQ(platform::parse_unsigned("-1"), std::nullopt);
    EXPECT_EQ(platform::parse_double("1.5e3"), 1500.0);
    EXPECT_EQ(platform::parse_double("1,5"), std::nullopt);
    EXPECT_EQ(platform::parse_double("abc"), std::nullopt);
}

TEST(Numbers, FormattedValuesReadBackExactly) {
    const double doubles[] = {0.1, -2.5, 1e-300, 3.4028234663852886e38,
                              std::numeric_limits<double>::max()};
    // The comparison is exact on purpose: the text must carry enough digits to give back the same
    // double.
    for (double d : doubles)
        EXPECT_EQ(platform::parse_double(platform::format_double(d)), d);
    // A float gets the digits a float needs; the same value as a double needs the longer
    // 3.4028234663852886e38 above.
    EXPECT_EQ(platform::format_float(3.4028235e38f), "3.4028235e+38");
    EXPECT_EQ(platform::format_double(0.5), "0.5");
}

// The texts printf writes in the C locale, rounding and the special values included.
TEST(Numbers, FixedAndGeneralTextsAreTheCLocalesPrintf) {
    const struct {
        double value;
        // Decimals after the point for the fixed text, but significant digits for the general one:
        // 2.675 with 2 gives "2.67" and "2.7". A tie goes to the even digit, so 2.5 with 0 gives
        // "2".
        int digits;
        const char* fixed;   // "%.*f"
        const char* general; // "%.*g"
    } cases[] = {
        {12.5, 6, "12.500000", "12.5"},
        {0.25, 3, "0.250", "0.25"},
        {2.675, 2, "2.67", "2.7"}, // the double just below 2.675
        {-0.04, 1, "-0.0", "-0.04"},
        {2.5, 0, "2", "2"},
        {1e20, 2, "100000000000000000000.00", "1e+20"},
        {123456789.0, 6, "123456789.000000", "1.23457e+08"},
        {-5.623e-05, 6, "-0.000056", "-5.623e-05"},
        {1e-5, 6, "0.000010", "1e-05"},
        {std::numeric_limits<double>::infinity(), 3, "inf", "inf"},
        {-std::numeric_limits<double>::infinity(), 3, "-inf", "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 3, "nan", "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::format_fixed(c.value, c.digits), c.fixed) << c.value;
        EXPECT_EQ(platform::format_general(c.value, c.digits), c.general) << c.value;
    }
    // The default precision is printf's; a text longer than any small buffer comes whole.
    EXPECT_EQ(platform::format_general(2.0 / 3), "0.666667");
    // The largest double has 309 digits before the point; the point and two decimals make 312.
    EXPECT_EQ(platform::format_fixed(std::numeric_limits<double>::max(), 2).size(), 312u);
}
