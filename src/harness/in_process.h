// Running a program on a fresh simulated PC in this process, for the fuzz
// targets and the tests' fault sweeps, which make many runs: no fork per
// run. The run starts as a program start does: the
// modules' whole data image put back (module_image.h) and a machine built
// anew; the program's end leaves the run by an exception thrown from the
// machine's end of run, never from module code. A crash of the program
// is a crash of this process (a fuzzer keeps the input that did it, a test
// fails); the other tests run in a child each (run.h), where a crash is a
// result.
#pragma once

#include <functional>

#include "sim/machine_setup.h"
#include "sim/run_result.h"

namespace harness {

// Runs `program` on a PC built from `scenario` and returns what the run
// left. The program ends through DOS function 4Ch; if it returns or runs
// past the scenario's limit of simulated time, `failure` says so.
sim::RunResult RunInProcess(const sim::Scenario& scenario, const std::function<void()>& program);

}  // namespace harness
