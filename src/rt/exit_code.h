// The exit codes of both programs: each kind of end has its own, so that a
// batch file can tell them apart with IF ERRORLEVEL. 255 stays the break.
// The one table of them: docs/exit-codes.md shows each code with its name
// and its comment, word for word (tests/exit_codes_test.py).
#pragma once

#include <stdint.h>

namespace rt {

enum ExitCode : uint8_t {
    ExitDone = 0,               // done: the target set or switched off, `/?`; LIDRA: the door opened and closed (or
                                // left open with `/NL`)
    ExitExampleListWritten = 1, // the example list written, nothing set yet
    ExitListFault = 2,          // a fault in the CD list, the list unreadable, the example list not written
    ExitSetupFault = 3,         // the set-up: VELMAR not loaded or refusing the target, `NCD` unusable, a
                                // switch the program does not know
    ExitNoExtension = 4,        // no usable CD-ROM extension (LIDRA: or the drive named is no CD drive)
    ExitNotReady = 5,           // the drive not ready, no disc (LIDRA: no disc or the door open)
    ExitDeviceError = 6,        // another device error, a door that does not open
    ExitUserAbort = 7,          // broken off by the user (Esc)
    ExitOutOfMemory = 8,        // too little memory
    ExitNoVolume = 9,           // `/ADD`: the disc has no readable volume descriptor, nothing added
    ExitNotAdded = 10,          // `/ADD`: the entry not written (the list would pass 63000 bytes, the disk full or
                                // write-protected, no free name, the CD name too long), the list unchanged
    ExitBreak = 255,            // Ctrl-Break; Ctrl-C in a wait for a key
};

}  // namespace rt
