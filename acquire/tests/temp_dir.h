#pragma once
// A fresh folder per test, removed afterwards.
#include "platform/temp_dir.h"

namespace acquire_test {

using TempDir = platform::testing::TempDir;

} // namespace acquire_test
