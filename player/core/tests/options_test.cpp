// Option objects kept in projects: change tests, setup, buffer options and image filtering.
#include "tavrin/buffer_options.h"
#include "tavrin/image_filtering.h"
#include "tavrin/setup.h"
#include "vazi/tap_filter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace tavrin;

namespace {

// A reader holding the given text entries (as a project file would).
struct Project {
    // Goes through the writer's text form, so the reader under test is filled by parsing, as it
    // would be from a project. The map is name to value, but Store takes the value first.
    explicit Project(const std::map<std::string, std::string>& entries) {
        PvConfigurationWriter writer;
        for (const auto& [name, value] : entries)
            writer.Store(PvString(value), PvString(name));
        PvString text;
        writer.SaveToString(text);
        // An EXPECT, because the ASSERT macros return from the function and can't be used in a
        // constructor.
        EXPECT_TRUE(reader.LoadFromString(text).IsOK());
    }
    PvConfigurationReader reader;
};

// The entries an object saves.
std::map<std::string, std::string> saved(Persistent& object) {
    PvConfigurationWriter writer;
    object.Save(writer);
    PvString text;
    writer.SaveToString(text);
    PvConfigurationReader reader;
    reader.LoadFromString(text);
    std::map<std::string, std::string> entries;
    for (const char* key :
         {"setuprole", "setupdestination", "setupdefaultchannel", "defaultchannel",
          "setupmulticastip", "setupversion", "streamingautoresize", "streamingbuffercount",
          "bayerfiltering", "tapgeometry", "redgain", "filterrgbenabled"}) {
        std::string value;
        // A key that was not saved is left out of the map, so count() tells "not written" from
        // "written as empty".
        if (RestoreText(reader, key, value))
            entries[key] = value;
    }
    return entries;
}

TEST(Persistent, FreshObjectReportsAChangeUntilReset) {
    tavrin::Setup setup;
    BufferOptions options;
    ImageFiltering filtering;
    // Goes through the common base, so the same three steps are checked for each kind of option.
    for (Persistent* object : std::initializer_list<Persistent*>{&setup, &options, &filtering}) {
        EXPECT_TRUE(object->HasChanged());
        object->ResetChanged();
        EXPECT_FALSE(object->HasChanged());
    }
    setup.SetDefaultChannel(3);
    EXPECT_TRUE(setup.HasChanged());
    // Back at the value it had when reset, the object counts as unchanged: the test is a
    // comparison with the state at the reset, not a flag raised by a setter.
    setup.SetDefaultChannel(0);
    EXPECT_FALSE(setup.HasChanged());
    options.SetBufferCount(4);
    EXPECT_TRUE(options.HasChanged());
}

// UpdateEnables does two things: it sets which controls can be used, and it replaces a destination
// that does not suit the role.
TEST(Setup, UpdateEnablesByRoleAndDestination) {
    struct Case {
        std::int32_t role, destination, expected;
        bool unicast, other, multicast, channel;
    };
    // Role and destination given, then the destination expected back, then the enable states. With
    // RoleCtrl the automatic and specific unicast destinations turn into "other"; with the two
    // roles that receive data "other" turns into automatic. Multicast stays in both, and the
    // unknown -1 becomes automatic.
    const Case cases[] = {
        {RoleCtrlData, DestinationUnicastAuto, DestinationUnicastAuto, true, false, true, true},
        {RoleCtrlData, DestinationUnicastOther, DestinationUnicastAuto, true, false, true, true},
        {RoleCtrlData, DestinationMulticast, DestinationMulticast, true, false, true, true},
        {RoleCtrl, DestinationUnicastAuto, DestinationUnicastOther, false, true, true, false},
        {RoleCtrl, DestinationUnicastSpecific, DestinationUnicastOther, false, true, true, false},
        {RoleCtrl, DestinationMulticast, DestinationMulticast, false, true, true, false},
        {RoleData, DestinationUnicastSpecific, DestinationUnicastSpecific, true, false, true, true},
        {RoleData, DestinationUnicastOther, DestinationUnicastAuto, true, false, true, true},
        {RoleCtrlData, -1, DestinationUnicastAuto, true, false, true, true},
    };
    for (const Case& c : cases) {
        tavrin::Setup setup;
        // A copy, since UpdateEnables changes its argument and the trace below still has to name
        // the input.
        std::int32_t destination = c.destination;
        setup.UpdateEnables(c.role, destination);
        SCOPED_TRACE(testing::Message() << "role " << c.role << " destination " << c.destination);
        EXPECT_EQ(destination, c.expected);
        EXPECT_TRUE(setup.IsControlEnabled(EnableRoleCtrlData));
        EXPECT_TRUE(setup.IsControlEnabled(EnableRoleData));
        EXPECT_FALSE(setup.IsControlEnabled(EnableRoleMonitor));
        EXPECT_EQ(setup.IsControlEnabled(EnableUnicastAuto), c.unicast);
        // The two unicast choices for the player's own receiving go together, and "other" is their
        // opposite in each case.
        EXPECT_EQ(setup.IsControlEnabled(EnableUnicastSpecific), c.unicast);
        EXPECT_EQ(setup.IsControlEnabled(EnableUnicastOther), c.other);
        EXPECT_EQ(setup.IsControlEnabled(EnableMulticast), c.multicast);
        EXPECT_EQ(setup.IsControlEnabled(EnableDefaultChannel), c.channel);
    }
    // With editing off the destination is not corrected either. RoleCtrlData would otherwise have
    // turned "other" into automatic, as in the table.
    tavrin::Setup locked;
    locked.SetEditingAllowed(false);
    std::int32_t destination = DestinationUnicastOther;
    locked.UpdateEnables(RoleCtrlData, destination);
    EXPECT_EQ(destination, DestinationUnicastOther);
    for (int i = 0; i < SetupControlCount; ++i)
        EXPECT_FALSE(locked.IsControlEnabled(static_cast<SetupControl>(i)));
}

TEST(Setup, ProjectKeys) {
    // No keys: every default.
    tavrin::Setup loaded;
    // Values other than the defaults go in first, so the checks show that Load resets what the
    // project doesn't mention instead of leaving it alone.
    loaded.SetRole(RoleData);
    loaded.SetMulticastPort(5);
    Project empty({});
    loaded.Load(empty.reader);
    EXPECT_EQ(loaded.GetRole(), RoleCtrlData);
    EXPECT_EQ(loaded.GetMulticastIP(), "239.192.1.1");
    EXPECT_EQ(loaded.GetMulticastPort(), 1042);
    EXPECT_EQ(loaded.GetUnicastIP(), "0.0.0.0");

    // "defaultchannel" holds the multicast port, "setupdefaultchannel" the channel.
    tavrin::Setup setup;
    setup.SetDefaultChannel(7);
    setup.SetMulticastPort(2000);
    setup.SetDestination(DestinationMulticast);
    // The map is not const because reading with [] adds an empty entry for a missing key, which
    // then fails the comparison.
    auto entries = saved(setup);
    EXPECT_EQ(entries["defaultchannel"], "2000");
    EXPECT_EQ(entries["setupdefaultchannel"], "7");
    EXPECT_EQ(entries["setupdestination"], "multicast");
    EXPECT_EQ(entries["setupversion"], "1.0.0.0");
    Project back(entries);
    // Compares with the project without loading it, the way to tell whether a project matches the
    // present settings.
    EXPECT_TRUE(setup.IsSame(back.reader));
    tavrin::Setup reread;
    reread.Load(back.reader);
    EXPECT_EQ(reread.GetMulticastPort(), 2000);
    EXPECT_EQ(reread.GetDefaultChannel(), 7);

    // A role that is known is taken, while a destination that is not falls back to automatic
    // unicast; neither stops the load.
    Project monitor({{"setuprole", "monitor"}, {"setupdestination", "nowhere"}});
    reread.Load(monitor.reader);
    EXPECT_EQ(reread.GetRole(), RoleMonitor);
    EXPECT_EQ(reread.GetDestination(), DestinationUnicastAuto);
    EXPECT_FALSE(setup.IsSame(monitor.reader));
}

// Only the settings that the chosen destination uses take part in the comparison, so a leftover
// value of another destination does not make two setups differ.
TEST(Setup, SameByDestination) {
    tavrin::Setup a, b;
    a.SetDestination(DestinationUnicastOther);
    b.SetDestination(DestinationUnicastOther);
    b.SetMulticastPort(9); // not part of this destination
    EXPECT_TRUE(a.Equals(b));
    // The same value, 9, now in the port that this destination uses, is a difference.
    b.SetUnicastPort(9);
    EXPECT_FALSE(a.Equals(b));
}

TEST(BufferOptions, MemoryWarning) {
    BufferOptions options;
    options.SetBufferCount(16);
    // 16 buffers of 4147200 bytes are 66355200 bytes, far below the warning.
    options.SetDefaultBufferSize(4147200);
    EXPECT_FALSE(options.ExceedsMemoryWarning());
    options.SetBufferCount(256);
    // 256 * 4194304 = 1073741824 bytes, exactly 1 GB counted in powers of two, and this already
    // warns.
    options.SetDefaultBufferSize(4194304);
    EXPECT_TRUE(options.ExceedsMemoryWarning());
    // rfind from position 0 can match only at the start, so this checks the beginning of the text.
    EXPECT_EQ(options.MemoryWarningText().rfind("1.0 GB of memory will be required", 0), 0u);
    // 1024 * 4194304 is 2 to the power of 32, which would wrap to 0 in 32 bits. The product has to
    // be formed in a wider type for the text to say 4.0.
    options.SetBufferCount(1024);
    EXPECT_EQ(options.MemoryWarningText(),
              "4.0 GB of memory will be required by the acquisition pipeline. Are you sure you "
              "want to continue?");
}

TEST(BufferOptions, ProjectKeys) {
    // Only "0" and "false" turn it off. A word that is neither, such as "maybe", gives the
    // default, which is on.
    const std::pair<const char*, bool> resize[] = {
        {"0", false}, {"false", false}, {"1", true}, {"true", true}, {"maybe", true}};
    for (const auto& [text, on] : resize) {
        BufferOptions options;
        // Starts from the opposite value, so that a Load that did nothing would fail.
        options.SetAutoResize(!on);
        Project p(std::map<std::string, std::string>{{"streamingautoresize", text}});
        options.Load(p.reader);
        EXPECT_EQ(options.IsAutoResize(), on) << text;
    }
    BufferOptions options;
    options.SetBufferCount(3);
    options.SetAutoResize(false);
    Project missing({});
    options.Load(missing.reader);
    EXPECT_EQ(options.GetBufferCount(), 16u);
    EXPECT_TRUE(options.IsAutoResize());
    // Text that is no number and a negative number are both refused, and the defaults are used in
    // their place.
    Project bad({{"streamingbuffercount", "many"}, {"streamingdefaultbuffersize", "-5"}});
    options.Load(bad.reader);
    EXPECT_EQ(options.GetBufferCount(), 16u);
    EXPECT_EQ(options.GetDefaultBufferSize(), 4147200u);
    // Zero is a valid number and is kept as it is, not replaced by the default of 16.
    Project zero(std::map<std::string, std::string>{{"streamingbuffercount", "0"}});
    options.Load(zero.reader);
    EXPECT_EQ(options.GetBufferCount(), 0u);

    options.SetBufferCount(8);
    options.SetAutoResize(false);
    auto entries = saved(options);
    EXPECT_EQ(entries["streamingbuffercount"], "8");
    // Saved as "0", one of the two forms that Load reads as off.
    EXPECT_EQ(entries["streamingautoresize"], "0");
}

TEST(BufferOptions, ApplyToPipeline) {
    PvStreamGEV stream;
    PvPipeline pipeline(&stream);
    BufferOptions options;
    options.SetBufferCount(4);
    options.SetDefaultBufferSize(1000);
    options.SetAutoResize(false);
    // NeedsApply compares the options with what the pipeline has now, so it turns false after
    // ApplyTo and true again when one option differs.
    EXPECT_TRUE(options.NeedsApply(pipeline));
    EXPECT_TRUE(options.ApplyTo(pipeline).IsOK());
    EXPECT_FALSE(options.NeedsApply(pipeline));
    options.SetAutoResize(true);
    EXPECT_TRUE(options.NeedsApply(pipeline));

    // Only three buffers fit the pipeline's memory.
    PvPipeline bounded(&stream);
    // The buffers are still 1000 bytes from above: three take 3000 of the 3500 bytes and a fourth
    // would need 4000. ApplyTo fails, but says how many it got.
    bounded.SetMemoryBound(3500);
    options.SetBufferCount(10);
    const PvResult result = options.ApplyTo(bounded);
    ASSERT_FALSE(result.IsOK());
    EXPECT_EQ(result.GetDescription().str(),
              "Could not change pipeline configuration to requested values.\r\nOnly 3 buffers "
              "could be allocated.");
}

// The text is the code's name, an empty line and the description. A source position in front, up
// to the first blank behind ".cpp", is cut off: "Device.cpp:120 no answer" leaves "no answer".
TEST(BufferOptions, ErrorBoxDropsTheSourcePosition) {
    EXPECT_EQ(ErrorBoxText(PvResult(PvResult::Code::TIMEOUT, "Device.cpp:120 no answer")),
              "TIMEOUT\r\n\r\nno answer\r\n");
    // At the first character, or with nothing after the blank, the text stays.
    EXPECT_EQ(ErrorBoxText(PvResult(PvResult::Code::TIMEOUT, ".cpp: x")),
              "TIMEOUT\r\n\r\n.cpp: x\r\n");
    // Cutting here would leave an empty message, so the position is kept.
    EXPECT_EQ(ErrorBoxText(PvResult(PvResult::Code::TIMEOUT, "a.cpp:1 ")),
              "TIMEOUT\r\n\r\na.cpp:1 \r\n");
    EXPECT_EQ(ErrorBoxText(PvResult(PvResult::Code::TIMEOUT, "plain words")),
              "TIMEOUT\r\n\r\nplain words\r\n");
}

TEST(ImageFiltering, SliderAndSpinScales) {
    // The gain slider is not linear: gain 1 of 16 lies at 351, not near 62, which leaves more of
    // the slider to the small gains.
    EXPECT_EQ(GainToSliderPosition(1.0), 351);
    EXPECT_EQ(GainToSliderPosition(16.0), 999);
    EXPECT_EQ(GainToSpinPosition(1.0), 10);
    // The spin position is the gain in tenths, held to an upper limit: 300.0 would be 3000 and
    // becomes 2550.
    EXPECT_EQ(GainToSpinPosition(300.0), 2550);
    char text[16];
    // Compared as text with three decimals, so that a small rounding error in the gain doesn't
    // matter.
    std::snprintf(text, sizeof text, "%.3f", SliderPositionToGain(0));
    EXPECT_STREQ(text, "0.000");
    std::snprintf(text, sizeof text, "%.3f", SliderPositionToGain(1000));
    EXPECT_STREQ(text, "16.000");
    EXPECT_EQ(SliderPositionToOffset(0), -255);
    EXPECT_EQ(SliderPositionToOffset(510), 255);
    // The position is the offset plus 255. For -300 that would be -45, below the slider's start,
    // so it is held at 0.
    EXPECT_EQ(OffsetToSliderPosition(-300), 0);
}

TEST(ImageFiltering, ProjectKeys) {
    ImageFiltering filtering;
    // An unknown filter name gives filter 1, and "1" does not turn the RGB filter on. The filter
    // is set to 2 before loading, so the 1 must come from Load.
    Project other({{"bayerfiltering", "bilinear"}, {"filterrgbenabled", "1"}});
    filtering.SetBayerFilter(2);
    filtering.Load(other.reader);
    EXPECT_EQ(filtering.GetBayerFilter(), 1);
    EXPECT_FALSE(filtering.IsRGBFilterEnabled());
    auto entries = saved(filtering);
    EXPECT_EQ(entries["bayerfiltering"], "simple");
    EXPECT_EQ(entries.count("tapgeometry"), 0u); // -1 writes none

    // Taken from the list of supported geometries, so the test does not depend on the number
    // behind a name.
    filtering.SetTapGeometry(PvTapFilter::GetSupportedGeometryValue(2));
    filtering.GetRGBFilter().SetGainR(1.5);
    filtering.SetRGBFilterEnabled(true);
    entries = saved(filtering);
    // The project holds the geometry's name and not its number, and Load has to find the number
    // again.
    EXPECT_EQ(entries["tapgeometry"], PvTapFilter::GetSupportedGeometryName(2).str());
    EXPECT_EQ(entries["redgain"], "1.5");
    Project back(entries);
    ImageFiltering reread;
    reread.Load(back.reader);
    EXPECT_EQ(reread.GetTapGeometry(), PvTapFilter::GetSupportedGeometryValue(2));
    EXPECT_DOUBLE_EQ(reread.GetRGBFilter().GetGainR(), 1.5);
    EXPECT_TRUE(reread.IsRGBFilterEnabled());

    // The object still has the values of the load before. An unknown geometry puts it back to -1,
    // and the gain, which this project lacks, returns to 1.0 instead of staying at 1.5.
    Project unknown(std::map<std::string, std::string>{{"tapgeometry", "Geometry_9X"}});
    reread.Load(unknown.reader);
    EXPECT_EQ(reread.GetTapGeometry(), -1);
    EXPECT_DOUBLE_EQ(reread.GetRGBFilter().GetGainR(), 1.0);
}

} // namespace
