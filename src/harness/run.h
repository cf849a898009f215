// Running a program on a fresh simulated PC, in a child process of its own,
// as at a real program start.
#pragma once

#include <functional>
#include <string>

#include "harness/result.h"
#include "sim/scenario.h"

namespace harness {

// Runs `program` on a PC built from `scenario` in a forked child and returns
// what the run left. The program ends through DOS function 4Ch; if it
// returns, crashes, runs past the scenario's limit of simulated time or
// for more than 60 seconds of real time, `failure` says so.
sim::RunResult Run(const sim::Scenario& scenario, const std::function<void()>& program);

// For a test body running inside Run: records a line for the parent
// (RunResult::notes).
void Note(const std::string& line);

// Runs `hook` in the child after it has sent the result, just before it
// ends (the fuzz targets hand the child's coverage to the parent there).
void SetChildEndHook(std::function<void()> hook);

}  // namespace harness
