// The map, bundle, frame and peak commands: files asked for, read and written, empty maps told,
// and failures shown in each command's error box.
#include "vz3dsuite/map_file_commands.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "orv3d/client/range_map.h"
#include "vz3dsuite/handler_guard.h"
#include "vz3dsuite/prompts.h"

namespace vz3dsuite {

namespace mf = mapfiles;

namespace {

// Both flag sets ask the dialog itself to change the current folder; EnterFolderOf does it again
// for prompts that answer without a real dialog.
constexpr int kOpenFlags = wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR;
constexpr int kSaveFlags = wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR;

std::string ToUtf8(const wxString& s) {
    return std::string(s.utf8_str());
}

// The folder of the chosen file becomes the current one, whichever prompts answered.
void EnterFolderOf(const wxString& path) {
    const wxString folder = wxFileName(path).GetPath();
    wxLogNull quiet; // a folder that has gone fails the command's own work later
    // A bare file name has an empty folder part, and the current folder then stays as it is.
    if (!folder.empty())
        wxSetWorkingDirectory(folder);
}

CommandErrorBox LoadMapBox(wxWindow* parent) {
    return {_("Error Loading Range Map"), _("There was an unknown error loading the file"), parent};
}
CommandErrorBox SaveMapBox() {
    return {_("Error Saving File"), _("There was an error saving the range map"), nullptr};
}
CommandErrorBox SavePictureBox(wxWindow* parent) {
    return {_("Error Saving File"), _("There was an error saving the picture: %s"), parent};
}

// A map without a profile row has nothing to write: the user is told so, not that memory ran
// out. True when the map has rows.
bool TellWhenEmpty(const orv3d::RangeMap& map, const mf::MapKindInfo& info, wxWindow* parent) {
    // HasRows also takes a null pointer, but callers here pass a reference and so must have a map
    // object in the slot first.
    if (mf::HasRows(&map))
        return true;
    // The kind table holds its titles as plain English, so the title is translated here, as it
    // enters the message.
    GetPrompts().MessageBox(wxString::Format(_("The %s holds no profiles yet: there is nothing to "
                                               "save. Grab or open a map first."),
                                             wxGetTranslation(info.title)),
                            _("Error Saving File"), wxOK | wxICON_ERROR, parent);
    return false;
}

} // namespace

// Returns the chosen path in UTF-8. An empty string means the prompt was cancelled, and callers
// then stop without a message.
std::string AskFileToOpen(const wxString& title, const char* filter, wxWindow* parent) {
    const wxString path = GetPrompts().FileSelector(title, wxEmptyString, wxEmptyString,
                                                    wxEmptyString, filter, kOpenFlags, parent);
    if (path.empty())
        return {};
    EnterFolderOf(path);
    return ToUtf8(path);
}

// The struct holds pointers to the suite's variables, not the maps themselves, so each command
// works on whatever is current when it runs. Those variables must outlive this object.
MapFileCommands::MapFileCommands(SuiteMaps maps, MapFileHost& h) : data(maps), host(h) {}

std::string MapFileCommands::AskOpen(const wxString& title, const char* filter) {
    return AskFileToOpen(title, filter, host.DialogParent());
}

// The extension is added after the prompt and only to a name without a dot: with "apm", "scan"
// becomes "scan.apm" while "scan.v2" stays as typed. An empty result means cancelled.
std::string MapFileCommands::AskSave(const wxString& title, const wxString& filter,
                                     const char* extension) {
    const wxString path =
        GetPrompts().FileSelector(title, wxEmptyString, wxEmptyString, wxEmptyString, filter,
                                  kSaveFlags, host.DialogParent());
    if (path.empty())
        return {};
    EnterFolderOf(path);
    return mf::WithDefaultExtension(ToUtf8(path), extension);
}

// The entry's enum value is the slot number, so BundleEntry::none must not get here. The old map
// is destroyed once the new one is built, and a pointer taken from the slot earlier is then
// dangling.
void MapFileCommands::Replace(mf::BundleEntry entry, orv3d::RangeMap&& map) {
    *data.maps[static_cast<int>(entry)] = std::make_unique<orv3d::RangeMap>(map);
}

// Puts the three factors back to neutral; called when a range map is opened and for each entry of
// a bundle.
void MapFileCommands::ResetFactors() {
    *data.factorG = *data.factorU = *data.factorV = 1.0f;
}

void MapFileCommands::OpenMap(mf::BundleEntry entry) {
    // Indexed by the enum value, so the order must stay range, width, quality.
    const char* filters[] = {mf::kRangeMapFilter, mf::kWidthMapFilter, mf::kQualityMapFilter};
    const std::string path =
        AskOpen(_("Select a Range Map File to Open"), filters[static_cast<int>(entry)]);
    if (path.empty())
        return;
    RunGuarded(LoadMapBox(host.DialogParent()), [&] {
        // The file is read before the slot is touched: when reading throws, the old map, the
        // factors and the windows stay as they were.
        Replace(entry, mf::ReadRangeMapFile(path));
        // Only a new range map resets the factors and enables the save-frame commands; a width or
        // quality map leaves both alone.
        if (entry == mf::BundleEntry::range) {
            ResetFactors();
            host.EnableSaveFrameCommands();
        }
        host.ShowMapWindows(entry);
    });
}

void MapFileCommands::OpenBundle() {
    const std::string path = AskOpen(_("Select a Map File to Open"), mf::kBundleOpenFilter);
    if (path.empty())
        return;
    RunGuarded(LoadMapBox(host.DialogParent()), [&] {
        // Maps go into their slots one at a time as ReadBundle delivers them, not all together at
        // the end.
        mf::ReadBundle(
            path, [&] { ResetFactors(); },
            [&](mf::BundleEntry entry, orv3d::RangeMap&& map) {
                Replace(entry, std::move(map));
                // The flag is optional and is raised only once the new map is in its slot.
                if (data.newData0 != nullptr)
                    *data.newData0 = true;
            });
        host.EnableSaveFrameCommands();
        // All three windows are shown whichever entries the bundle held; a map it lacked keeps its
        // earlier content.
        for (auto entry :
             {mf::BundleEntry::range, mf::BundleEntry::width, mf::BundleEntry::quality})
            host.ShowMapWindows(entry);
    });
}

void MapFileCommands::SaveBundle() {
    const std::string path =
        AskSave(_("Enter the File Name To Save"), _(mf::kBundleSaveFilter), "apm");
    if (path.empty())
        return;
    // Slots 0 to 2 are the range, width and quality maps of the first peak; the Peak1 maps in
    // slots 3 to 5 do not go into a bundle.
    const orv3d::RangeMap* range = data.maps[0]->get();
    const orv3d::RangeMap* width = data.maps[1]->get();
    const orv3d::RangeMap* quality = data.maps[2]->get();
    RunGuarded(SaveMapBox(), [&] {
        // WriteBundle refuses empty maps too, but with an exception; asking first gives the user
        // the real reason instead of the general save error.
        if (!mf::BundleHasContent(range, width, quality)) {
            GetPrompts().MessageBox(_("None of the maps holds any data: there is nothing to save"),
                                    _("Error Saving File"), wxOK | wxICON_ERROR, nullptr);
            return;
        }
        mf::WriteBundle(path, range, width, quality);
    });
}

void MapFileCommands::SaveMap(int32_t kind) {
    const mf::MapKindInfo* info = mf::FindMapKind(kind);
    const std::string path =
        AskSave(_("Enter the File Name To Save"), info ? info->filter : mf::kRangeMapFilter,
                info ? info->extension : "");
    // The kind must be known before it is used as an index into data.maps below.
    if (path.empty() || info == nullptr)
        return;
    const orv3d::RangeMap& map = **data.maps[kind];
    if (!TellWhenEmpty(map, *info, nullptr))
        return;
    RunGuarded(SaveMapBox(), [&] {
        mf::SaveThroughTemporary(path, [&](const std::string& t) { map.save_to_file(t.c_str()); });
    });
}

void MapFileCommands::SaveMapImage(int32_t kind) {
    const std::string path = AskSave(_("Enter a File Name To Save"), _(mf::kMapImageFilter), "bmp");
    const mf::MapKindInfo* info = mf::FindMapKind(kind);
    if (path.empty() || info == nullptr)
        return;
    const orv3d::RangeMap& map = **data.maps[kind];
    if (!TellWhenEmpty(map, *info, host.DialogParent()))
        return;
    RunGuarded(SavePictureBox(host.DialogParent()), [&] {
        // The picture is the map's frame converted to 8-bit samples; the map itself is const and
        // keeps its values.
        const orv3d::Frame picture =
            map.get_frame().scale_depth(ORV3D_DATATYPE_UINT8, 0.0, 255.0, 0.0, 255.0);
        mf::SaveThroughTemporary(path,
                                 [&](const std::string& t) { picture.save_to_file(t.c_str()); });
    });
}

void MapFileCommands::SaveFrame() {
    const std::string path = AskSave(_("Enter a File Name To Save"), mf::kSaveFrameFilter, "png");
    if (path.empty())
        return;
    const int answer = GetPrompts().MessageBox(
        _("Do you want to save the extra peak information with the frame?"),
        _("Save Extra Information"), wxYES_NO | wxCANCEL | wxICON_QUESTION, host.DialogParent());
    // Cancel, or any answer other than Yes and No, drops the save even though a file name was
    // already chosen.
    if (answer != wxYES && answer != wxNO)
        return;
    const orv3d::Frame& frame = answer == wxYES ? **data.liveFrame1 : **data.liveFrame;
    RunGuarded({_("Error Saving Frame to File"), _("There was an error saving the frame to a file"),
                host.DialogParent()},
               [&] {
                   mf::SaveThroughTemporary(
                       path, [&](const std::string& t) { frame.save_to_file(t.c_str()); });
               });
}

void MapFileCommands::SavePeakPositions() {
    const std::string path =
        AskSave(_("Enter the File Name To Save"), _(mf::kPeakTextFilter), "txt");
    if (path.empty())
        return;
    // The text is built inside the guard too, so a failure there ends in the same error box.
    RunGuarded({_("Error Saving File"), _("There was an error saving the peak values"), nullptr},
               [&] { mf::WriteFileAtomically(path, mf::PeakPositionText(*data.profile0)); });
}

void MapFileCommands::Save3DImage(const wxImage& picture) {
    const std::string path = AskSave(_("Enter a File Name To Save"), mf::kSave3DImageFilter, "png");
    if (path.empty())
        return;
    // The type comes from the final path, default extension included: "view" has become "view.png"
    // and gives PNG.
    const int type = mf::BitmapTypeForPath(path);
    RunGuarded(SavePictureBox(host.DialogParent()), [&] {
        // Both checks throw inside the guard, so they are reported in the same box as a failed
        // write.
        if (type == wxBITMAP_TYPE_INVALID)
            throw mf::SaveError("no picture format has the extension of " + path);
        if (!picture.IsOk())
            throw mf::SaveError("there is no picture to save");
        mf::SaveThroughTemporary(path, [&](const std::string& t) {
            // The type is passed explicitly, so the temporary's name has no say in the format.
            // SaveFile reports failure by returning false, which has to become an exception to
            // stop the save.
            if (!picture.SaveFile(wxString::FromUTF8(t.c_str()), static_cast<wxBitmapType>(type)))
                throw mf::SaveError("cannot write " + t);
        });
    });
}

} // namespace vz3dsuite
