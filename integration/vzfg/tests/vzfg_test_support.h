#pragma once
// What the frame-grabber layer's tests share: the seven calls over one back end (the export
// frame's templates, so that several back ends live in one test program), configuration files
// in a fresh folder, and a scripted open-file dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "drivers/file_chooser.h"
#include "export_frame.h"
#include "platform/temp_dir.h"

namespace vzfg::test {

template <class Backend>
struct Api {
    static vzFgHandle Init(const std::string& config) {
        return exports::InitFG<Backend>(config.c_str());
    }
    static void Release(vzFgHandle h) { exports::ReleaseFG<Backend>(h); }
    static int32_t SetSize(vzFgHandle h, int32_t* w, int32_t* hg) {
        return exports::SetSize<Backend>(h, w, hg);
    }
    static int32_t Start(vzFgHandle h) { return exports::StartGrab<Backend>(h); }
    static int32_t Stop(vzFgHandle h) { return exports::StopGrab<Backend>(h); }
    static int32_t Wait(vzFgHandle h, int32_t ms) { return exports::Wait<Backend>(h, ms); }
    static void* Get(vzFgHandle h, void* dst, int32_t* size) {
        return exports::GetImage<Backend>(h, dst, size);
    }
    // The next image's pointer after a successful wait, or null; `size` gets its size.
    static const uint8_t* Next(vzFgHandle h, int32_t ms = 1000, int32_t* size = nullptr) {
        int32_t n = 0;
        if (Wait(h, ms) != VZFG_OK)
            return nullptr;
        auto* p = static_cast<const uint8_t*>(Get(h, nullptr, &n));
        if (size != nullptr)
            *size = n;
        return p;
    }
};

// A folder with a file of the given name and text in it.
struct ConfigFolder {
    platform::testing::TempDir dir{"vzfg"};
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// Answers every open-file dialog with `path` while it lives, and remembers the last request.
class ScriptedChooser {
public:
    explicit ScriptedChooser(std::string path) {
        previous_ = orv3d::driver::SetFileChooserProvider(
            [this, path](const orv3d::driver::OpenFileRequest& r) {
                asked = r;
                orv3d::driver::OpenFileResult result;
                result.confirmed = true;
                result.selection.strings = {path};
                result.selection.file_offset = path.rfind('/') + 1;
                return result;
            });
    }
    ~ScriptedChooser() { orv3d::driver::SetFileChooserProvider(previous_); }
    orv3d::driver::OpenFileRequest asked;

private:
    orv3d::driver::FileChooserProvider previous_;
};

} // namespace vzfg::test
