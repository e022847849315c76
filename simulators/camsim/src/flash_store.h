#pragma once
// The flash of the served cameras kept in a file, so that a restart of camsim finds what the
// cameras stored (store defaults) as real cameras would after being switched off and on.
//
// The file is text: the line "camsim flash 1", then per camera "<name> <hex of its 64 KiB>"; a
// name served twice has two lines, in the order served. It is written beside itself and renamed
// whenever a camera's flash changes.
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace simulators::ecam {
class ECamera;
}

namespace camsim {

class FlashStore {
public:
    struct Camera {
        std::string name;
        simulators::ecam::ECamera* camera; // not owned; null for a device without flash
    };

    // Reads `path` (a missing file is an empty store) and powers every camera up from its saved
    // flash. Throws std::runtime_error, naming the file and the reason, for a file that cannot be
    // read or does not parse, and for a folder in which the file could not be saved: a store
    // that would lose what the cameras keep is refused before anything is served.
    FlashStore(std::filesystem::path path, std::vector<Camera> cameras);

    // Writes the file when a camera's flash differs from what it holds; throws on failure, and
    // tries again at the next call (the file keeps what it held before).
    void save_changes();

private:
    std::string text() const;

    std::filesystem::path path_;
    std::vector<Camera> cameras_;
    std::vector<std::vector<uint8_t>> saved_; // per camera, the flash the file holds
};

} // namespace camsim
