// The pre-processing configuration file reader: the grammar, plain, scrambled and mixed words,
// the bounds of words, numbers and counts, and the check against the camera.
#include "lumovo/config_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lumovo::ConfigFile;
using lumovo::parse_config;

// The top bit of this key is clear, so scramble has to set the mark bit itself for every
// character.
constexpr uint8_t kKey = 0x5A;

// Puts data and luts into an otherwise valid file with structure 7 and power 3; End: closes the
// header. data must end in white space, or its last word would run into #LMDATAEND:.
std::string file_with(const std::string& data, const std::string& luts) {
    return "#FILEHEADER:\nType Lumovo Generator tool VersionMajor 1 VersionMinor 2 End:\n"
           "#LMHEADER: LMStructure 7 LMPower 3 #LMHEADEREND:\n#LMDATA:\n" +
           data + "#LMDATAEND:\n" + luts;
}

// Tabs, line breaks and repeated spaces all separate words. The value 300 shows that table values
// are kept wider than a byte.
TEST(LumovoConfigFile, ReadsHeaderItemsAndLuts) {
    const std::string text =
        file_with("LMDataCount 2\nConvolver_3x3_0.Scale 12\n  LED.Red\t-3\n",
                  "#LUTCOUNT: 1\n#LUTDATA: LUTIndex 4 LUTDataCount 3 10 -1 300 #LUTDATAEND:\n");
    ConfigFile f;
    ASSERT_EQ(parse_config(text, std::nullopt, &f), 0);
    EXPECT_EQ(f.structure, 7);
    EXPECT_EQ(f.power, 3);
    ASSERT_EQ(f.items.size(), 2u);
    EXPECT_EQ(f.items[0].path, "Convolver_3x3_0.Scale");
    EXPECT_EQ(f.items[0].value, 12);
    EXPECT_EQ(f.items[1].value, -3);
    ASSERT_EQ(f.luts.size(), 1u);
    EXPECT_EQ(f.luts[0].index, 4);
    EXPECT_EQ(f.luts[0].values, (std::vector<int16_t>{10, -1, 300}));
}

// In the second header, junk and words are skipped as unknown entries, then Type takes a:b as its
// value and the colon in it ends the header.
TEST(LumovoConfigFile, MinimalFileAndHeaderRules) {
    ConfigFile f;
    // Only the header's closing word; a colon in a value word closes the header too.
    for (const char* header : {"#FILEHEADER: x:", "#FILEHEADER: junk words Type a:b"}) {
        const std::string text = std::string(header) +
                                 " #LMHEADER: LMStructure 1 LMPower 0 #LMHEADEREND: #LMDATA: "
                                 "LMDataCount 0 #LMDATAEND: #LUTCOUNT: 0";
        EXPECT_EQ(parse_config(text, std::nullopt, &f), 0) << header;
        EXPECT_TRUE(f.items.empty());
        EXPECT_TRUE(f.luts.empty());
    }
}

TEST(LumovoConfigFile, NumbersReadLikeTheCameraToolsWroteThem) {
    ConfigFile f;
    const std::string text = file_with("LMDataCount 3 A.B 12abc C.D +5 E.F x7 ", "#LUTCOUNT: 0");
    ASSERT_EQ(parse_config(text, std::nullopt, &f), 0);
    EXPECT_EQ(f.items[0].value, 12); // digits up to the first other character
    EXPECT_EQ(f.items[1].value, 5);
    EXPECT_EQ(f.items[2].value, 0); // no leading digits
}

TEST(LumovoConfigFile, ScrambledAndMixedWords) {
    for (const std::string& plain : {std::string("#FILEHEADER:"), std::string("LMStructure"),
                                     std::string("Convolver_5x5_0.Coeff24")})
        EXPECT_EQ(lumovo::unscramble(lumovo::scramble(plain, kKey), kKey), plain);
    // Every scrambled byte has the top bit set, which is how the reader recognises such a word.
    const std::string s = lumovo::scramble("LMDataCount", kKey);
    for (char c : s)
        EXPECT_TRUE(static_cast<unsigned char>(c) & 0x80);
    // Scrambled keys and values mixed with plain words.
    const std::string text =
        file_with(lumovo::scramble("LMDataCount", kKey) + " 1 " +
                      lumovo::scramble("LED.Green", kKey) + " " + lumovo::scramble("9", kKey) + " ",
                  lumovo::scramble("#LUTCOUNT:", kKey) + " 0");
    ConfigFile f;
    ASSERT_EQ(parse_config(text, kKey, &f), 0);
    ASSERT_EQ(f.items.size(), 1u);
    EXPECT_EQ(f.items[0].path, "LED.Green");
    EXPECT_EQ(f.items[0].value, 9);
    // Without the key a scrambled word is refused, naming the setting.
    std::string problem;
    // The same text without a key fails at its first scrambled word, LMDataCount, after the plain
    // header has been read.
    EXPECT_EQ(parse_config(text, std::nullopt, &f, &problem), -798);
    EXPECT_NE(problem.find("scramble_key"), std::string::npos) << problem;
}

// Each text breaks one rule, and all give the same code, so the problem text is checked to be
// filled in as well.
TEST(LumovoConfigFile, RefusesMissingWordsWrongKeysAndOutOfBounds) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"wrong first key", "#HEADER: x:"},
        {"key case differs", file_with("lmdatacount 0 ", "#LUTCOUNT: 0")},
        {"missing LUT end",
         file_with("LMDataCount 0 ", "#LUTCOUNT: 1 #LUTDATA: LUTIndex 0 LUTDataCount 1 5")},
        {"item without its number", file_with("LMDataCount 1 A.B ", "")},
        {"word of 32 characters",
         file_with("LMDataCount 1 " + std::string(32, 'a') + " 1 ", "#LUTCOUNT: 0")},
        {"number past 32 bits", file_with("LMDataCount 1 A.B 2147483648 ", "#LUTCOUNT: 0")},
        {"negative count", file_with("LMDataCount -1 ", "#LUTCOUNT: 0")},
        {"absurd count", file_with("LMDataCount 99999999 ", "#LUTCOUNT: 0")},
        {"LUT count out of bounds", file_with("LMDataCount 0 ", "#LUTCOUNT: 257")},
        {"LUT too long",
         file_with("LMDataCount 0 ", "#LUTCOUNT: 1 #LUTDATA: LUTIndex 0 LUTDataCount 257")},
    };
    // The counts are refused before anything is resized or read, so the table cases need no values
    // after 257 and the absurd count allocates nothing.
    for (const auto& c : cases) {
        ConfigFile f;
        std::string problem;
        EXPECT_EQ(parse_config(c.text, std::nullopt, &f, &problem), -798) << c.what;
        EXPECT_FALSE(problem.empty()) << c.what;
    }
    // The lowest 32-bit number is accepted, although the same digits without the sign are refused
    // above.
    ConfigFile f;
    EXPECT_EQ(
        parse_config(file_with("LMDataCount 1 A.B -2147483648 ", "#LUTCOUNT: 0"), std::nullopt, &f),
        0);
    EXPECT_EQ(f.items[0].value, INT32_MIN);
}

// Equal power passes and one less fails, which pins the comparison at its edge.
TEST(LumovoConfigFile, CheckAgainstTheCamera) {
    ConfigFile f;
    f.structure = 7;
    f.power = 5;
    EXPECT_EQ(lumovo::check_camera(f, 7, 5), 0);
    EXPECT_EQ(lumovo::check_camera(f, 8, 5), -600);
    EXPECT_EQ(lumovo::check_camera(f, 7, 4), -599);
    EXPECT_EQ(lumovo::check_camera(f, 7, 0), 0); // a camera without a power figure never fails
}

TEST(LumovoConfigFile, MissingFileIsAFileError) {
    ConfigFile f;
    // Leaves out the problem argument, so this also covers a failure with nowhere to put the text.
    EXPECT_EQ(lumovo::read_config_file("/nonexistent/lumovo.cfg", std::nullopt, &f), -798);
}

} // namespace
