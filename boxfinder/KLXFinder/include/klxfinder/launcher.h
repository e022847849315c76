#pragma once
// Starting the programs the finder hands a box to: the web browser and the remote display.
// Every argument goes to the program as it is (an argument array, no shell), and the address is
// always the numeric one, never a text a box sent.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace klxfinder {

// Starts `program` (looked up in PATH) with `arguments`; does not wait for it. False when it
// cannot be started.
bool spawn_program(const std::string& program, const std::vector<std::string>& arguments);

// "http://<dotted address>" through the opener; `address` in network byte order.
bool open_web_page(const std::string& opener, uint32_t address);

// The remote-display archive, copied into a private folder (mode 0700) while the finder runs and
// removed with the object. Without the source file it is unavailable.
class RemoteDisplay {
public:
    explicit RemoteDisplay(const std::filesystem::path& archive);
    ~RemoteDisplay();
    RemoteDisplay(const RemoteDisplay&) = delete;
    RemoteDisplay& operator=(const RemoteDisplay&) = delete;

    bool available() const { return !copy_.empty(); }
    const std::filesystem::path& archive_copy() const { return copy_; }
    // "<launcher> -jar <copy> <dotted address>"; false when unavailable or it cannot start.
    bool launch(const std::string& launcher, uint32_t address) const;
    // Removes the copy and its folder (also done by the destructor).
    void remove();

private:
    std::filesystem::path folder_;
    std::filesystem::path copy_;
};

// "TcpDisplay.jar" in the installation's data folder (share/klxfinder beside bin).
std::filesystem::path installed_archive();

} // namespace klxfinder
