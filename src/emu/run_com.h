// Running a real .COM program (the DOS build's TORVI.COM, LIDRA.COM) on a
// fresh simulated PC under the emulated CPU, as sim::Run runs the host
// build's module code.
#pragma once

#include <string>

#include "sim/scenario.h"

namespace emu {

// Loads the .COM file `comFile` at 1000:0100 behind the prefix that the
// machine builds and runs it in a forked child, on a PC built from
// `scenario`; returns what the run left, as sim::Run does. A file that
// cannot be read, or that DOS could not load, makes a result with
// `failure` set.
sim::RunResult RunCom(const sim::Scenario& scenario, const std::string& comFile);

}  // namespace emu
