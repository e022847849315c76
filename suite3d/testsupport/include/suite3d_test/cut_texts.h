#pragma once
// The texts of a window that a user cannot read whole: a label, button, check box, radio button,
// choice, spin field or slider given less room than the toolkit's best size for it, a text
// field narrower than the text it shows, and a control that reaches out of a window it lies in
// (each window inside its parent; not the rows of a top-level window, nor what a window that
// scrolls its contents holds). The notebook pages that are not shown are looked at too: the
// toolkit lays them out at the notebook's size.
//
// GUI thread only.
#include <string>
#include <vector>

class wxWindow;

namespace suite3d_test {

// One line per control cut ("wxStaticText 'Min': 24x17, needs 27x17"), for `window` and every
// window below it that is shown, and every notebook page.
std::vector<std::string> CutTexts(wxWindow* window);

} // namespace suite3d_test
