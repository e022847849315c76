// The escape rule of each text format, byte by byte where the formats differ.
#include "platform/text_escape.h"

#include <gtest/gtest.h>

#include <string>

using platform::escape_text;
using platform::EscapeFormat;

TEST(TextEscape, EachFormatEscapesItsOwnBytesAndKeepsTheRest) {
    struct Case {
        EscapeFormat format;
        std::string text, escaped;
    };
    const Case cases[] = {
        {EscapeFormat::xml, "a<b & \"c\"> 'd'", "a&lt;b &amp; &quot;c&quot;&gt; 'd'"},
        {EscapeFormat::html, "a<b & \"c\"> 'd'", "a&lt;b &amp; &quot;c&quot;&gt; &#39;d&#39;"},
        {EscapeFormat::ini_value, "a<b & \"c\"> 'd'", "a<b & \"c\"> 'd'"},
        // Control bytes: references in XML, as they are in HTML, backslash escapes in INI.
        {EscapeFormat::xml, "t\tn\nr\r\x01", "t&#9;n&#10;r&#13;&#1;"},
        {EscapeFormat::html, "t\tn\nr\r", "t\tn\nr\r"},
        {EscapeFormat::ini_value, "t\tn\nr\r\\", "t\\tn\\nr\\r\\\\"},
        // UTF-8 bytes (above 0x7f) are no control bytes, in any format.
        {EscapeFormat::xml, "Gr\xc3\xbc\xc3\x9f\x65", "Gr\xc3\xbc\xc3\x9f\x65"},
        {EscapeFormat::html, "\xe2\x86\x92", "\xe2\x86\x92"},
        {EscapeFormat::ini_value, "\xc3\xa4 \xc3\xb6", "\xc3\xa4 \xc3\xb6"},
        // INI keeps inner spaces and marks those at either end, also a value of one space.
        {EscapeFormat::ini_value, "  two  ", "\\s two \\s"},
        {EscapeFormat::ini_value, " ", "\\s"},
        {EscapeFormat::xml, " a ", " a "},
        {EscapeFormat::xml, "", ""},
        {EscapeFormat::ini_value, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escape_text(c.text, c.format), c.escaped)
            << "format " << static_cast<int>(c.format) << ", text \"" << c.text << '"';
}

TEST(TextEscape, AnEmbeddedNulIsAControlByteInXmlAndKeptElsewhere) {
    const std::string text("a\0b", 3);
    EXPECT_EQ(escape_text(text, EscapeFormat::xml), "a&#0;b");
    EXPECT_EQ(escape_text(text, EscapeFormat::html), text);
    EXPECT_EQ(escape_text(text, EscapeFormat::ini_value), text);
}
