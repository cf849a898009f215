// The resident redirector as a program that stays in the simulated PC's
// memory: loaded before the program, it hooks interrupt 21h, answers the
// installation check from its own control block and passes every other
// call on to the handler it replaced, as VELMAR.COM does on DOS.
//
// On the way it redirects the watched drive's tree file: a call that names
// the root tree file of the block's drive, spelled exactly as the block's
// lower-case or upper-case name, as "X:\NAME" or as "\NAME" while X: is the
// current drive, goes on with the block's target as its name instead. The
// target is read at each call; a target that names the drive's own tree
// file means no redirection. Other mixes of case, other folders and other
// drives pass unchanged.
#pragma once

#include <stdint.h>

#include <optional>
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
    void PassOn(pc::Registers& regs);
    // The name at `at` is the watched drive's root tree file in one of the
    // block's two spellings.
    bool NamesTreeFile(pc::FarPtr at);
    // The drive's own tree file, in any case.
    bool IsOwnTreeFile(const std::string& name);
    std::string BlockText(uint16_t offset, uint32_t most);
    std::optional<std::string> NameAt(pc::FarPtr at);

    Machine& machine_;
    RedirectorSetup setup_;
    uint32_t blockStart_ = 0;
};

}  // namespace sim
