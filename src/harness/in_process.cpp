#include "harness/in_process.h"

#include <memory>

#include "harness/module_image.h"
#include "sim/machine.h"
#include "sim/program_start.h"

namespace harness {

namespace {

// Thrown by the machine's end of run (which must not return) and caught
// below: it unwinds the program's frames, module code included, back to
// the run.
struct RunEnded {};

}  // namespace

sim::RunResult RunInProcess(const sim::Scenario& scenario, const std::function<void()>& program) {
    RestoreModuleImage();
    sim::RunResult result;
    std::unique_ptr<sim::Machine> machine;
    try {
        // The machine's set-up may end the run already (an environment too
        // large): the result is kept from the end, not from the machine.
        machine = std::make_unique<sim::Machine>(scenario, [&result](sim::RunResult&& end) {
            result = std::move(end);
            throw RunEnded{};
        });
        sim::SetCurrent(machine.get());
        sim::CheckProgramBlock();
        program();
        machine->Fail("the program returned without ending through DOS");
    } catch (const RunEnded&) {
    }
    sim::SetCurrent(nullptr);
    // The process goes on as loaded: a run in a forked child, or module
    // code called outside a run, sees the globals as the loader left them.
    RestoreModuleImage();
    return result;
}

}  // namespace harness
