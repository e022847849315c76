#pragma once
// The two searches of the box finder. Both run on one thread (the finder's worker) while nothing
// else touches the list; failures go to the network's error sink.
#include "boxfinder/box_entry.h"

#include <string_view>
#include <vector>

namespace boxfinder {

// "Who?", then "Get?" after the first quiet window, each by every path of SearchPaths(); ends after
// the second window. Appends a KLXBox for each new sender of a description, with the path it
// answered by, and completes it from its capability reply.
void DiscoverBoxes(BoxList* list, const BoxNetwork& network);

// The SNMP query; appends a Droskel for each device server that answers from an address not yet
// listed. 0, or -1 without a list or when no socket can be made.
int DiscoverSerialServers(BoxList* list, const BoxNetwork& network, std::string_view community);

// Both searches, the boxes' first, into one list, by the same paths (search_paths.h). They meet
// the same faults (a host without a route for the broadcast fails every send alike): each failure
// is told once. Returns the paths by which a query went: the networks searched.
std::vector<SearchPath> DiscoverAll(BoxList* list, const BoxNetwork& network,
                                    std::string_view community);

} // namespace boxfinder
