// run_bench: what a run on the simulated PC costs. Not a test and not a
// target: it prints the time of the PC's set-up alone (built in this
// process, as the harness's child builds it), of a whole run through the
// harness (fork, set-up, program, result), and runs a second.
//
//   build/tests/run_bench [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/run.h"
#include "sim/machine.h"
#include "sim/machine_setup.h"
#include "sim/run_result.h"
#include "torvi/torvi.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start, int runs) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
}

// The scenario of a typical test: a VGA in text mode, a CD drive with the
// extension and the redirector loaded.
sim::Scenario Typical() {
    sim::Scenario scenario;
    scenario.drives = {sim::Drive{'C', "/nonexistent-c", false}, sim::Drive{'E', "/nonexistent-e", true}};
    scenario.environment = {"NCD=C:\\NCD"};
    scenario.redirector = sim::RedirectorSetup::Watching('E');
    scenario.cdromExtension = sim::CdromExtensionSetup{};
    scenario.commandTail = " /?";
    return scenario;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 300;
    if (runs <= 0) runs = 300;
    sim::Scenario scenario = Typical();

    Clock::time_point start = Clock::now();
    for (int i = 0; i < runs; ++i) {
        sim::Machine machine(scenario, [](sim::RunResult&&) { std::abort(); });
    }
    double setUp = MicrosecondsSince(start, runs);

    start = Clock::now();
    for (int i = 0; i < runs; ++i) {
        sim::RunResult result = harness::Run(scenario, TorviProgram);
        if (!result.exited) {
            std::fprintf(stderr, "the run failed: %s\n", result.failure.c_str());
            return 1;
        }
    }
    double run = MicrosecondsSince(start, runs);

    std::printf("simulated PC, %d runs of TORVI /? (VGA, CD-ROM extension, redirector):\n", runs);
    std::printf("  set-up of the PC alone  %8.1f us\n", setUp);
    std::printf("  whole run (harness)     %8.1f us  = %.0f runs a second\n", run, 1e6 / run);
    return 0;
}
