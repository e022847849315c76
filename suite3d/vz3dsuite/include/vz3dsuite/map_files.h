#pragma once
// The suite's map, bundle, frame and peak files, apart from the commands that ask for them:
// the map kinds with their filters and extensions, the default-extension rule, the ".apm"
// bundle (a ZIP archive of the three peak-0 map files), the peak-position text and the
// bitmap type of a picture by its extension.
//
// Every write goes to a fresh file beside its target and is renamed over the target only once
// complete, so a failed save leaves the old file as it was. Temporary files are created
// exclusively and never replace or remove a file they did not create.
//
// Any thread; the functions share no state.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv3d {
class RangeMap;
}

namespace vz3dsuite::mapfiles {

// One of the six maps the map windows save: 0..2 range, width, quality of peak 0, 3..5 of peak 1.
struct MapKindInfo {
    int32_t kind;
    int peak;
    const char* filter;
    const char* extension; // without the dot
    const char* title;     // untranslated title of the map window that shows it
};

extern const char* const kBundleOpenFilter; // "VZMap Files (*.apm)|..."
extern const char* const kBundleSaveFilter; // "VZMap File (*.apm)|..."
extern const char* const kRangeMapFilter;
extern const char* const kWidthMapFilter;
extern const char* const kQualityMapFilter;
extern const char* const kOpenImageFilter;   // Open (image)
extern const char* const kSaveFrameFilter;   // Save Frame
extern const char* const kSave3DImageFilter; // a 3D window's picture
extern const char* const kPeakTextFilter;
extern const char* const kMapImageFilter; // a map window's picture (BMP)

// The kind's row; null outside 0..5.
const MapKindInfo* FindMapKind(int32_t kind);
// The kind of the map window titled `title` (exact, untranslated); null for any other title.
const MapKindInfo* FindMapKindByTitle(const std::string& title);

// `path` with ".<extension>" added when its file name has no extension (and `extension` is not
// empty); a name with any extension keeps it.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

// Reads a range-map file. The image codec the toolkit installs reports tags it does not know as
// errors through the toolkit's log, which the program would show as an error box for a good
// file; the reader's own failures throw, so that log stays quiet meanwhile.
orv3d::RangeMap ReadRangeMapFile(const std::string& path);

// The three maps a bundle holds, in their order inside it.
enum class BundleEntry { none = -1, range = 0, width = 1, quality = 2 };

// The kind an entry name stands for: the text after its last '_', compared exactly.
BundleEntry RecognizeBundleEntry(const std::string& entry_name);
// N + "_Range.arm" / "_Width.awm" / "_Quality.aqm", N the bundle's name without folder and
// extension.
std::string BundleEntryName(const std::string& bundle_path, BundleEntry entry);

// A save that was refused or failed; what() says why, for the log and the tests.
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the maps that hold rows into the bundle `path` (UTF-8), in the order range, width,
// quality; a null or row-less map is left out. No map with rows: SaveError, nothing written.
void WriteBundle(const std::string& path, const orv3d::RangeMap* range,
                 const orv3d::RangeMap* width, const orv3d::RangeMap* quality);
// True when the map (which may be null) holds at least one profile row.
bool HasRows(const orv3d::RangeMap* map);
// True when at least one of the maps has rows (a bundle of them can be written).
bool BundleHasContent(const orv3d::RangeMap* range, const orv3d::RangeMap* width,
                      const orv3d::RangeMap* quality);

// The largest entry a bundle read unpacks; a longer one fails the read.
constexpr std::uint64_t kLargestBundleEntry = std::uint64_t{1} << 31;

// Reads the bundle `path` entry by entry in archive order: `on_entry` for every entry read,
// then, for a recognised one, `on_map` with the map read from it. A failing entry stops the
// read with its exception; the calls made before it stand. A file that is not an archive
// delivers no entries (the archive reader logs why).
void ReadBundle(const std::string& path, const std::function<void()>& on_entry,
                const std::function<void(BundleEntry, orv3d::RangeMap&&)>& on_map);

// The peak-position text: each value as printf "%g", one a line, CR LF.
std::string PeakPositionText(const std::vector<float>& values);
// Writes `text` as the whole file `path`; SaveError when it cannot.
void WriteFileAtomically(const std::string& path, const std::string& text);

// Runs `write` on a fresh path beside `target` with the same extension (so a library that
// chooses the format by the name chooses the target's), then renames it over `target`. The
// fresh file is removed when `write` throws or leaves no file; SaveError when the rename fails.
// The saved file keeps the mode of the file it replaces; a new one gets 0666 less the umask.
void SaveThroughTemporary(const std::string& target,
                          const std::function<void(const std::string& temporary)>& write);

// The toolkit bitmap type (wxBitmapType) of a picture saved under `path`, by its extension
// compared exactly in lower case; wxBITMAP_TYPE_INVALID (0) when the picture is not saved.
int BitmapTypeForPath(const std::string& path);

} // namespace vz3dsuite::mapfiles
