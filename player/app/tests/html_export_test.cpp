// Saving a device's description as HTML: the names offered, the first XML entry of an archive
// read in memory (and what is refused), and the device's file kept only in a private temporary
// folder.
#include "tavrin_app/html_export.h"

#include "platform/temp_dir.h"
#include "test_data.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

using namespace tavrin;
using tavrin_test::data_path;
using tavrin_test::read_file;
using tavrin_test::write_file;
namespace fs = std::filesystem;

namespace {

// Both strings go into the archive as given, so a case can store a folder ("folder.xml/") or a
// name that climbs out of one ("../camera.xml").
struct Entry {
    std::string name, contents;
};

// A ZIP archive of the entries, as bytes.
std::string make_zip(const std::vector<Entry>& entries) {
    platform::testing::TempDir dir;
    const std::string path = dir / "a.zip";
    zipFile z = zipOpen64(path.c_str(), 0);
    EXPECT_NE(z, nullptr);
    for (const Entry& e : entries) {
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(e.contents.data()),
                               static_cast<uInt>(e.contents.size()));
        zip_fileinfo info{};
        // Raw mode is off (the 0 after level 1), so minizip deflates the data itself and records
        // its sizes and CRC. The negative window bits give a bare deflate stream without a zlib
        // header, as ZIP entries need. The null password leaves the entry unencrypted.
        EXPECT_EQ(zipOpenNewFileInZip3(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       Z_DEFLATED, 1, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr,
                                       crc),
                  ZIP_OK);
        EXPECT_EQ(
            zipWriteInFileInZip(z, e.contents.data(), static_cast<unsigned>(e.contents.size())),
            ZIP_OK);
        zipCloseFileInZip(z);
    }
    // Closing writes the central directory, so the bytes may be read back only after it; before
    // that the file is no complete archive.
    zipClose(z, nullptr);
    return read_file(path);
}

TEST(HtmlExport, NamesOffered) {
    // The results are chained: the xml column is what DeviceXmlName must return and also what
    // ProposedHtmlName is given. In "../../etc/x.xml" each slash becomes an underscore, giving
    // ".._.._etc_x.xml"; the page name is then lowered and its last extension replaced.
    // "desc.xml.zip" loses only ".zip" and becomes "desc.xml.html".
    const struct {
        const char* device;
        const char* xml;
        const char* html;
        bool archive;
    } cases[] = {
        {"", "Default.xml", "default.html", false},
        {"KR7_Camera_v2.XML", "KR7_Camera_v2.XML", "kr7_camera_v2.html", false},
        {"Sim-Camera.ZIP", "Sim-Camera.ZIP", "sim-camera.html", true},
        {"desc.xml.zip", "desc.xml.zip", "desc.xml.html", true},
        {".zip", ".zip", ".zip", false}, // ".zip" at the very start is no archive
        {"../../etc/x.xml", ".._.._etc_x.xml", ".._.._etc_x.html", false},
        {"a\\b\tc\x7f.xml", "a_b_c_.xml", "a_b_c_.html", false},
        {"..", "Default.xml", "default.html", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const std::string xml = DeviceXmlName(c.device);
        EXPECT_EQ(xml, c.xml);
        EXPECT_EQ(ProposedHtmlName(xml), c.html);
        // IsArchiveName is asked about a lower-case name, so "Sim-Camera.ZIP" is tested as
        // "sim-camera.zip". The cast to unsigned char matters because tolower is undefined for
        // negative char values.
        std::string lower = xml;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(IsArchiveName(lower), c.archive);
    }
    // The second argument is the name used when nothing is left of the first. Slashes are replaced
    // rather than cut at, so "/dev/null" keeps all its parts in one plain file name.
    EXPECT_EQ(SafeBaseName("", "file.bin"), "file.bin");
    EXPECT_EQ(SafeBaseName("/dev/null", "x"), "_dev_null");
}

TEST(HtmlExport, ArchiveGivesItsFirstXmlEntry) {
    // The order of the entries is the point: the text file is passed over, "folder.xml/" is a
    // folder despite its ending, and "sub/Camera.XML" matches in upper case and inside a folder.
    // "second.xml" would match too but comes later.
    const std::string archive = make_zip({{"readme.txt", "text"},
                                          {"folder.xml/", ""},
                                          {"sub/Camera.XML", "<first/>"},
                                          {"second.xml", "<second/>"}});
    std::string xml, error;
    ASSERT_TRUE(ReadArchiveXml(archive, "", xml, error)) << error;
    EXPECT_EQ(xml, "<first/>");
    // Unencrypted entries need no password and ignore one.
    ASSERT_TRUE(ReadArchiveXml(archive, "4711", xml, error)) << error;
    EXPECT_EQ(xml, "<first/>");
}

// Archives from an ordinary zip tool with the password 4711: one entry stored, one deflated.
TEST(HtmlExport, EncryptedEntryNeedsThePasswordSetting) {
    for (const char* file : {"encrypted.zip", "encrypted-deflated.zip"}) {
        SCOPED_TRACE(file);
        const std::string archive = read_file(data_path(file));
        std::string xml, error;
        // A password that was not given and one that is wrong must be told apart in the message,
        // since the user has to do something different about each.
        EXPECT_FALSE(ReadArchiveXml(archive, "", xml, error));
        EXPECT_NE(error.find("no password"), std::string::npos) << error;
        EXPECT_FALSE(ReadArchiveXml(archive, "0000", xml, error));
        EXPECT_NE(error.find("password is wrong"), std::string::npos) << error;
        ASSERT_TRUE(ReadArchiveXml(archive, "4711", xml, error)) << error;
        // The two archives hold different texts, so either opening is accepted here.
        EXPECT_TRUE(xml.starts_with("<secret/>") || xml.starts_with("<RegisterDescription>"))
            << xml;
    }
    std::string xml, error;
    // The exact length shows that the deflated entry came out whole; the check of its opening
    // above would also pass for a text cut short.
    ASSERT_TRUE(ReadArchiveXml(read_file(data_path("encrypted-deflated.zip")), "4711", xml, error));
    EXPECT_EQ(xml.size(), 1643u);
}

// A small archive whose directory claims an entry beyond the bound.
std::string too_large() {
    std::string zip = make_zip({{"big.xml", "<x/>"}});
    // This signature starts an entry's record in the central directory, where the uncompressed
    // size is a 32-bit field at offset 24.
    const std::size_t central = zip.find("PK\x01\x02");
    EXPECT_NE(central, std::string::npos);
    const std::uint32_t size = static_cast<std::uint32_t>(kMaxArchiveXmlSize + 1);
    // ZIP stores numbers with the low byte first, so byte i takes bits 8*i and up. Only the claim
    // changes: the entry still holds the four bytes "<x/>", so the refusal has to come from the
    // declared size.
    for (int i = 0; i < 4; ++i)
        zip[central + 24 + i] = static_cast<char>(size >> (8 * i));
    return zip;
}

TEST(HtmlExport, UnsafeArchivesAreRefused) {
    const struct {
        const char* name;
        std::string archive;
    } cases[] = {
        {"parent folder", make_zip({{"../camera.xml", "<x/>"}})},
        {"parent inside", make_zip({{"a/../../camera.xml", "<x/>"}})},
        {"absolute", make_zip({{"/tmp/camera.xml", "<x/>"}})},
        {"drive", make_zip({{"C:camera.xml", "<x/>"}})},
        {"too large", too_large()},
        {"no XML entry", make_zip({{"camera.txt", "<x/>"}})},
        {"empty archive", make_zip({})},
        {"not an archive", "PK\x03\x04 not really"},
        {"nothing", ""},
    };
    // Every case must fail with a message and leave the caller's text alone, which is why xml
    // starts with a marker instead of empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string xml = "unchanged", error;
        EXPECT_FALSE(ReadArchiveXml(c.archive, "", xml, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(xml, "unchanged");
        // The message is checked for this case because a patched archive could also be refused as
        // unreadable, and the size bound would then go untested.
        if (std::string(c.name) == "too large") {
            EXPECT_NE(error.find("too large"), std::string::npos) << error;
        }
    }
    // A damaged entry fails its check instead of giving wrong text.
    std::string damaged = make_zip({{"camera.xml", std::string(4000, 'x') + "<end/>"}});
    // The first match is the name in the entry's local header, which the data follows directly as
    // no extra field was written. The name has 10 characters, so +12 is the third byte of the
    // compressed stream.
    damaged[damaged.find("camera.xml") + 12] ^= 0x55;
    std::string xml, error;
    EXPECT_FALSE(ReadArchiveXml(damaged, "", xml, error));
}

// Where the device's file went, and what it looked like, as the export's save step saw it.
struct SaveProbe {
    std::string path;
    std::string bytes;
    // Plays the part of the device: it notes the path chosen by the export and writes the prepared
    // bytes there.
    void operator()(const std::string& p) {
        path = p;
        write_file(p, bytes);
    }
};

TEST(HtmlExport, DeviceFileStaysInAPrivateFolder) {
    platform::testing::TempDir user;
    const std::string xml = read_file(data_path("features.xml"));
    const struct {
        const char* device_name;
        std::string bytes;
        const char* saved_as;
    } cases[] = {
        {"KR7.xml", xml, "KR7.xml"},
        {"KR7.ZIP", make_zip({{"KR7.xml", xml}}), "KR7.ZIP"},
        {"../../KR7.xml", xml, ".._.._KR7.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device_name);
        SaveProbe probe{"", c.bytes};
        const std::string html = user / "camera.html";
        std::string error;
        // The probe goes in by reference so that the path it notes lands in this object, which is
        // examined below, and not in a copy.
        ASSERT_TRUE(ExportDeviceHtml(c.device_name, std::ref(probe), html, "", error)) << error;
        EXPECT_NE(read_file(html).find("(&lt;1 ms &amp; lossless)"), std::string::npos);
        const fs::path saved(probe.path);
        EXPECT_EQ(saved.filename(), c.saved_as);
        // The path must have exactly one folder between the system's temporary directory and the
        // file, and that folder must be gone once the export returns. For "../../KR7.xml" this
        // also shows that the device's name could not move the file elsewhere.
        EXPECT_NE(saved.parent_path(), user.path);
        EXPECT_EQ(saved.parent_path().parent_path(), fs::temp_directory_path());
        EXPECT_FALSE(fs::exists(saved.parent_path())) << "temporary folder left behind";
        // Nothing but the page beside the user's HTML.
        EXPECT_EQ(std::distance(fs::directory_iterator(user.path), fs::directory_iterator()), 1);
        // Without this the next case could pass on the page of the one before.
        fs::remove(html);
    }
}

TEST(HtmlExport, FailuresWriteNoPage) {
    platform::testing::TempDir user;
    const std::string html = user / "camera.html";
    // The cases fail at different steps: no file to read, a file that does not parse, an archive
    // without an XML entry, and a save step that throws. The exception must come back as false
    // with a message, as it would otherwise end the test.
    const struct {
        const char* name;
        const char* device_name;
        std::function<void(const std::string&)> save;
    } cases[] = {
        {"nothing saved", "cam.xml", [](const std::string&) {}},
        {"unparsable", "cam.xml", [](const std::string& p) { write_file(p, "<Register"); }},
        {"archive without XML", "cam.zip",
         [](const std::string& p) {
             write_file(p, make_zip({{"x.txt", "t"}}));
         }},
        {"save throws", "cam.xml",
         [](const std::string&) { throw std::runtime_error("link lost"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(ExportDeviceHtml(c.device_name, c.save, html, "", error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(fs::exists(html));
    }
}

} // namespace
