#include "player_fixture.h"

#include <fstream>
#include <sstream>

namespace tavrin_test {

std::string edited_xml(CameraXml base, const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& edits) {
    std::ifstream in(camera_xml(base), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string xml = s.str();
    for (const auto& [from, to] : edits)
        for (std::size_t at = xml.find(from); at != std::string::npos;
             at = xml.find(from, at + to.size()))
            xml.replace(at, from.size(), to);
    const std::string path = std::string(TAVRIN_TEST_OUT) + "/" + name;
    std::ofstream(path, std::ios::binary) << xml;
    return path;
}

} // namespace tavrin_test
