// Tesk-K5-g9: exposure clock 3/4 of the pixel clock, window width step 96, grade g9.
#include "k5/k5.h"

const k5::ModelConstants k5::model{k5::ExposureClock::three_quarters, 96, k5::kGradeG9};
