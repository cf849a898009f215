// The exit codes of both programs: each kind of end has its own, so that a
// batch file can tell them apart with IF ERRORLEVEL. 255 stays the break.
#pragma once

#include <stdint.h>

namespace rt {

enum ExitCode : uint8_t {
    ExitDone = 0,               // target set or switched off, help shown, door opened (and closed)
    ExitExampleListWritten = 1, // the example list written, nothing set yet
    ExitListFault = 2,          // a fault in the CD list
    ExitSetupFault = 3,         // the redirector not loaded, NCD unusable
    ExitNoExtension = 4,        // no usable CD-ROM extension (or no such CD drive)
    ExitNotReady = 5,           // the drive not ready, no disc (or the door open)
    ExitDeviceError = 6,        // another device error, a door that does not open
    ExitUserAbort = 7,          // broken off by the user (Esc)
    ExitOutOfMemory = 8,        // too little memory
    ExitBreak = 255,            // Ctrl-Break or Ctrl-C
};

}  // namespace rt
