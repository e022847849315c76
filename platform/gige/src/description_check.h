#pragma once
// A check of a GenICam description before its features are used: a node whose value, limits or
// state lead back to itself through other nodes would be followed without end by the feature
// library.
#include <cstddef>

namespace platform::gige::detail {

// Whether some node of the description refers to itself through its pValue, pMin, pIsLocked
// (or any other p-element but pInvalidator, pSelected and pFeature, which are not followed to
// evaluate a node). The text is read as the feature library reads it: up to the first error.
bool has_reference_cycle(const char* xml, std::size_t size);

} // namespace platform::gige::detail
