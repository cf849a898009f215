// The exit codes of both programs: each kind of end has its own, so that a
// batch file can tell them apart with IF ERRORLEVEL. 255 stays the break.
// The one table of them: docs/exit-codes.md shows each code with its name
// and the comment above it, word for word (tests/exit_codes_test.py).
#pragma once

#include <stdint.h>

namespace rt {

enum ExitCode : uint8_t {
    // done: the target set or switched off, `/?`; LIDRA: the door opened and closed (or left open with `/NL`)
    ExitDone = 0,
    // the example list written, nothing set yet
    ExitExampleListWritten = 1,
    // a fault in the CD list, the list unreadable, the example list not written
    ExitListFault = 2,
    // the set-up: VELMAR not loaded or refusing the target, `NCD` unusable
    ExitSetupFault = 3,
    // no usable CD-ROM extension (LIDRA: or the drive named is no CD drive)
    ExitNoExtension = 4,
    // the drive not ready, no disc (LIDRA: no disc or the door open)
    ExitNotReady = 5,
    // another device error, a door that does not open
    ExitDeviceError = 6,
    // broken off by the user (Esc)
    ExitUserAbort = 7,
    // too little memory
    ExitOutOfMemory = 8,
    // Ctrl-Break or Ctrl-C
    ExitBreak = 255,
};

}  // namespace rt
