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
// for more than 60 seconds of real time, `failure` says so. The host
// build's start-up comes first (sim/program_start.h): in a block smaller
// than 64 KiB the program does not start.
sim::RunResult Run(const sim::Scenario& scenario, const std::function<void()>& program);

// Runs `loader` as Run runs a program, without the host build's start-up:
// what it loads (a real .COM) brings start-up code of its own.
sim::RunResult RunLoader(const sim::Scenario& scenario, const std::function<void()>& loader);

// For a test body running inside Run: records a line for the parent
// (RunResult::notes).
void Note(const std::string& line);

}  // namespace harness
