// The installed file-chooser provider behind one lock, the request's start folder, and the
// selection's paths within the caller's buffer size.
#include "drivers/file_chooser.h"

#include "platform/provider_slot.h"

#include <filesystem>
#include <system_error>

namespace orv3d::driver {

namespace {

platform::dynload::ProviderSlot<FileChooserProvider> g_provider;

// The room the selection takes in the dialog's buffer: each string with its terminator, plus a
// final one. A single path of 254 characters needs 256.
size_t CharactersOf(const OpenFileSelection& selection) {
    size_t n = 1; // the final terminator
    for (const std::string& s : selection.strings)
        n += s.size() + 1;
    return n;
}

} // namespace

// Not inlined: the return address names the library that installs the provider.
__attribute__((noinline)) FileChooserProvider SetFileChooserProvider(FileChooserProvider provider) {
    return g_provider.set(std::move(provider), __builtin_return_address(0));
}

OpenFileResult ChooseFile(OpenFileRequest request) {
    // With the error code, a current folder that cannot be read gives an empty path and does not
    // throw.
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    request.initial_folder = here.size() < 260 ? here : std::string();
    const FileChooserProvider provider = g_provider.get();
    if (!provider)
        return {}; // headless: no one to ask
    OpenFileResult result = provider(request);
    // Turns an empty, oversized or unrequested multiple selection into a cancel, so a confirmed
    // result has at least one string.
    if (result.confirmed && (result.selection.strings.empty() ||
                             CharactersOf(result.selection) > request.buffer_chars ||
                             (!request.multiple_selection && result.selection.strings.size() > 1)))
        return {};
    return result;
}

std::vector<std::string> SelectedPaths(const OpenFileSelection& selection) {
    std::vector<std::string> paths;
    if (selection.strings.empty())
        return paths;
    // An offset inside the first string marks it as a full path. With "/data" and "a.txt", an
    // offset of 6 is past the 5 characters of the folder, so the result is "/data/a.txt".
    if (selection.strings.size() == 1 || selection.file_offset < selection.strings[0].size()) {
        paths.push_back(selection.strings[0]);
        return paths;
    }
    const std::filesystem::path folder = selection.strings[0];
    // An empty name ends the list.
    for (size_t i = 1; i < selection.strings.size() && !selection.strings[i].empty(); ++i)
        paths.push_back((folder / selection.strings[i]).string());
    return paths;
}

std::optional<std::string> ChooseOneFile(OpenFileRequest request) {
    request.multiple_selection = false;
    const OpenFileResult result = ChooseFile(std::move(request));
    const std::vector<std::string> paths = SelectedPaths(result.selection);
    // The confirmed flag must be tested too, since a provider may cancel and still leave strings
    // in its result.
    if (!result.confirmed || paths.empty())
        return std::nullopt;
    return paths.front();
}

} // namespace orv3d::driver
