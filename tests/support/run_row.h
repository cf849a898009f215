// How the fault table makes a run: each executable that runs the table
// links its own definition (support/run_row_host.cpp: the host build's
// module code; emu/run_row_real.cpp: the DOS build's .COM under the
// emulated CPU).
#pragma once

#include "sim/machine_setup.h"
#include "sim/run_result.h"

namespace test {

// Runs `program` (TorviProgram or LidraProgram) on `scenario`.
sim::RunResult RunRow(const sim::Scenario& scenario, void (*program)());

}  // namespace test
