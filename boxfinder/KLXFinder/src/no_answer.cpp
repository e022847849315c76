// The text of a search without answers, from the paths it went by and the network's ports.
#include "klxfinder/no_answer.h"

#include "boxfinder/search_paths.h"

namespace klxfinder {

// Builds the message for a search that nobody answered, telling a search that was never sent from
// one that went out unheard.
std::string NoAnswerText(const std::vector<boxfinder::SearchPath>& searched,
                         const boxfinder::BoxNetwork& network) {
    std::string text = "No device answered.\n";
    // With nothing sent, advice about devices and firewall ports would not help, so the text ends
    // with the interface hint.
    if (searched.empty()) {
        return text + "The search could not be sent on any network.\n"
                      "Check that this PC's network interface to the devices is up and has an "
                      "IPv4 address.";
    }
    text += "Searched on: ";
    // The separator goes before each path but the first: two paths read "A, B".
    for (size_t k = 0; k < searched.size(); ++k)
        text += (k == 0 ? "" : ", ") + boxfinder::DescribePath(searched[k], network);
    return text +
           ".\nCheck that the devices are switched on and connected to one of these "
           "networks, and that no firewall on this PC blocks the UDP ports " +
           std::to_string(network.box_port) + ", " + std::to_string(network.local_port) + " and " +
           std::to_string(network.snmp_port) + ".";
}

} // namespace klxfinder
