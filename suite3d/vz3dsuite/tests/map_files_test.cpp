// The map, bundle and peak files: names, extensions, the bundle written and read back through
// the 3D surface library's map files, refused and failed saves that leave the old file, and the
// peak-position text against its golden file.
#include "vz3dsuite/map_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/gdicmn.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "orv3d/client/range_map.h"

namespace {

namespace mf = vz3dsuite::mapfiles;
namespace fs = std::filesystem;
using mf::BundleEntry;

// A fresh folder per test, removed afterwards.
class Folder {
public:
    // Clears what an earlier run with the same process id may have left, so that the listings in
    // the tests start from an empty folder.
    Folder() {
        path_ = fs::temp_directory_path() /
                ("vz3dsuite-map-files-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // Runs on an early return from a failed ASSERT as well, so the folder goes in that case too.
    ~Folder() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Sorted, because a directory iterator gives its entries in no fixed order and the tests
    // compare whole lists. Such a comparison also shows a temporary file left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path path_;
};

// A map of `rows` rows of 3 values, row r holding base + r, base + r + 1, base + r + 2.
orv3d::RangeMap MakeMap(int rows, float base) {
    // With no rows the map is still made with room for one, but it gets no profile and counts as
    // empty.
    orv3d::RangeMap map(3, rows > 0 ? rows : 1);
    for (int r = 0; r < rows; ++r) {
        auto p = map.get_new_profile();
        for (int i = 0; i < 3; ++i)
            p.values()[i] = base + static_cast<float>(r + i);
    }
    return map;
}

// Identifies a map by its base value. The map must have at least one profile.
float FirstValue(const orv3d::RangeMap& map) {
    return map.get_profile(0).values()[0];
}

// Binary mode keeps line ends and archive bytes as they are on disk. A file that can't be opened
// gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists the entry names in archive order, read with wxWidgets and not with the code under test.
// GetNextEntry hands over ownership of the entry and returns null at the end, which stops the
// loop. The Unix format gives forward slashes on every platform.
std::vector<std::string> EntryNames(const std::string& bundle) {
    wxFileInputStream file(wxString::FromUTF8(bundle.c_str()));
    wxZipInputStream zip(file);
    std::vector<std::string> out;
    while (std::unique_ptr<wxZipEntry> e{zip.GetNextEntry()})
        out.push_back(std::string(e->GetName(wxPATH_UNIX).utf8_str()));
    return out;
}

// Writes an archive whose entries hold the given files' bytes (or the given text).
void WriteArchive(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
    // Goes round WriteBundle, so a test can put in names and contents that WriteBundle would not
    // produce. The entries are written in the order of the vector.
    wxFileOutputStream file(wxString::FromUTF8(path.c_str()));
    wxZipOutputStream zip(file);
    for (const auto& [name, bytes] : entries) {
        zip.PutNextEntry(wxString::FromUTF8(name.c_str()));
        zip.Write(bytes.data(), bytes.size());
    }
    zip.Close();
}

// Gets a map's file format as bytes by saving it and reading it back. The helper file is removed
// again, so it doesn't show up in the folder's listing.
std::string MapFileBytes(const Folder& folder, const orv3d::RangeMap& map) {
    const std::string path = folder.file("source.arm");
    map.save_to_file(path.c_str());
    std::string bytes = ReadAll(path);
    fs::remove(path);
    return bytes;
}

// Kinds 0 to 2 belong to peak 0 and kinds 3 to 5 to peak 1, with the same filters and extensions
// in the same order. Kind 4, for example, is a width map of peak 1 and ends in "awm".
TEST(MapKinds, SixKindsWithTheirFiltersAndExtensions) {
    const struct {
        int32_t kind;
        int peak;
        const char* filter;
        const char* extension;
    } cases[] = {
        {0, 0, mf::kRangeMapFilter, "arm"},   {1, 0, mf::kWidthMapFilter, "awm"},
        {2, 0, mf::kQualityMapFilter, "aqm"}, {3, 1, mf::kRangeMapFilter, "arm"},
        {4, 1, mf::kWidthMapFilter, "awm"},   {5, 1, mf::kQualityMapFilter, "aqm"},
    };
    for (const auto& c : cases) {
        const auto* k = mf::FindMapKind(c.kind);
        ASSERT_NE(k, nullptr) << c.kind;
        EXPECT_EQ(k->peak, c.peak) << c.kind;
        EXPECT_STREQ(k->filter, c.filter) << c.kind;
        EXPECT_STREQ(k->extension, c.extension) << c.kind;
    }
    // One step outside the range on either side gives null, not a neighbouring kind.
    EXPECT_EQ(mf::FindMapKind(-1), nullptr);
    EXPECT_EQ(mf::FindMapKind(6), nullptr);
}

// The title must match exactly: another case, a trailing space, another window's title and an
// empty title all give null.
TEST(MapKinds, KindsFromTheSixWindowTitles) {
    const std::pair<const char*, int32_t> titles[] = {
        {"Range Map", 0},       {"Width Map", 1},       {"Quality Map", 2},
        {"Range Map Peak1", 3}, {"Width Map Peak1", 4}, {"Quality Map Peak1", 5},
    };
    for (const auto& [title, kind] : titles) {
        const auto* k = mf::FindMapKindByTitle(title);
        ASSERT_NE(k, nullptr) << title;
        EXPECT_EQ(k->kind, kind) << title;
    }
    for (const char* other : {"range map", "Range Map ", "3D Viewer", ""})
        EXPECT_EQ(mf::FindMapKindByTitle(other), nullptr) << other;
}

// Only the last part of the path counts: the dot in "/d.x/scan" belongs to the folder, so the name
// still gets ".apm". An extension that is already there stays, even a different one, and an empty
// default adds nothing, not even a dot.
TEST(DefaultExtension, AddedOnlyToANameWithout) {
    const struct {
        const char *path, *extension, *expected;
    } cases[] = {
        {"/d/scan", "apm", "/d/scan.apm"},
        {"/d/scan.zip", "apm", "/d/scan.zip"},
        {"/d.x/scan", "apm", "/d.x/scan.apm"},
        {"/d/view.JPG", "png", "/d/view.JPG"},
        {"view", "png", "view.png"},
        {"/d/peaks", "txt", "/d/peaks.txt"},
        {"/d/map", "", "/d/map"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mf::WithDefaultExtension(c.path, c.extension), c.expected) << c.path;
}

// The text after the last underscore must be exactly the map's name and extension: "a_b_Range.arm"
// leaves "Range.arm" and is a range map. A name without an underscore, with another case or with
// another map's extension is not recognised, and "x_Range.arm_" leaves nothing after its last
// underscore.
TEST(BundleEntries, RecognisedByTheTextAfterTheLastUnderscore) {
    const struct {
        const char* name;
        BundleEntry entry;
    } cases[] = {
        {"scan_Range.arm", BundleEntry::range},  {"a_b_Range.arm", BundleEntry::range},
        {"t_Width.awm", BundleEntry::width},     {"q_Quality.aqm", BundleEntry::quality},
        {"Range.arm", BundleEntry::none},        {"x_range.arm", BundleEntry::none},
        {"x_Range.awm", BundleEntry::none},      {"x_Range.arm_", BundleEntry::none},
        {"dir/x_Width.awm", BundleEntry::width}, {"", BundleEntry::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mf::RecognizeBundleEntry(c.name), c.entry) << c.name;

    // The writer's side of the same rule: the bundle's folder and extension are dropped and the
    // rest is put before the underscore, so the reader recognises these names.
    EXPECT_EQ(mf::BundleEntryName("/d/scan.apm", BundleEntry::range), "scan_Range.arm");
    EXPECT_EQ(mf::BundleEntryName("/d/scan.zip", BundleEntry::width), "scan_Width.awm");
    EXPECT_EQ(mf::BundleEntryName("scan", BundleEntry::quality), "scan_Quality.aqm");
}

// The maps differ in row count and base, so a mix-up between them would show in the first values
// 10, 20 and 30. Both bundle extensions take the same path and give the same content.
TEST(Bundle, WrittenInOrderAndReadBack) {
    Folder folder;
    const auto range = MakeMap(2, 10.0f), width = MakeMap(3, 20.0f), quality = MakeMap(1, 30.0f);
    for (const char* name : {"scan.apm", "scan.zip"}) {
        const std::string path = folder.file(name);
        mf::WriteBundle(path, &range, &width, &quality);
        const std::string stem = fs::path(name).stem().string();
        EXPECT_EQ(EntryNames(path),
                  (std::vector<std::string>{stem + "_Range.arm", stem + "_Width.awm",
                                            stem + "_Quality.aqm"}));
        int entries = 0;
        std::vector<std::pair<BundleEntry, float>> maps;
        // The first callback runs once for an entry, the second receives the map read from it.
        // Here the three entries are all maps, so both run three times.
        mf::ReadBundle(
            path, [&] { ++entries; },
            [&](BundleEntry e, orv3d::RangeMap&& m) {
                EXPECT_EQ(m.get_profiles_length(), 3);
                maps.emplace_back(e, FirstValue(m));
            });
        EXPECT_EQ(entries, 3);
        EXPECT_EQ(maps,
                  (std::vector<std::pair<BundleEntry, float>>{{BundleEntry::range, 10.0f},
                                                              {BundleEntry::width, 20.0f},
                                                              {BundleEntry::quality, 30.0f}}));
    }
    // No temporary file stays behind.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"scan.apm", "scan.zip"}));
}

// A map without rows and a null pointer count the same: they are left out of the bundle. If
// nothing remains, the save throws SaveError before the file already there is touched.
TEST(Bundle, HoldsOnlyMapsWithRowsAndRefusesNone) {
    Folder folder;
    const auto range = MakeMap(2, 1.0f), empty = MakeMap(0, 0.0f);
    const std::string path = folder.file("single.apm");
    mf::WriteBundle(path, &range, &empty, &empty);
    EXPECT_EQ(EntryNames(path), std::vector<std::string>{"single_Range.arm"});
    EXPECT_TRUE(mf::BundleHasContent(&range, &empty, nullptr));
    EXPECT_FALSE(mf::BundleHasContent(&empty, &empty, nullptr));

    // Refused: the existing bundle stays as it was and nothing else appears.
    const std::string before = ReadAll(path);
    EXPECT_THROW(mf::WriteBundle(path, &empty, nullptr, &empty), mf::SaveError);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"single.apm"});
}

// Two ways for a save to fail late or early: the target name is taken by a folder, or the parent
// folder is absent. The listing proves that the first one cleans up after itself.
TEST(Bundle, AFailedSaveLeavesNoFileBehind) {
    Folder folder;
    const auto range = MakeMap(1, 1.0f);
    // A folder where the bundle should go: the rename fails, the temporaries go.
    fs::create_directory(folder.file("taken.apm"));
    EXPECT_THROW(mf::WriteBundle(folder.file("taken.apm"), &range, nullptr, nullptr),
                 mf::SaveError);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"taken.apm"});
    EXPECT_TRUE(fs::is_directory(folder.file("taken.apm")));
    // A folder that does not exist.
    EXPECT_THROW(mf::WriteBundle(folder.file("none/x.apm"), &range, nullptr, nullptr),
                 std::exception);
}

// Two of the four names are not recognised: "Range.arm" has no underscore and "x_range.arm" has
// the wrong case. They are counted but deliver no map, so there are four entries and two maps.
TEST(Bundle, ReadSkipsUnknownEntriesAndCountsEveryOne) {
    Folder folder;
    const std::string range = MapFileBytes(folder, MakeMap(1, 5.0f));
    const std::string width = MapFileBytes(folder, MakeMap(1, 7.0f));
    const std::string path = folder.file("mixed.apm");
    // The last name climbs out of the folder with "../../". It is still a width map, because the
    // text after its last underscore is "Width.awm".
    WriteArchive(path, {{"a_b_Range.arm", range},
                        {"Range.arm", range},
                        {"x_range.arm", range},
                        {"../../t_Width.awm", width}});
    int entries = 0;
    std::vector<std::pair<BundleEntry, float>> maps;
    mf::ReadBundle(
        path, [&] { ++entries; },
        [&](BundleEntry e, orv3d::RangeMap&& m) { maps.emplace_back(e, FirstValue(m)); });
    EXPECT_EQ(entries, 4);
    EXPECT_EQ(maps, (std::vector<std::pair<BundleEntry, float>>{{BundleEntry::range, 5.0f},
                                                                {BundleEntry::width, 7.0f}}));
    // The entry's name did not become a path.
    EXPECT_FALSE(fs::exists(folder.file("../../t_Width.awm")));
}

// Separates two outcomes: a regular file without archive entries is read quietly with no callback,
// while a path that is missing or is not a regular file throws.
TEST(Bundle, EmptyArchiveAndNonArchiveDeliverNothing) {
    Folder folder;
    const std::string empty = folder.file("empty.apm");
    WriteArchive(empty, {});
    const std::string text = folder.file("text.apm");
    std::ofstream(text) << "not an archive";
    for (const auto& path : {empty, text}) {
        // Keeps wxWidgets' own log messages out of the test output while this object lives.
        wxLogNull quiet;
        // One counter serves both callbacks, so zero means that neither ran.
        int calls = 0;
        mf::ReadBundle(
            path, [&] { ++calls; }, [&](BundleEntry, orv3d::RangeMap&&) { ++calls; });
        EXPECT_EQ(calls, 0) << path;
    }
    // Missing, a folder and a FIFO: refused at once, and left as they are.
    std::filesystem::create_directory(folder.file("folder.apm"));
    // A plain blocking open of a FIFO for reading waits until a writer comes. With none here, such
    // an open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(folder.file("fifo.apm").c_str(), 0600), 0);
    for (const char* name : {"missing.apm", "folder.apm", "fifo.apm"})
        EXPECT_THROW(mf::ReadBundle(
                         folder.file(name), [] {}, [](BundleEntry, orv3d::RangeMap&&) {}),
                     orv3d::Error)
            << name;
    // It is still a FIFO afterwards, so the refusal neither removed nor replaced it.
    EXPECT_EQ(std::filesystem::status(folder.file("fifo.apm")).type(),
              std::filesystem::file_type::fifo);
}

// Maps are handed over as they are read, not collected first. A caller can therefore already hold
// some of them when the error comes: here the width map has arrived, the range entry throws, and
// the quality map behind it is not reached.
TEST(Bundle, ABadEntryStopsTheReadAfterTheMapsBeforeIt) {
    Folder folder;
    const std::string path = folder.file("bad.apm");
    WriteArchive(path, {{"b_Width.awm", MapFileBytes(folder, MakeMap(1, 3.0f))},
                        {"b_Range.arm", "garbage"},
                        {"b_Quality.aqm", MapFileBytes(folder, MakeMap(1, 4.0f))}});
    std::vector<BundleEntry> maps;
    EXPECT_THROW(mf::ReadBundle(
                     path, [] {}, [&](BundleEntry e, orv3d::RangeMap&&) { maps.push_back(e); }),
                 orv3d::Error);
    EXPECT_EQ(maps, std::vector<BundleEntry>{BundleEntry::width});
}

// Numbers have at most six significant digits and no trailing zeros: 1/3 gives "0.333333" and
// 1000000 gives "1e+06". No values give an empty text, without a line end.
TEST(PeakPositions, GeneralNotationOneALineWithCrLf) {
    EXPECT_EQ(mf::PeakPositionText({512.25f, 0.0f, 1000000.0f}),
              ReadAll(VZ_SUITE_TEST_DATA "/peak_positions.txt"));
    EXPECT_EQ(mf::PeakPositionText({}), "");
    EXPECT_EQ(mf::PeakPositionText({-0.5f, 1.0f / 3.0f, 1e-7f}), "-0.5\r\n0.333333\r\n1e-07\r\n");

    Folder folder;
    const std::string path = folder.file("peaks.txt");
    // Old content is put there first, to show that the write replaces the file and doesn't append
    // to it.
    std::ofstream(path) << "old";
    mf::WriteFileAtomically(path, "1\r\n");
    EXPECT_EQ(ReadAll(path), "1\r\n");
    EXPECT_THROW(mf::WriteFileAtomically(folder.file("none/peaks.txt"), "1"), mf::SaveError);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"peaks.txt"});
}

// The writer is given a temporary path and here fails halfway. The exception reaches the caller,
// the half-written file is gone and the target still reads "old".
TEST(SaveThroughTemporary, KeepsTheTargetsExtensionAndTheOldFileOnFailure) {
    Folder folder;
    const std::string target = folder.file("map.bmp");
    std::ofstream(target) << "old";
    std::string seen;
    EXPECT_THROW(mf::SaveThroughTemporary(target,
                                          [&](const std::string& t) {
                                              // Takes the temporary's path out of the callback,
                                              // since the file itself no longer exists when the
                                              // checks run.
                                              seen = t;
                                              std::ofstream(t) << "half";
                                              throw std::runtime_error("failed");
                                          }),
                 std::runtime_error);
    // The temporary ends like the target, so a writer that goes by the extension picks the same
    // format.
    EXPECT_EQ(fs::path(seen).extension(), ".bmp");
    // In the same folder, the temporary can be renamed onto the target in one step; a rename
    // between file systems would fail.
    EXPECT_EQ(fs::path(seen).parent_path(), fs::path(target).parent_path());
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"map.bmp"});
}

// A saved file is for others as a new plain file is (0666 less the umask), whatever the library
// that writes its temporary does; a replaced file keeps its mode. Maps, bundles, frames and peak
// files all take this way.
TEST(SaveThroughTemporary, NewFilesFollowTheUmaskAndReplacedOnesKeepTheirMode) {
    Folder folder;
    // Gives the permission bits without the file type, or 0 if the file can't be examined, which
    // matches none of the expected modes.
    const auto mode = [](const std::string& path) {
        struct stat s {};
        return ::stat(path.c_str(), &s) == 0 ? (s.st_mode & 07777) : 0u;
    };
    const auto write = [](const std::string& t) { std::ofstream(t) << "new"; };
    // The umask belongs to the whole process, so the old value is kept here and put back at the
    // end for the tests that follow.
    const mode_t before = ::umask(022);
    // The expected mode is 0666 without the bits of the umask: 027 takes away group write and the
    // three bits for others, which leaves 0640.
    const struct {
        mode_t umask;
        unsigned fresh;
    } cases[] = {{022, 0644}, {027, 0640}, {002, 0664}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        ::umask(c.umask);
        // A name of its own for this umask, so the first save creates a file and the second one
        // replaces it.
        const std::string target = folder.file("map" + std::to_string(c.umask) + ".arm");
        mf::SaveThroughTemporary(target, write);
        EXPECT_EQ(mode(target), c.fresh);
        ::chmod(target.c_str(), 0604);
        // The mode 0604 set just before comes from none of the three umasks, so finding it after
        // the second save means it was carried over from the replaced file.
        mf::SaveThroughTemporary(target, write);
        EXPECT_EQ(mode(target), 0604u);
        EXPECT_EQ(ReadAll(target), "new");
    }
    ::umask(022);
    // The peak files are written through another function, so the rule for new files is checked
    // there too: 0666 without 022 is 0644.
    const std::string peaks = folder.file("peaks.txt");
    mf::WriteFileAtomically(peaks, "1\r\n");
    EXPECT_EQ(mode(peaks), 0644u);
    ::umask(before);
}

// The extension is compared as written, so "JPG" is refused where "jpg" is accepted. It is taken
// from the file name alone: "/d.png/view" has none, although its folder's name ends in ".png".
TEST(PictureType, ByTheLowerCaseExtension) {
    const struct {
        const char* path;
        int type;
    } cases[] = {
        {"a.bmp", wxBITMAP_TYPE_BMP},           {"a.jpg", wxBITMAP_TYPE_JPEG},
        {"a.jpeg", wxBITMAP_TYPE_JPEG},         {"a.jpe", wxBITMAP_TYPE_JPEG},
        {"a.jif", wxBITMAP_TYPE_JPEG},          {"/d.png/a.png", wxBITMAP_TYPE_PNG},
        {"a.tif", wxBITMAP_TYPE_TIFF},          {"a.tiff", wxBITMAP_TYPE_TIFF},
        {"view.JPG", wxBITMAP_TYPE_INVALID},    {"a.gif", wxBITMAP_TYPE_INVALID},
        {"/d.png/view", wxBITMAP_TYPE_INVALID},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mf::BitmapTypeForPath(c.path), c.type) << c.path;
}

} // namespace
