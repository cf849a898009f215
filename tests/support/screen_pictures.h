// Two screens that a test expected to be the same, as one picture: where a
// check of a screen fails, the test's output folder gets them side by side.
#pragma once

#include <string>

#include "sim/run_result.h"

namespace test {

// Writes `left` | `right` as a PNG into the output folder of the tests,
// named after the running test; returns a line for the failure message
// that names the file (or says why there is none).
std::string PictureOfTwoScreens(const sim::RunResult& left, const sim::RunResult& right, const char* leftName,
                                const char* rightName);

}  // namespace test
