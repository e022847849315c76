#pragma once
// The two searches of the box finder. Both run on one thread (the finder's worker) while nothing
// else touches the list; failures go to the network's error sink.
#include "boxfinder/box_entry.h"

#include <string_view>

namespace boxfinder {

// "Who?", then "Get?" after the first quiet window; ends after the second. Appends a KLXBox for
// each new sender of a description and completes it from its capability reply.
void DiscoverBoxes(BoxList* list, const BoxNetwork& network);

// The SNMP query; appends a Droskel for each device server that answers from an address not yet
// listed. 0, or -1 without a list or when no socket can be made.
int DiscoverSerialServers(BoxList* list, const BoxNetwork& network, std::string_view community);

// Both searches, the boxes' first, into one list. They meet the same faults (a host without a
// route for the broadcast fails every send alike): each failure is told once.
void DiscoverAll(BoxList* list, const BoxNetwork& network, std::string_view community);

} // namespace boxfinder
