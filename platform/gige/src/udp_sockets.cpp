// The process's UDP sockets found through /proc/self/fd, and a shutdown that ends a socket's
// pending requests.
#include "udp_sockets.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace platform::gige::detail {

namespace {

bool same(const UdpSocket& a, const UdpSocket& b) {
    return a.fd == b.fd && a.inode == b.inode;
}

} // namespace

std::vector<UdpSocket> udp_sockets() {
    std::vector<UdpSocket> found;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return found;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(dir))
            continue;
        int type = 0;
        socklen_t length = sizeof type;
        if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
            type != SOCK_DGRAM)
            continue;
        sockaddr_in local{};
        length = sizeof local;
        struct stat st {};
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || fstat(static_cast<int>(fd), &st) != 0)
            continue;
        found.push_back(
            {static_cast<int>(fd), st.st_ino, local.sin_addr.s_addr, ntohs(local.sin_port)});
    }
    closedir(dir);
    return found;
}

std::optional<UdpSocket> one_new_socket(const std::vector<UdpSocket>& before,
                                        const std::vector<UdpSocket>& after,
                                        std::uint32_t address) {
    std::optional<UdpSocket> found;
    for (const UdpSocket& s : after) {
        if (s.address != address || s.port == 0 ||
            std::any_of(before.begin(), before.end(),
                        [&](const UdpSocket& b) { return same(b, s); }))
            continue;
        if (found)
            return std::nullopt; // another socket came at the same time: none is sure to be it
        found = s;
    }
    return found;
}

void shut_down(const UdpSocket& socket) {
    struct stat st {};
    if (socket.fd < 0 || fstat(socket.fd, &st) != 0 || st.st_ino != socket.inode ||
        !S_ISSOCK(st.st_mode))
        return;
    // The sending side only: what waits for an answer on the socket goes on waiting its time,
    // the core's receiving code is not handed an end of stream it does not expect.
    shutdown(socket.fd, SHUT_WR);
}

} // namespace platform::gige::detail
