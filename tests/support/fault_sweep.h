// Runs a program on a scenario again and again with the Nth failable call
// of one source failing, N = 1, 2, ... until no fault fires, and checks
// that every run ends through DOS with an expected exit code, never in a
// crash or a call the simulated PC cannot answer.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "harness/in_process.h"
#include "sim/machine_setup.h"
#include "sim/run_result.h"
#include "support/scenario_builder.h"

namespace test {

struct FaultSweep {
    std::string label;               // names the case in failure messages
    std::function<void(Pc&)> setUp;  // the scenario, on a fresh PC for each run
    void (*program)();               // the program's entry
    // How a run is made: the host build's module code by default, in this
    // process (a sweep makes hundreds of runs, and the fork of a test
    // process costs more than the run; each run still starts as a program
    // start: the modules' image put back, a new machine).
    std::function<sim::RunResult(const sim::Scenario&, void (*)())> runner = harness::RunInProcess;
    sim::FaultSource source = sim::FaultSource::Dos;
    bool persistent = false;
    uint16_t error = 0x1F;
    std::set<int> exitCodes = {0};  // what each run may end with; empty: any
    // For TORVI and LIDRA: each run's exit code is the one that its
    // screen's end calls for (ExitCodeShown).
    bool codeAsShown = false;
    // More checks on each run, with the number of the failing call.
    std::function<void(const sim::RunResult&, unsigned)> check;
    // A long sweep split into `slices` cases that run side by side: this
    // one makes the runs N = slice + 1, slice + 1 + slices, ... (together
    // the slices make every run of the whole sweep).
    unsigned slice = 0, slices = 1;
};

// The number of runs (of its slice) in which the fault fired.
unsigned RunFaultSweep(const FaultSweep& sweep);

// How many of the runs N = 1 to `runs` fall into `slice` of `slices`: what
// a slice must reach for the whole sweep to reach `runs`.
unsigned RunsOfSlice(unsigned runs, unsigned slice, unsigned slices);

// The failable calls of `source` in `clean`'s log: a sweep on the same
// scenario fires its fault in as many runs.
unsigned FailableCalls(const sim::RunResult& clean, sim::FaultSource source);

// The number (as a DOS fault plan counts them) of the first failable DOS
// call in `clean`'s log for which `which` holds, after `skip` such calls;
// 0 when there is none.
unsigned FailableDosCall(const sim::RunResult& clean, const std::function<bool(const sim::LogEntry&)>& which,
                         unsigned skip = 0);

}  // namespace test
