// Configuration files: device, stream and text entries round trip, values that cannot be
// restored listed, unparsable files refused, and property lists by name and index.
#include "fixture.h"
#include "platform/temp_dir.h"
#include "vazi/configuration.h"
#include "vazi/stream.h"

#include <fstream>
#include <sstream>

using namespace vazi_test;

namespace {

using Configuration = FakeCameraTest;

// Stores known values, overwrites each of them with something else, then restores. Without the
// overwriting, a restore that did nothing would pass.
TEST_F(Configuration, DeviceStreamAndTextEntriesRoundTrip) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    PvResult r;
    // The stream comes from CreateAndOpen and is released through PvStream::Free, so that function
    // is the deleter.
    std::unique_ptr<PvStream, void (*)(PvStream*)> stream(
        PvStream::CreateAndOpen(PvString("127.0.0.1"), &r), PvStream::Free);
    ASSERT_TRUE(stream);
    PvGenParameterArray* p = d->GetParameters();
    // TestIncrement moves in steps of 4, so the values used here, 44 and 8, are both on its grid.
    p->SetIntegerValue("TestIncrement", 44);
    p->SetFloatValue("TestFloat", -2.25);
    p->SetEnumValue("PixelFormat", PvString("Mono16"));
    // Contains characters that XML has to escape, so the round trip also covers escaping when
    // writing and unescaping when reading.
    p->SetStringValue("TestStringReg", "a<b&\"c\"");
    // A setting of the link and not a feature of the camera; it travels in the same device entry.
    d->GetCommunicationParameters()->SetIntegerValue("AnswerTimeout", 1500);
    stream->GetParameters()->SetIntegerValue("RequestTimeout", 321);

    platform::testing::TempDir dir;
    const std::string path = dir / "camera.pvcfg";
    PvConfigurationWriter writer;
    ASSERT_TRUE(writer.Store(d.get(), "DeviceConfiguration").IsOK());
    ASSERT_TRUE(writer.Store(stream.get(), "StreamConfiguration").IsOK());
    ASSERT_TRUE(writer.Store(PvString("free text"), "Note").IsOK());
    ASSERT_TRUE(writer.Save(path).IsOK());

    // The device entry carries its MAC address on a line of its own, after a tab.
    const std::string text = read_file(path);
    EXPECT_NE(text.find(std::string("\n\t<mac>") + kMacText + "</mac>\n"), std::string::npos);

    // From here on each stored value differs from the live one, on the device, its link settings
    // and the stream.
    p->SetIntegerValue("TestIncrement", 8);
    p->SetFloatValue("TestFloat", 1);
    p->SetEnumValue("PixelFormat", PvString("Mono8"));
    p->SetStringValue("TestStringReg", "x");
    d->GetCommunicationParameters()->SetIntegerValue("AnswerTimeout", 900);
    stream->GetParameters()->SetIntegerValue("RequestTimeout", 1);

    PvConfigurationReader reader;
    ASSERT_TRUE(reader.Load(path).IsOK());
    // Entries are counted by kind: the file holds three in all, one of each.
    EXPECT_EQ(reader.GetDeviceCount(), 1u);
    EXPECT_EQ(reader.GetStreamCount(), 1u);
    EXPECT_EQ(reader.GetStringCount(), 1u);
    PvString identity;
    ASSERT_TRUE(reader.GetDeviceIdentity("DeviceConfiguration", identity).IsOK());
    EXPECT_EQ(identity, kMacText);
    // The index counts device entries only. The stream entry is fetched by name instead, so both
    // ways of lookup are used.
    ASSERT_TRUE(reader.Restore(0u, d.get()).IsOK());
    ASSERT_TRUE(reader.Restore(PvString("StreamConfiguration"), stream.get()).IsOK());

    std::int64_t v = 0;
    double f = 0;
    PvString s;
    p->GetIntegerValue("TestIncrement", v);
    EXPECT_EQ(v, 44);
    p->GetFloatValue("TestFloat", f);
    EXPECT_EQ(f, -2.25);
    p->GetEnumValue("PixelFormat", s);
    EXPECT_EQ(s, "Mono16");
    p->GetStringValue("TestStringReg", s);
    EXPECT_EQ(s, "a<b&\"c\"");
    d->GetCommunicationParameters()->GetIntegerValue("AnswerTimeout", v);
    EXPECT_EQ(v, 1500);
    stream->GetParameters()->GetIntegerValue("RequestTimeout", v);
    EXPECT_EQ(v, 321);
    ASSERT_TRUE(reader.Restore(PvString("Note"), s).IsOK());
    EXPECT_EQ(s, "free text");

    EXPECT_EQ(reader.Restore(PvString("Nobody"), d.get()).GetCode(), PvResult::Code::NOT_FOUND);
    // Index 1 is one past the only device entry; the stream and text entries do not extend the
    // range.
    EXPECT_EQ(reader.Restore(1u, d.get()).GetCode(), PvResult::Code::NOT_FOUND);
}

// A restore goes on past entries it cannot apply, collects a message for each and answers an error
// at the end, so the device may have been changed although the call failed.
TEST_F(Configuration, ValuesThatCannotBeRestoredAreListed) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    // Written by hand, without a MAC address, for a device that is already connected. One good
    // value comes first, then an unknown name, then text where a number belongs.
    const std::string file = "<configuration version=\"1\">\n"
                             "<device name=\"D\">\n"
                             "\t<parameter name=\"TestIncrement\">24</parameter>\n"
                             "\t<parameter name=\"NoSuchFeature\">1</parameter>\n"
                             "\t<parameter name=\"TestFloat\">not a number</parameter>\n"
                             "</device>\n"
                             "</configuration>\n";
    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(file).IsOK());
    PvStringList errors;
    // The prefix goes in front of each message, so a caller reading several entries can tell whose
    // errors they are.
    reader.SetErrorList(&errors, "camera: ");
    const PvResult r = reader.Restore(PvString("D"), d.get());
    EXPECT_EQ(r.GetCode(), PvResult::Code::GENERIC_ERROR);
    ASSERT_EQ(errors.GetSize(), 2u);
    // rfind with position 0 matches only at the start of the string. Prefix and parameter name are
    // fixed this way, while the reason behind them stays free to change. The messages keep the
    // order of the file.
    EXPECT_EQ(errors.GetItem(0)->str().rfind("camera: NoSuchFeature: ", 0), 0u);
    EXPECT_EQ(errors.GetItem(1)->str().rfind("camera: TestFloat: ", 0), 0u);
    std::int64_t v = 0;
    d->GetParameters()->GetIntegerValue("TestIncrement", v);
    EXPECT_EQ(v, 24); // what could be restored was
}

// Text that is not well formed, has the wrong root element or holds an entry without a name gives
// INVALID_DATA; a path that cannot be opened gives a code of its own.
TEST(VaziConfigurationFile, RefusesWhatDoesNotParseAndKeepsTheOldFile) {
    PvConfigurationReader reader;
    EXPECT_EQ(reader.LoadFromString("<configuration><device>").GetCode(),
              PvResult::Code::INVALID_DATA);
    EXPECT_EQ(reader.LoadFromString("<other/>").GetCode(), PvResult::Code::INVALID_DATA);
    EXPECT_EQ(reader.LoadFromString("<configuration><device/></configuration>").GetCode(),
              PvResult::Code::INVALID_DATA); // an entry without a name
    EXPECT_EQ(reader.Load("/nonexistent/file.pvcfg").GetCode(), PvResult::Code::CANNOT_OPEN_FILE);

    platform::testing::TempDir dir;
    // A project file that does not parse is named with what is wrong with it.
    const std::string broken = dir / "broken.pvcfg";
    // The temporary stream closes at once, so the broken text is complete on disk when it is
    // loaded.
    std::ofstream(broken) << "<configuration><device>";
    const PvResult refused = reader.Load(broken);
    EXPECT_EQ(refused.GetCode(), PvResult::Code::INVALID_DATA);
    EXPECT_EQ(refused.GetDescription().str(),
              broken + ": the configuration is not well-formed XML");
    const std::string path = dir / "kept.pvcfg";
    PvConfigurationWriter first;
    first.Store(PvString("one"), "T");
    ASSERT_TRUE(first.Save(path).IsOK());
    PvConfigurationWriter second;
    second.Store(PvString("two"), "T");
    // The parent folder does not exist and Save does not create it.
    EXPECT_EQ(second.Save(dir / "missing/folder.pvcfg").GetCode(),
              PvResult::Code::CANNOT_OPEN_FILE);
    ASSERT_TRUE(reader.Load(path).IsOK());
    PvString t;
    reader.Restore(0u, t);
    EXPECT_EQ(t, "one");
    // Entries without names get numbered ones; a name stored twice keeps the last value.
    PvConfigurationWriter third;
    // a and b receive numbered names, and c is stored under Text0, which is one of them. Three
    // stores therefore leave two entries, and Text0 reads back as c.
    third.Store(PvString("a"));
    third.Store(PvString("b"));
    third.Store(PvString("c"), "Text0");
    PvString out;
    third.SaveToString(out);
    // The reader still held the entry of kept.pvcfg. The count of two below shows that a load
    // replaces what was there and does not add to it.
    ASSERT_TRUE(reader.LoadFromString(out).IsOK());
    EXPECT_EQ(reader.GetStringCount(), 2u);
    reader.Restore(PvString("Text0"), t);
    EXPECT_EQ(t, "c");
}

} // namespace

namespace {

TEST(VaziConfigurationFile, PropertyListsRoundTripByNameAndIndex) {
    PvPropertyList display, filters;
    display.Add({"TargetFPS", "30"});
    display.Add({"Title", "a <b> & \"c\""});
    // Adding a name that is already there overwrites its value, so the list keeps two properties
    // and TargetFPS reads 60.
    display.Add({"TargetFPS", "60"}); // replaces
    filters.Add({"dark", "3"});
    PvConfigurationWriter writer;
    ASSERT_TRUE(writer.Store(&display, "display").IsOK());
    ASSERT_TRUE(writer.Store(&filters).IsOK()); // default name
    writer.Store(PvString("text"), "note");
    // The cast picks the property list overload, since a bare null pointer would not say which
    // kind is meant. Null is refused as a parameter error.
    EXPECT_EQ(writer.Store(static_cast<const PvPropertyList*>(nullptr)).GetCode(),
              PvResult::Code::INVALID_PARAMETER);
    PvString text;
    ASSERT_TRUE(writer.SaveToString(text).IsOK());

    PvConfigurationReader reader;
    ASSERT_TRUE(reader.LoadFromString(text).IsOK());
    // The text entry is not among the property lists: two lists and one string.
    EXPECT_EQ(reader.GetPropertyListCount(), 2u);
    EXPECT_EQ(reader.GetStringCount(), 1u);
    PvPropertyList back;
    ASSERT_TRUE(reader.Restore(PvString("display"), back).IsOK());
    ASSERT_EQ(back.GetSize(), 2u);
    EXPECT_EQ(back.GetProperty("TargetFPS")->GetValue(), "60");
    EXPECT_EQ(back.GetProperty("Title")->GetValue(), "a <b> & \"c\"");
    // Index 1 is the second list stored, the one that was given no name.
    ASSERT_TRUE(reader.Restore(1u, back).IsOK());
    EXPECT_EQ(back.GetProperty("dark")->GetValue(), "3");
    EXPECT_EQ(reader.Restore(2u, back).GetCode(), PvResult::Code::NOT_FOUND);
    // The name exists but belongs to a text entry. Lookup stays within the kind asked for, so the
    // answer is the same as for an unknown name.
    EXPECT_EQ(reader.Restore(PvString("note"), back).GetCode(), PvResult::Code::NOT_FOUND);
}

} // namespace
