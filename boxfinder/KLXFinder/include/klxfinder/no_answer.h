#pragma once
// What the finder says when a search found no device: that nothing answered, on which networks it
// searched, and what to check.
#include "boxfinder/box_network.h"

#include <string>
#include <vector>

namespace klxfinder {

// Three lines: "No device answered.", the networks searched ("Searched on: eth1
// (192.168.7.1/24), ...") or that none could be, and what to check.
std::string NoAnswerText(const std::vector<boxfinder::SearchPath>& searched,
                         const boxfinder::BoxNetwork& network);

} // namespace klxfinder
