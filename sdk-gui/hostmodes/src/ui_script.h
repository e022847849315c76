// Plays the user's part on windows shown by stand-alone calls: steps run on the GUI thread of
// whichever QApplication comes to exist (one a call makes inside itself included), each step
// retried every 20 ms until it reports done.
#pragma once

#include <functional>
#include <vector>

namespace hostscript {

// A step returns true once it has done its part.
using Step = std::function<bool()>;

// Replaces the script; runs once a QApplication exists (now or when one is made).
void install(std::vector<Step> steps);
// The number of steps done so far.
int completed();

} // namespace hostscript
