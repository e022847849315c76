#pragma once
// A dialog resource of a test, written to a folder of its own and loaded into the toolkit's
// resource registry once per program (the registry keeps what it loaded).
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <wx/xrc/xmlres.h>

#include "platform/temp_dir.h"
#include "vz3dsuite/slider_controls.h"

namespace suite3d_test {

// True when `text` loaded; `name` names the file (and its folder).
inline bool LoadTestResource(const std::string& name, const char* text) {
    wxXmlResource::Get()->InitAllHandlers();
    vz3dsuite::RegisterSliderResourceHandler();
    // Kept to the end of the program: the registry reads the file again when it changes.
    static std::vector<std::unique_ptr<platform::testing::TempDir>> folders;
    folders.push_back(std::make_unique<platform::testing::TempDir>("vz3dsuite-" + name));
    const auto file = folders.back()->path / (name + ".xrc");
    std::ofstream(file) << text;
    return wxXmlResource::Get()->Load(file.string());
}

} // namespace suite3d_test
