// The HTML page of a feature description: golden pages of small descriptions, one per edge case,
// the formula and attribute helpers, and descriptions that are refused without an HTML file.
#include "tavrin_app/genicam_html.h"

#include "platform/temp_dir.h"
#include "test_data.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>
#include <sys/stat.h>
#include <vector>

using namespace tavrin;
using tavrin_test::data_path;
using tavrin_test::read_file;
using tavrin_test::write_file;

namespace {

// Golden pages: features.xml (escaping, enumerations, only "Invisible" hides, limits from
// formulas with values and links, register access, "Root" out of the tables and paths, a tag
// broken over two lines, kinds outside the six), containers.xml (later containers reset entries,
// definitions before and after their category), cycle.xml (categories listing each other, an
// anchor name with blanks and quotes), flat.xml (a description without groups is its own one
// container).
TEST(GenICamHtml, PagesMatchTheirGoldenFiles) {
    platform::testing::TempDir dir;
    for (const char* name : {"features", "containers", "cycle", "flat"}) {
        SCOPED_TRACE(name);
        const std::string html = dir / (std::string(name) + ".html");
        std::string error;
        ASSERT_EQ(WriteGenICamHtml(data_path(std::string(name) + ".xml"), html, &error), 0)
            << error;
        EXPECT_EQ(read_file(html), read_file(data_path(std::string(name) + ".html")));
    }
}

TEST(GenICamHtml, KeyLinesOfThePage) {
    std::string html, error;
    ASSERT_TRUE(GenICamHtmlFromXml(read_file(data_path("features.xml")), html, error)) << error;
    const char* expected[] = {
        "<title>Velzora KR7 &amp; Co</title>\r\n",
        // WidthMax has the value 8: the formula shows it; HeightReg's feature has none: a link.
        "            <br />&nbsp;&nbsp;&nbsp;Max: 8*2\r\n",
        "            <br />&nbsp;&nbsp;&nbsp;Min: <a href=\"#Width\">Width</a>+<a "
        "href=\"#Height\">Height</a>-Widths\r\n",
        "(&lt;1 ms &amp; lossless)",
        "Odd: -2 (0xfffffffe)",
        "NotANumber: abc (0x0)",
        "Mono8: 17301505 (0x1080001): 8 bits",
        // The register's access mode wins over the feature's own.
        "<td><a name=\"Width\"><b>Width</b></a></td>\r\n            <td>Integer</td>\r\n"
        "            <td>RO</td>",
        // "Root" lists only categories: its table is left out, and so it is of every path.
        "<br/><h3><a name=\"ImageFormatControl\">ImageFormatControl</a></h3>",
    };
    for (const char* e : expected)
        EXPECT_NE(html.find(e), std::string::npos) << e;
    for (const char* absent : {"Secret", "NotListed", "<a name=\"Root\">", "&rarr;"})
        EXPECT_EQ(html.find(absent), std::string::npos) << absent;
    EXPECT_NE(html.find("<b>Hidden</b>"), std::string::npos); // "invisible" is not "Invisible"
}

TEST(GenICamHtml, RefusedDescriptionsWriteNoPage) {
    platform::testing::TempDir dir;
    std::string deep;
    for (int i = 0; i <= kMaxXmlDepth; ++i)
        deep += "<a>";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not XML", "<RegisterDescription><Group></RegisterDescription"},
        {"no description", "<?xml version=\"1.0\"?><registerdescription/>"},
        {"empty file", ""},
        {"nested too deeply", "<RegisterDescription>" + deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "in.xml", c.text);
        std::string error;
        EXPECT_NE(WriteGenICamHtml(dir / "in.xml", dir / "out.html", &error), 0);
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(std::filesystem::exists(dir / "out.html"));
    }
    // What is no readable file is refused at once with its name and why; a FIFO stays one.
    std::filesystem::create_directory(dir.path / "folder.xml");
    ASSERT_EQ(::mkfifo((dir.path / "fifo.xml").c_str(), 0600), 0);
    const std::pair<const char*, std::string> unreadable[] = {
        {"missing.xml", std::strerror(ENOENT)},
        {"folder.xml", std::strerror(EISDIR)},
        {"fifo.xml", "not a regular file"}};
    std::string error;
    for (const auto& [name, reason] : unreadable) {
        EXPECT_NE(WriteGenICamHtml(dir / name, dir / "out.html", &error), 0);
        EXPECT_EQ(error, "The XML file " + dir / name + " could not be read: " + reason + ".");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.html"));
    EXPECT_EQ(std::filesystem::status(dir.path / "fifo.xml").type(),
              std::filesystem::file_type::fifo);
    // An HTML file that cannot be made leaves the error, not a page.
    write_file(dir / "ok.xml", "<RegisterDescription/>");
    EXPECT_NE(WriteGenICamHtml(dir / "ok.xml", dir / "no/such/folder/out.html", &error), 0);
    EXPECT_EQ(WriteGenICamHtml(dir / "ok.xml", dir / "out.html", &error), 0);
}

TEST(GenICamHtml, NestingUpToTheBoundParses) {
    std::string xml = "<RegisterDescription>";
    for (int i = 1; i < kMaxXmlDepth; ++i)
        xml += "<a x=\"/>\"><!-- <b> --><![CDATA[<c>]]>";
    for (int i = 1; i < kMaxXmlDepth; ++i)
        xml += "</a>";
    xml += "</RegisterDescription>";
    std::string html, error;
    EXPECT_TRUE(GenICamHtmlFromXml(xml, html, error)) << error;
}

class Group {
public:
    explicit Group(const std::string& xml) : buffer_(xml.begin(), xml.end()) {
        buffer_.push_back('\0');
        doc_.parse<0>(buffer_.data());
    }
    const XmlElement* group() const { return doc_.first_node("Group"); }

private:
    std::vector<char> buffer_;
    rapidxml::xml_document<char> doc_;
};

TEST(GenICamHtml, SwissKnifeFormulas) {
    const Group g(R"(<Group>
        <SwissKnife Name="K"><Formula>not taken</Formula></SwissKnife>
        <IntSwissKnife Name="K">
          <pVariable Name="VAR">WidthMax</pVariable>
          <pVariable Name="A">AReg</pVariable>
          <pVariable Name="A">Later</pVariable>
          <Formula>VAR*2+VARx+xVAR+(A)+A_1+A</Formula>
        </IntSwissKnife>
        <IntSwissKnife Name="Self"><pVariable Name="W">W</pVariable><Formula>W+W</Formula></IntSwissKnife>
        <IntSwissKnife Name="Chain">
          <pVariable Name="A">B</pVariable><pVariable Name="B">C</pVariable>
          <Formula>A+B</Formula>
        </IntSwissKnife>
        <SwissKnife Name="Float"><pVariable Name="X">Gain</pVariable><Formula>X/2</Formula></SwissKnife>
        <IntSwissKnife Name="NoFormula"><pVariable Name="X">Y</pVariable></IntSwissKnife>
        <IntSwissKnife Name="Unnamed"><pVariable>Y</pVariable><Formula>1+Y</Formula></IntSwissKnife>
      </Group>)");
    const struct {
        const char* node;
        const char* formula;
    } cases[] = {
        {"K", "WidthMax*2+VARx+xVAR+(Later)+A_1+Later"},
        {"Self", "W+W"},
        // Variables go in the order of their names, each over the formula as it then is.
        {"Chain", "C+C"},
        {"Float", "Gain/2"},
        {"NoFormula", ""},
        {"Unnamed", "1+Y"},
        {"Unknown", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveSwissKnifeFormula(c.node, g.group()), c.formula) << c.node;
}

TEST(GenICamHtml, AttributesAndIndent) {
    const Group g(R"(<Group Name="G" Comment="a &amp; b"/>)");
    EXPECT_EQ(GetAttribute(g.group(), "Name"), "G");
    EXPECT_EQ(GetAttribute(g.group(), "Comment"), "a & b");
    EXPECT_EQ(GetAttribute(g.group(), "name"), "");
    EXPECT_EQ(GetAttribute(g.group(), "Missing"), "");
    EXPECT_EQ(GetAttribute(nullptr, "Name"), "");
    EXPECT_EQ(Indent("<tr>", 0), "<tr>");
    EXPECT_EQ(Indent("<tr>", 2), "      <tr>");
}

} // namespace
