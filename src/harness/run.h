// Running a program on a fresh simulated PC, in a child process of its own,
// as at a real program start (the fuzz targets run in their own process
// instead: in_process.h).
#pragma once

#include <functional>
#include <string>

#include "harness/result.h"
#include "sim/machine_setup.h"
#include "sim/run_result.h"

namespace harness {

// Runs `program` on a PC built from `scenario` in a forked child and returns
// what the run left. The program ends through DOS function 4Ch; if it
// returns, crashes, runs past the scenario's limit of simulated time or
// for more than 60 seconds of real time, `failure` says so.
sim::RunResult Run(const sim::Scenario& scenario, const std::function<void()>& program);

// For a test body running inside Run: records a line for the parent
// (RunResult::notes).
void Note(const std::string& line);

}  // namespace harness
