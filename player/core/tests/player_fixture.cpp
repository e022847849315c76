// A UDP port held for a test, and camera descriptions with chosen features taken away.
#include "player_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tavrin_test {

// Holds a UDP port for a test and writes edited camera descriptions. The zeroed address asks for
// every interface and a free port of the system's choice, so the number is known only after
// getsockname.
HeldPort::HeldPort() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
}

HeldPort::~HeldPort() {
    close(fd_);
}

std::string edited_xml(CameraXml base, const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& edits) {
    std::ifstream in(camera_xml(base), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string xml = s.str();
    // The search resumes after the inserted text, so a replacement that contains its own search
    // string is not matched again and the loop ends.
    for (const auto& [from, to] : edits)
        for (std::size_t at = xml.find(from); at != std::string::npos;
             at = xml.find(from, at + to.size()))
            xml.replace(at, from.size(), to);
    return write_test_file(name, xml);
}

} // namespace tavrin_test
