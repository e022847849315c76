// The property rename table: its 44 entries, lookups by model, and names without an entry
// passed through unchanged.
#include "drivers/property_names.h"

#include <gtest/gtest.h>

namespace {

using orv3d::driver::PropertyNameTable;

TEST(PropertyNameTable, HoldsItsFortyFourEntries) {
    // Counts distinct keys: 1 for model 0 alone, 5 names x 4 models = 20, 3 for model 1, 6 x 2 =
    // 12 for models 2 and 3, and 4 x 2 = 8 for models 4 and 5.
    EXPECT_EQ(PropertyNameTable().size(), 44u);
    // Equal addresses show that both calls return the same table.
    EXPECT_EQ(&PropertyNameTable::Shared(), &PropertyNameTable::Shared());
}

TEST(PropertyNameTable, LooksNamesUpByModel) {
    struct Case {
        int model;
        const char* name;
        const char* expected;
    };
    // The same name is tried on models of different groups: "Window.Y" becomes "OffsetY" on 1 and
    // "Peak0_3DY" on 2, and stays as it is on 0. Model 6 has no entries at all.
    const Case cases[] = {
        {0, "PeakDetector_Mode", "PeakDetector.Mode"},
        {4, "PeakDetector.Mode", "LineFinder_Mode"},
        {5, "Window.X", "Window.X"}, // model 5 has no such entry
        {4, "Window.X", "OffsetX"},
        {4, "PeakDetector_NrOfPeaks", "PeakDetector_NrOfPeaks"}, // no entry: unchanged
        {3, "PeakDetector.NrOfPeaks", "PeakDetector_NrOfPeaks"},
        {2, "PeakDetector.DataFormat3D", "PeakDetector_DataFormat3D"},
        {5, "PeakDetector.DataFormat3D", "LineFinder_DataFormat3D"},
        {1, "Window.Y", "OffsetY"},
        {2, "Window.Y", "Peak0_3DY"},
        {0, "Window.Y", "Window.Y"},
        {1, "Reset", "CameraHeadReset"},
        {6, "Window.W", "Window.W"},
    };
    const PropertyNameTable& t = PropertyNameTable::Shared();
    for (const auto& c : cases)
        EXPECT_EQ(t.Lookup(c.model, c.name), c.expected) << c.model << "," << c.name;
}

TEST(PropertyNameTable, TestsValuesExactlyAndMissingKeysNever) {
    const PropertyNameTable& t = PropertyNameTable::Shared();
    EXPECT_TRUE(t.Test(4, "PeakDetector_Mode", "LineFinder_Mode"));
    // The name equals the key but not the stored value, and only the value counts.
    EXPECT_FALSE(t.Test(4, "PeakDetector_Mode", "PeakDetector_Mode"));
    EXPECT_FALSE(t.Test(5, "Window.X", "Window.X"));
}

} // namespace
