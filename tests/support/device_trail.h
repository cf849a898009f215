// The device requests of a run written as the tests compare them: by kind
// ("status", "info", "eject", "reset", "close"; anything else as "command
// C control K"), in order, a run of two or more of one kind as "kind+".
#pragma once

#include <string>

#include "sim/machine.h"

namespace test {

std::string RequestTrail(const sim::RunResult& result);

// The drives (CX) that the device requests went to, each once, in order.
std::string RequestDrives(const sim::RunResult& result);

// The drives that the program asked the extension about (150Bh).
std::string DriveChecks(const sim::RunResult& result);

}  // namespace test
