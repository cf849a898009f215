#include "fuzz/fuzz_run.h"
#include "harness/in_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fuzz {

void Finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

sim::RunResult RunProgram(const sim::Scenario& scenario, const std::function<void()>& program) {
    sim::RunResult result = harness::RunInProcess(scenario, program);
    if (!result.failure.empty()) Finding("the simulated PC stopped the program: " + result.failure);
    if (!result.exited) Finding("the program did not end through DOS");
    return result;
}

sim::Scenario BasePc() {
    static std::string disk;
    if (disk.empty()) {
        char pattern[] = "/tmp/torvi-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) Finding("no temporary folder");
        disk = pattern;
        std::filesystem::create_directories(disk + "/NCD");
    }
    sim::Scenario scenario;
    scenario.drives = {sim::Drive{'C', disk, false}, sim::Drive{'E', "", true}};
    scenario.environment = {"NCD=C:\\NCD"};
    scenario.redirector = sim::RedirectorSetup::Watching('E');
    return scenario;
}

}  // namespace fuzz
