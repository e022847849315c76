// The map kinds and their files, the bundle as a ZIP archive written beside its target and read
// with limits, and the peak-position text.
#include "vz3dsuite/map_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include <unistd.h>

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "orv3d/client/range_map.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace vz3dsuite::mapfiles {

// A filter is a list of "description|pattern" pairs; patterns within one pair are separated by
// semicolons.
const char* const kBundleOpenFilter = "VZMap Files (*.apm)|*.apm|All Files (*.*)|*.*";
const char* const kBundleSaveFilter = "VZMap File (*.apm)|*.apm|All Files (*.*)|*.*";
const char* const kRangeMapFilter = "Range Map Files (*.arm)|*.arm|All Files (*.*)|*.*";
const char* const kWidthMapFilter = "Width Map Files (*.awm)|*.awm|All Files (*.*)|*.*";
const char* const kQualityMapFilter = "Quality Map Files (*.aqm)|*.aqm|All Files (*.*)|*.*";
const char* const kOpenImageFilter =
    "All Image Files|*.bmp;*.gif;*.jpg;*.jif;*.jpeg;*.jpe;*.jp2;*.png;*.tga;*.targa;*.tif;*.tiff|"
    "Windows or OS/2 Bitmap file (*.bmp)|*.bmp|Graphics Interchange Format (*.gif)|*.gif|"
    "Independent JPEG Group (*.jpg, *.jif, *.jpeg, *.jpe)|*.jpg;*.jif;*.jpeg;*.jpe|"
    "JPEG-2000 File Format (*.jp2)|*.jp2|Portable Network Graphics (*.png)|*.png|"
    "Truevision Targa Files (*.tga, *.targa)|*.tga;*.targa|"
    "Tagged Image File Format (*.tif, *.tiff)|*.tif;*.tiff|All Files (*.*)|*.*";
const char* const kSaveFrameFilter =
    "All Image Files|*.bmp;*.gif;*.jpg;*.jif;*.jpeg;*.jpe;*.jp2;*.png;*.tga;*.targa;*.tif;*.tiff|"
    "Windows or OS/2 Bitmap file (*.bmp)|*.bmp|"
    "Independent JPEG Group (*.jpg, *.jif, *.jpeg, *.jpe)|*.jpg;*.jif;*.jpeg;*.jpe|"
    "JPEG-2000 File Format (*.jp2)|*.jp2|Portable Network Graphics (*.png)|*.png|"
    "Truevision Targa Files (*.tga, *.targa)|*.tga;*.targa|"
    "Tagged Image File Format (*.tif, *.tiff)|*.tif;*.tiff|All Files (*.*)|*.*";
// The image extensions offered here are the ones BitmapTypeForPath knows; a format added to one
// list needs adding to the other.
const char* const kSave3DImageFilter =
    "All Image Files|*.bmp;*.gif;*.jpg;*.jif;*.jpeg;*.jpe;*.png;*.tif;*.tiff|"
    "Windows or OS/2 Bitmap file (*.bmp)|*.bmp|"
    "Independent JPEG Group (*.jpg, *.jif, *.jpeg, *.jpe)|*.jpg;*.jif;*.jpeg;*.jpe|"
    "Portable Network Graphics (*.png)|*.png|"
    "Tagged Image File Format (*.tif, *.tiff)|*.tif;*.tiff|All Files (*.*)|*.*";
const char* const kPeakTextFilter = "Plain Text File (*.txt)|*.txt|All Files (*.*)|*.*";
const char* const kMapImageFilter = "Windows or OS/2 Bitmap file (*.bmp)|*.bmp|All Files (*.*)|*.*";

namespace {

// The first column is the kind number, which the commands also use as the map's slot. It runs
// range, width, quality for one peak, then again for the next: kind 4 is 3 + 1, the width map of
// Peak1.
const MapKindInfo kKinds[] = {
    {0, 0, kRangeMapFilter, "arm", "Range Map"},
    {1, 0, kWidthMapFilter, "awm", "Width Map"},
    {2, 0, kQualityMapFilter, "aqm", "Quality Map"},
    {3, 1, kRangeMapFilter, "arm", "Range Map Peak1"},
    {4, 1, kWidthMapFilter, "awm", "Width Map Peak1"},
    {5, 1, kQualityMapFilter, "aqm", "Quality Map Peak1"},
};

struct EntrySuffix {
    BundleEntry entry;
    const char* suffix; // after the last '_'
};
// Writing and reading share this table, so an entry named by BundleEntryName is recognized again
// by RecognizeBundleEntry.
const EntrySuffix kEntrySuffixes[] = {
    {BundleEntry::range, "Range.arm"},
    {BundleEntry::width, "Width.awm"},
    {BundleEntry::quality, "Quality.aqm"},
};

// wxString gives an empty string when the bytes are not valid UTF-8.
wxString FromUtf8(const std::string& s) {
    return wxString::FromUTF8(s.c_str());
}
std::string ToUtf8(const wxString& s) {
    return std::string(s.utf8_str());
}

// The name part of `path` (after the last '/').
std::string::size_type NameStart(const std::string& path) {
    // For "/data/a.b/scan" the last slash is at 9 and the name starts at 10, which keeps the dot
    // of a folder from passing for an extension.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// A new, empty file of our own at `pattern` + random + `suffix`; its path.
std::string CreateUniqueFile(const std::string& stem, const std::string& suffix) {
    // mkstemps wants the six X directly before the suffix, whose length it is told separately.
    std::string name = stem + ".XXXXXX" + suffix;
    // mkstemps writes the chosen name back over the X, so it needs a writable, null-terminated
    // copy.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // This creates the file as well as choosing the name, so no other process can take the name in
    // between. The caller has to remove the file, which is why callers hand the path to
    // OwnedTemporary.
    const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        throw SaveError("cannot create a temporary file beside " + stem + ": " +
                        std::strerror(errno));
    ::close(fd);
    return std::string(buffer.data());
}

// Removes the file it names when it goes, unless released.
class OwnedTemporary {
public:
    explicit OwnedTemporary(std::string path) : path_(std::move(path)) {}
    // Not copyable, since two owners would each remove the same path.
    OwnedTemporary(const OwnedTemporary&) = delete;
    OwnedTemporary& operator=(const OwnedTemporary&) = delete;
    ~OwnedTemporary() {
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    // Empty means there is nothing to remove.
    std::string path_;
};

void CopyFileIntoStream(const std::string& path, wxOutputStream& out) {
    wxFileInputStream in(FromUtf8(path));
    if (!in.IsOk())
        throw SaveError("cannot read back " + path);
    out.Write(in);
    // Write(in) stops at the end of the input or at an error on either side. Only an end-of-file
    // state on the input proves that the whole file was copied.
    if (!out.IsOk() || in.GetLastError() != wxSTREAM_EOF)
        throw SaveError("cannot copy " + path + " into the bundle");
}

// Copies the current entry into `out`, at most kLargestBundleEntry bytes.
void CopyEntryLimited(wxInputStream& in, wxFileOutputStream& out) {
    char buffer[64 * 1024];
    // Counts the bytes that really come out of the archive rather than trusting a size stated in
    // it.
    std::uint64_t total = 0;
    while (true) {
        in.Read(buffer, sizeof buffer);
        const size_t got = in.LastRead();
        total += got;
        // Checked before the write, so the temporary file never grows past the limit.
        if (total > kLargestBundleEntry)
            throw orv3d::Error(-1, "A bundle entry is larger than a map can be");
        if (got > 0 && !out.WriteAll(buffer, got))
            throw orv3d::Error(-1, "Cannot write a temporary file");
        // A read can deliver the last bytes and reach the end at once, so the data is written
        // before the stream's state is looked at.
        if (got == 0 || !in.IsOk())
            break;
    }
    // Reaching the end is normal; any other error means that the entry was cut short or damaged.
    if (in.GetLastError() != wxSTREAM_EOF && in.GetLastError() != wxSTREAM_NO_ERROR)
        throw orv3d::Error(-1, "A bundle entry cannot be read");
    // Closed explicitly because the destructor could not report a failed close.
    if (!out.Close())
        throw orv3d::Error(-1, "Cannot write a temporary file");
}

} // namespace

// The result points into a static table and stays valid; null means an unknown kind.
const MapKindInfo* FindMapKind(int32_t kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// Compares with the untranslated English title, so a translated window title finds nothing.
const MapKindInfo* FindMapKindByTitle(const std::string& title) {
    for (const auto& k : kKinds)
        if (title == k.title)
            return &k;
    return nullptr;
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
    const std::string name = path.substr(NameStart(path));
    // Any dot in the name counts as an extension, but one in a folder does not: "/data/a.b/scan"
    // with "arm" becomes "/data/a.b/scan.arm".
    if (extension.empty() || name.find('.') != std::string::npos)
        return path;
    return path + "." + extension;
}

BundleEntry RecognizeBundleEntry(const std::string& entry_name) {
    // The last underscore counts, because the bundle's own name may hold others:
    // "scan_01_Range.arm" leaves "Range.arm". A plain "Range.arm" without an underscore is not
    // recognized.
    const auto underscore = entry_name.rfind('_');
    if (underscore == std::string::npos)
        return BundleEntry::none;
    const std::string tail = entry_name.substr(underscore + 1);
    for (const auto& s : kEntrySuffixes)
        if (tail == s.suffix)
            return s.entry;
    return BundleEntry::none;
}

std::string BundleEntryName(const std::string& bundle_path, BundleEntry entry) {
    std::string name = bundle_path.substr(NameStart(bundle_path));
    // Only the last extension goes: "/data/scan.v2.apm" with the width entry gives
    // "scan.v2_Width.awm".
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    for (const auto& s : kEntrySuffixes)
        if (s.entry == entry)
            return name + "_" + s.suffix;
    return name;
}

// A null map counts as an empty one, so the callers need no check of their own.
bool HasRows(const orv3d::RangeMap* map) {
    return map != nullptr && map->count_profiles() > 0;
}

bool BundleHasContent(const orv3d::RangeMap* range, const orv3d::RangeMap* width,
                      const orv3d::RangeMap* quality) {
    return HasRows(range) || HasRows(width) || HasRows(quality);
}

void WriteBundle(const std::string& path, const orv3d::RangeMap* range,
                 const orv3d::RangeMap* width, const orv3d::RangeMap* quality) {
    // Refused before any temporary file is made.
    if (!BundleHasContent(range, width, quality))
        throw SaveError("none of the maps holds a row");
    const std::pair<BundleEntry, const orv3d::RangeMap*> maps[] = {
        {BundleEntry::range, range}, {BundleEntry::width, width}, {BundleEntry::quality, quality}};

    // Each map into a file of its own first: the library writes files, not streams. They go to
    // the temporary folder under short names of their own (the entry's name, made of the
    // bundle's, may be longer than a file name may be), with the entry's extension.
    std::vector<std::unique_ptr<OwnedTemporary>> parts;
    // Runs parallel to parts: kinds[i] tells which map the file parts[i] holds.
    std::vector<BundleEntry> kinds;
    for (const auto& [entry, map] : maps) {
        // Maps without rows are left out, so a bundle may hold one, two or three entries.
        if (!HasRows(map))
            continue;
        const std::string name = BundleEntryName(path, entry);
        // The owner is stored before the map is saved, so the file is removed even when saving
        // throws. The substr call takes the extension with its dot, such as ".arm".
        parts.push_back(std::make_unique<OwnedTemporary>(
            CreateUniqueFile(ToUtf8(wxFileName::GetTempDir()) + "/vz3dsuite-bundle-part",
                             name.substr(name.rfind('.')))));
        map->save_to_file(parts.back()->path().c_str());
        kinds.push_back(entry);
    }

    SaveThroughTemporary(path, [&](const std::string& temporary) {
        wxFileOutputStream file(FromUtf8(temporary));
        if (!file.IsOk())
            throw SaveError("cannot create " + temporary);
        {
            // The zip stream writes into file, so it lives in an inner block and is gone before
            // file is closed. Entry names are stored as UTF-8.
            wxZipOutputStream zip(file, -1, wxConvUTF8);
            for (size_t i = 0; i < parts.size(); ++i) {
                // The entry is named after the bundle the user chose, not after the temporary file
                // being written.
                if (!zip.PutNextEntry(FromUtf8(BundleEntryName(path, kinds[i])), wxDateTime::Now()))
                    throw SaveError("cannot start a bundle entry");
                CopyFileIntoStream(parts[i]->path(), zip);
            }
            // Closing writes the archive's directory, without which the bundle cannot be read, so
            // its result must be checked.
            if (!zip.Close())
                throw SaveError("cannot finish the bundle");
        }
        if (!file.Close())
            throw SaveError("cannot write " + temporary);
    });
}

orv3d::RangeMap ReadRangeMapFile(const std::string& path) {
    // Keeps wxWidgets from showing log messages of its own while the map loads.
    wxLogNull quiet;
    return orv3d::RangeMap(path.c_str());
}

void ReadBundle(const std::string& path, const std::function<void()>& on_entry,
                const std::function<void(BundleEntry, orv3d::RangeMap&&)>& on_map) {
    // Only a regular file: a FIFO or a device in its place is refused at once.
    std::FILE* handle = platform::open_regular_file(path);
    if (handle == nullptr)
        throw orv3d::Error(-1, "Cannot open the map file");
    wxFFileInputStream file(handle); // closes it
    if (!file.IsOk())
        throw orv3d::Error(-1, "Cannot open the map file");
    wxZipInputStream zip(file, wxConvUTF8);
    // The caller owns each entry it gets, hence the unique_ptr; a null entry ends the loop.
    while (std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()}) {
        // The name is asked for in its Unix form, and only the part after its last underscore
        // decides.
        const BundleEntry kind = RecognizeBundleEntry(ToUtf8(entry->GetName(wxPATH_UNIX)));
        if (kind != BundleEntry::none) {
            // The entry's name never becomes a path: our own fresh file takes its data.
            OwnedTemporary part(
                CreateUniqueFile(ToUtf8(wxFileName::GetTempDir()) + "/vz3dsuite-bundle-entry", ""));
            {
                // The inner block ends the stream's life before the map is read back from the same
                // path.
                wxFileOutputStream out(FromUtf8(part.path()));
                if (!out.IsOk())
                    throw orv3d::Error(-1, "Cannot write a temporary file");
                CopyEntryLimited(zip, out);
            }
            // Read before either callback runs, so an entry that is no valid map throws without
            // the caller having changed anything for it.
            orv3d::RangeMap map = ReadRangeMapFile(part.path());
            on_entry();
            on_map(kind, std::move(map));
        } else {
            // An entry of an unknown name is skipped, but on_entry still runs for it.
            on_entry();
        }
    }
}

std::string PeakPositionText(const std::vector<float>& values) {
    std::ostringstream out;
    // Streams print floats with six significant digits by default, so 123.456789 comes out as
    // 123.457. Each value ends its line with CR LF, the last one too; no values give an empty
    // text.
    for (float v : values)
        out << v << "\r\n";
    return out.str();
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
    try {
        platform::write_file_atomically(path, text);
    } catch (const platform::AtomicWriteError& e) {
        // Callers get SaveError for a failed save and need not know the platform's error type.
        throw SaveError(e.what());
    }
}

void SaveThroughTemporary(const std::string& target,
                          const std::function<void(const std::string& temporary)>& write) {
    try {
        // The callback must have finished with the temporary file, closed included, when it
        // returns. Exceptions it throws itself, such as the SaveError of WriteBundle, are not
        // translated here.
        platform::write_file_atomically_with(
            target, [&](const std::filesystem::path& temporary) { write(temporary.string()); });
    } catch (const platform::AtomicWriteError& e) {
        throw SaveError(e.what());
    }
}

int BitmapTypeForPath(const std::string& path) {
    const std::string name = path.substr(NameStart(path));
    const auto dot = name.rfind('.');
    // A name without a dot gives an empty extension, which matches no row and so ends as
    // wxBITMAP_TYPE_INVALID.
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    const struct {
        const char* ext;
        wxBitmapType type;
    } types[] = {
        {"bmp", wxBITMAP_TYPE_BMP},  {"jpg", wxBITMAP_TYPE_JPEG},  {"jpeg", wxBITMAP_TYPE_JPEG},
        {"jpe", wxBITMAP_TYPE_JPEG}, {"jif", wxBITMAP_TYPE_JPEG},  {"png", wxBITMAP_TYPE_PNG},
        {"tif", wxBITMAP_TYPE_TIFF}, {"tiff", wxBITMAP_TYPE_TIFF},
    };
    for (const auto& t : types)
        if (ext == t.ext)
            return t.type;
    return wxBITMAP_TYPE_INVALID;
}

} // namespace vz3dsuite::mapfiles
