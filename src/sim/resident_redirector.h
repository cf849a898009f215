// The resident redirector as a program that stays in the simulated PC's
// memory: loaded before the program, it hooks interrupt 21h, answers the
// installation check from its own control block and passes every other
// call on to the handler it replaced, as VELMAR.COM does on DOS.
//
// On the way it redirects the watched drive's tree file: a file call (open,
// extended open, create, create new, delete, get and set attributes, find
// first, rename) whose name DOS resolves to the root tree file of the
// block's drive goes on with the block's target as that name instead (a
// rename, each of its two names on its own). As VELMAR.COM finds it: a
// cheap test of the name (it holds the letters TREEINFO in that order, in
// any case, and does not end in Torvi's probe spelling, OwnTreeProbeName), then DOS's
// canonical name (60h) compared in its two forms, "X:\TREEINFO.NCD" and
// "\\X.\A.\TREEINFO.NCD". A redirected find first shows TREEINFO.NCD as the
// name found, and so does a find next in the same DTA. The target is read
// at each call; a target that names the drive's own tree file means no
// redirection, and so does one that names no single file (a folder, a
// device, wildcards, a relative name, a name without its zero byte), as
// VELMAR.COM checks it. Other folders and other drives pass unchanged.
#pragma once

#include <stdint.h>

#include <array>
#include <optional>
#include <string>

#include "pc/machine.h"

namespace sim {

class Bus;

// The resident redirector's side of the installation check.
struct RedirectorSetup {
    uint16_t presenceAnswer;
    pc::FarPtr blockAddress;        // what it returns in ES:BX
    std::array<uint8_t, 96> block;  // its control block, as it lies in memory
    // A healthy block watching `drive` with `target` (default: the drive's
    // own tree file).
    static RedirectorSetup Watching(char drive, const std::string& target = "");
};

class ResidentRedirector {
public:
    ResidentRedirector(Bus& bus, const RedirectorSetup& setup) : bus_(bus), setup_(setup) {}

    // Puts the block into memory and hooks interrupt 21h.
    void Load();
    // The target as it stands in the block now.
    std::string Target();

private:
    void Call(pc::Registers& regs);
    void PassOn(pc::Registers& regs);
    // Which of the call's names (DS:DX, ES:DI, DS:SI, as bits) are the
    // watched drive's root tree file; 0 for a call that is not redirected.
    uint8_t TreeFilePlaces(const pc::Registers& regs);
    // DOS resolves the name at `at` to the watched drive's root tree file.
    bool NamesTreeFile(pc::FarPtr at);
    void FindNext(pc::Registers& regs);
    // The name found in the DTA becomes the tree file's: with `mark` the DTA
    // is the one of a redirected search; else only in that DTA.
    void RenameFound(bool mark);
    // The target names one file, missing or there (not a device, folder,
    // wildcard, relative name or a name cut at the block's end).
    bool NamesOneFile(const std::string& target);
    // The drive's own tree file, in any case.
    bool IsOwnTreeFile(const std::string& name);
    std::string BlockText(uint16_t offset, uint32_t most);
    std::optional<std::string> NameAt(pc::FarPtr at);

    Bus& bus_;
    RedirectorSetup setup_;
    uint32_t blockStart_ = 0;
    std::optional<pc::FarPtr> markedDta_;  // of a redirected search
};

}  // namespace sim
