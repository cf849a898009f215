// The description of a simulated PC for one program run, and what the run
// leaves to be observed.
#pragma once

#include <stdint.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace sim {

struct Drive {
    char letter = 'C';
    std::string hostFolder;  // the disc's or disk's files; empty for a CD drive without a disc
    bool cdrom = false;      // read-only; without a folder there is no readable disc
};

// The resident redirector's side of the installation check.
struct RedirectorSetup {
    uint16_t presenceAnswer;
    pc::FarPtr blockAddress;        // what it returns in ES:BX
    std::array<uint8_t, 96> block;  // its control block, as it lies in memory
    // A healthy block watching `drive` with `target` (default: the drive's
    // own tree file).
    static RedirectorSetup Watching(char drive, const std::string& target = "");
};

// Makes the Nth DOS call that can fail (open, create, close, read, write,
// get attributes, the memory functions) fail with `error`; 0: none fails.
struct FaultPlan {
    unsigned failDosCall = 0;
    uint16_t error = 0x1F;  // general failure
};

struct Scenario {
    std::vector<Drive> drives;
    char currentDrive = 'C';
    // Environment entries as they stand in the block ("NAME=value"), in order.
    std::vector<std::string> environment;
    // The command tail as DOS passes it: normally a blank and the arguments.
    // DOS keeps at most 126 characters and the CR; the rest is cut.
    std::string commandTail;
    std::optional<RedirectorSetup> redirector;
    // The segment where conventional memory ends (640 KiB: A000h); the
    // program's prefix lies at 1000h.
    uint16_t memoryTop = 0xA000;
    FaultPlan faults;
};

struct LogEntry {
    enum class Kind : uint8_t { Interrupt, CriticalError, BlockWrite, PortWrite } kind;
    uint8_t number;     // interrupt number; port writes: 0
    pc::Registers in;   // registers on entry (port writes: dx = port, ax = value)
    pc::Registers out;  // registers on return
    bool interruptsEnabled;
    std::string detail;  // a file name, the offset of a block write, ...
};

struct RunResult {
    bool exited = false;      // the program ended through DOS function 4Ch
    bool faultFired = false;  // the fault plan's call came
    uint8_t exitCode = 0;
    std::string standardOutput;  // bytes written to DOS handles 1 and 2, code page 437
    std::string screen;          // the 80x25 text screen: character and attribute of each cell
    uint8_t cursorColumn = 0, cursorRow = 0;
    // Row `row` of the screen, its characters only, trailing blanks removed.
    std::string ScreenRow(int row) const;
    std::optional<std::string> target;  // the redirector block's target after the run
    std::vector<LogEntry> log;
    std::string failure;             // why the simulated PC stopped the program, if it did
    std::vector<std::string> notes;  // what a test body recorded with Note()

    // The entries of one interrupt and function (AH), in order.
    std::vector<LogEntry> Calls(uint8_t interrupt, int function = -1) const;
};

}  // namespace sim
