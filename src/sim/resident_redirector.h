// The resident redirector as a program that stays in the simulated PC's
// memory: loaded before the program, it hooks interrupt 21h, answers the
// installation check from its own control block and passes every other
// call on to the handler it replaced, as VELMAR.COM does on DOS.
#pragma once

#include <stdint.h>

#include <string>

#include "pc/machine.h"
#include "sim/scenario.h"

namespace sim {

class Machine;

class ResidentRedirector {
public:
    ResidentRedirector(Machine& machine, const RedirectorSetup& setup) : machine_(machine), setup_(setup) {}

    // Puts the block into memory and hooks interrupt 21h.
    void Load();
    // The target as it stands in the block now.
    std::string Target();

private:
    void Call(pc::Registers& regs);

    Machine& machine_;
    RedirectorSetup setup_;
    uint32_t blockStart_ = 0;
};

}  // namespace sim
