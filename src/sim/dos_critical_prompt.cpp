/*
 * Takes AL as a drive number, 0 for A:, and names that drive when it fails the run.
 */
#include "sim/dos_critical_prompt.h"

#include "sim/bus.h"

namespace sim {

void DosCriticalPrompt::Call(uint8_t, pc::Registers& regs) {
    char drive = static_cast<char>('A' + regs.al());
    bus_.Fail("DOS asks the user \"Abort, Retry, Fail?\" for drive " + std::string(1, drive) +
              ": (no critical-error handler installed)");
}

}  // namespace sim
