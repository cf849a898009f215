// Running a program on the simulated PC from a fuzz target.
//
// Every run is a forked child, as at a real program start; the child's
// coverage counters travel back to the fuzzer's process so that the
// fuzzer sees what the input reached. A run that the simulated PC had to
// stop, or that died, is a finding: the target aborts with the reason.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

#include "harness/run.h"
#include "sim/scenario.h"

namespace fuzz {

// Runs `program` on `scenario`; returns only when the program ended
// through DOS.
sim::RunResult RunProgram(const sim::Scenario& scenario, const std::function<void()>& program);

// A property of the run failed: prints `what` and aborts.
[[noreturn]] void Finding(const std::string& what);
inline void Check(bool holds, const std::string& what) {
    if (!holds) Finding(what);
}

// A PC with an empty hard disk C: (a fresh folder per process), a CD drive
// E: without a disc, the redirector watching E:, NCD=C:\NCD.
sim::Scenario BasePc();

}  // namespace fuzz
