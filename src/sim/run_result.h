// What a run leaves to be observed, filled in by the machine as the program
// runs and when it ends: plain fields, for whoever runs the machine to carry
// out of the run and to question.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/log.h"

namespace sim {

struct RunResult {
    bool exited = false;      // the program ended through DOS function 4Ch
    bool faultFired = false;  // the fault plan's call came
    uint32_t ticks = 0;       // BIOS ticks that passed during the run
    uint32_t steps = 0;       // the program's software interrupts and port accesses
    uint32_t dosCalls = 0;    // the calls DOS took (also those a resident program passed on)
    uint8_t exitCode = 0;
    uint8_t filesOpenAtEnd = 0;  // files the program left open when it ended (DOS closes them)
    std::string standardOutput;  // bytes written to DOS handles 1 and 2, code page 437
    // The page shown at the end: character and attribute of each cell, row
    // by row, and its cursor (the BIOS's, at 0040:0050h + 2 x page).
    std::string screen;
    uint8_t screenColumns = 80, screenRows = 25;
    uint8_t cursorColumn = 0, cursorRow = 0;
    uint8_t videoMode = 3, activePage = 0;
    // Cursor shapes (start line high byte, end line low byte) as the BIOS
    // keeps them at 0040:0060h, at the start and at the end.
    uint16_t cursorShapeAtStart = 0, cursorShape = 0;
    uint16_t hardwareCursor = 0;  // the CRT controller's cursor cell, registers 0Eh and 0Fh
    bool speakerOn = false;       // port 61h bits 0 and 1 both set
    uint16_t speakerDivisor = 0;  // timer channel 2's divisor
    // Cells of a CGA's colour text screen that the program wrote while no
    // retrace was under way: snow on a real CGA.
    uint32_t snowyWrites = 0;
    std::optional<std::string> target;  // the redirector block's target after the run
    // With programs loaded before this one: DOS's chain of memory blocks at
    // the end, a line a block ("2000h 61 C:\VELMAR.COM", "2043h 32700 free").
    std::vector<std::string> memoryChain;
    std::vector<LogEntry> log;
    // The interrupt vector table (1024 bytes) when the program started and
    // when it ended.
    std::string vectorsAtStart, vectorsAtEnd;
    std::string failure;             // why the simulated PC stopped the program, if it did
    std::vector<std::string> notes;  // lines that the code under test recorded for the caller
};

}  // namespace sim
