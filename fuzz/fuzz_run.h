// Running a program on the simulated PC from a fuzz target.
//
// Every run is in the fuzzer's own process, as a real program start would
// leave it: the modules' data image put back, a new machine
// (harness/in_process.h). A run that the simulated PC had to stop is a
// finding: the target aborts with the reason, and libFuzzer keeps the
// input, as it does for a crash.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/machine_setup.h"
#include "sim/run_result.h"

namespace fuzz {

// Runs `program` on `scenario`; returns only when the program ended
// through DOS.
sim::RunResult RunProgram(const sim::Scenario& scenario, const std::function<void()>& program);

// As RunProgram, after the programs of `scenario.loads` ran under the
// emulated CPU (the real VELMAR.COM), which stays for the run to run the
// code of those that stayed resident.
sim::RunResult RunProgramAfterLoads(const sim::Scenario& scenario, const std::function<void()>& program);

// A .COM file of the DOS build: in the folder DOS_BUILD_DIR names
// (scripts/fuzz.sh sets it); a file that cannot be read is a finding.
std::string DosBuildImage(const std::string& file);

// A property of the run failed: prints `what` and aborts.
[[noreturn]] void Finding(const std::string& what);
// `what` says what failed: a text, or a function that makes it, so that a
// message built from the run's values costs nothing while the check holds.
template <typename What>
void Check(bool holds, const What& what) {
    if (holds) return;
    if constexpr (std::is_invocable_v<const What&>)
        Finding(what());
    else
        Finding(what);
}

// A row of the screen at the end of `result` reads exactly `line`.
bool Shows(const sim::RunResult& result, const std::string& line);

// A PC with an empty hard disk C: (a folder per process, with the folder
// NCD), a CD drive E: without a disc, the redirector watching E:,
// NCD=C:\NCD.
sim::Scenario BasePc();

// The process's own folder in the temporary directory, which holds every
// folder that a target makes; it is removed when the process ends, also
// after a finding.
const std::string& ProcessFolder();

// A fresh, empty folder in the process's folder for one input; removed
// with all it holds when it goes out of scope.
class FreshFolder {
public:
    FreshFolder();
    ~FreshFolder();
    FreshFolder(const FreshFolder&) = delete;
    FreshFolder& operator=(const FreshFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Dates `folder` and the folders in it an hour back, as a disc pressed long
// ago: the simulated PC keeps the listing of a folder that has not changed
// for a while, so the probes of the first inputs read it once too.
void Settle(const std::string& folder);

// The names in the process's folder, for a check that an input left none.
std::vector<std::string> FoldersLeft();

}  // namespace fuzz
