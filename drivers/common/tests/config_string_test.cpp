// The configuration text: values by key, integer conversions and their errors, and the walk
// over every token.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "acquire/error.h"
#include "drivers/config_string.h"

using orv3d::driver::ConfigString;

namespace {

// Joins code and text so that one comparison checks both. A call that does not throw yields "no
// failure", which matches no expected error; exceptions of other types pass through and fail the
// test.
std::string FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const orv3d::Error& e) {
        return std::to_string(e.code()) + " " + e.what();
    }
    return "no failure";
}

// Each c is the start of a token, as keyAt and valueAt expect, and next moves it past the
// following bar.
std::vector<std::pair<std::string, std::string>> Walk(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> tokens;
    for (size_t c = 0; c < text.size(); c = ConfigString::next(text, c))
        tokens.emplace_back(ConfigString::keyAt(text, c), ConfigString::valueAt(text, c));
    return tokens;
}

} // namespace

TEST(ConfigString, Get) {
    const std::string text = "serveridx=0|device=1|width=2048|configfile=C:\\cams\\line.ccf";
    EXPECT_EQ(ConfigString::get(text, "configfile"), "C:\\cams\\line.ccf");
    EXPECT_EQ(ConfigString::get(text, "serveridx"), "0");
    EXPECT_EQ(ConfigString::getInt(text, "width"), 2048);
    // The pattern also occurs inside "crop_width=8", but the hit at position 0 comes first.
    EXPECT_EQ(ConfigString::get("width=640|crop_width=8", "width"), "640");
    // With a duplicate key the first value wins, whereas the walk below reports both.
    EXPECT_EQ(ConfigString::get("configfile=a.cam|configfile=b.cam", "configfile"), "a.cam");
    // Blanks around a value are part of it.
    EXPECT_EQ(ConfigString::get("name= a b |x=1", "name"), " a b ");
    EXPECT_EQ(ConfigString::get("empty=|x=1", "empty"), "");
    // Only the first occurrence of the pattern is looked at.
    EXPECT_EQ(FailureOf([] { ConfigString::get("crop_width=8|width=640", "width"); }),
              "-50 Key not found: width");
    // The first hit is at position 1, after an 'x', so the later "width=3" is never reached.
    EXPECT_EQ(FailureOf([] { ConfigString::get("xwidth=5|width=3", "width"); }),
              "-50 Key not found: width");
    EXPECT_EQ(FailureOf([] { ConfigString::get("Width=5", "width"); }), "-50 Key not found: width");
}

TEST(ConfigString, IntegerConversions) {
    EXPECT_EQ(ConfigString::getInt("n=  42abc", "n"), 42);
    EXPECT_EQ(ConfigString::getInt("n=-7|m=1", "n"), -7);
    EXPECT_EQ(ConfigString::getInt("n=12px", "n"), 12);
    // Each text starts with "n=", so text + 2 is the raw value that the message must quote. The
    // eleven-digit number is an error, not clamped to the int32 limit.
    for (const char* text : {"n=abc", "n=", "n=99999999999", "n=-"})
        EXPECT_EQ(FailureOf([&] { ConfigString::getInt(text, "n"); }),
                  std::string("-50 Cannot convert to int: ") + (text + 2))
            << text;
    EXPECT_EQ(ConfigString::intAt("w=17|h=3", 0), 17);
    // A token without '=' has an empty value, so nothing follows the colon and blank in the
    // message.
    EXPECT_EQ(FailureOf([] { ConfigString::intAt("ntaps|x=1", 0); }),
              "-50 Cannot convert to int: ");

    EXPECT_EQ(ConfigString::toIntStrict("-7"), -7);
    EXPECT_EQ(ConfigString::toIntStrict("+3"), 3);
    EXPECT_EQ(ConfigString::toIntStrict("2147483647"), 2147483647);
    // 2147483648 is one above the int32 maximum, and "0x10" fails because only decimal is read.
    // The tab passes the explicit check for blanks and is refused by the conversion itself.
    for (const char* bad : {" 3", "3 ", "", "3x", "+", "2147483648", "0x10", "\t3"})
        EXPECT_FALSE(ConfigString::toIntStrict(bad).has_value()) << "'" << bad << "'";
}

TEST(ConfigString, WalkingTheTokens) {
    using Tokens = std::vector<std::pair<std::string, std::string>>;
    // A closing bar adds no token, while a leading one gives a token with empty key and value.
    EXPECT_EQ(Walk("width=640|"), (Tokens{{"width", "640"}}));
    EXPECT_EQ(Walk("|width=640"), (Tokens{{"", ""}, {"width", "640"}}));
    // Only the first '=' separates key from value; later ones stay in the value.
    EXPECT_EQ(Walk("ntaps|a=b=c"), (Tokens{{"ntaps", ""}, {"a", "b=c"}}));
    EXPECT_EQ(Walk("configfile=a.cam|configfile=b.cam"),
              (Tokens{{"configfile", "a.cam"}, {"configfile", "b.cam"}}));
    EXPECT_TRUE(Walk("").empty());
}
