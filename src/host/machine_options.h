// The simulated PC that a host executable's command line describes.
#pragma once

#include <string>
#include <vector>

#include "sim/scenario.h"

namespace host {

// How a host executable ends when it does not run the program to its end
// (the programs' own exit codes are 0 to 8 and 255), in the manner of
// sysexits.h.
inline constexpr int UsageRefused = 64;  // the command line asks for what cannot be: a message and the usage
inline constexpr int InputRefused = 66;  // a file or folder that it names cannot be used
inline constexpr int RunStopped = 70;    // the simulated PC stopped the program
inline constexpr int OutputFailed = 74;  // the screen could not be written out

struct Parsed {
    sim::Scenario scenario;
    std::string screenDump;       // where --screen-dump writes the screen
    bool showAttributes = false;  // --screen attributes
    std::string comFile;          // --com: the real program to run instead of the module code
    std::string error;            // empty when the options were understood
    bool inputMissing = false;    // the error is a folder that cannot be used
};

// --disk X=DIR, --disk-free X=BYTES, --cd X=DIR (or X= for an empty drive;
// repeatable, and the drive options then set up the last --cd before
// them), --set NAME=VALUE,
// --velmar X, --velmar-target T, --no-cdrom-extension, --cdrom-version V,
// --cdrom-drives N,FIRST, --memory-top SEG, --screen-dump FILE, --com FILE,
// --screen attributes, --adapter A, --mode N, --rows R, --keys TEXT; the
// user and the drive over time: --keys-at TICK:KEYS, --keys-on TEXT:KEYS,
// --break-at TICK, --break-on TEXT, --door open|closed, --disc yes|no,
// --ready-at TICK, --media-change, --insert-disc-at TICK, --remove-disc-at
// TICK, --door-opens-after N|never, --tray motor|manual, --close-door-at
// TICK, --answers KIND=LIST; the clock: --start-ticks T,
// --clock-per-interrupt N, --clock-per-poll N, --clock-per-port N; then --
// and the words of the command tail.
Parsed ParseMachineOptions(const std::vector<std::string>& arguments);

extern const char* MachineOptionsHelp;

// Prints the run's screen as UTF-8 (with `showAttributes` also the
// attribute of each cell), writes it to `screenDump` if named, then "exit
// code N" and the redirector's target (control characters as \xNN) to
// standard error; returns the process exit code. `name` begins its
// messages.
int Report(const char* name, const sim::RunResult& result, const std::string& screenDump, bool showAttributes = false);

// The whole host executable `name`: reads the machine options, runs
// `program` (or, with --com, the real .COM under the emulated CPU) on that
// PC and reports.
int RunHostProgram(int argc, char** argv, const char* name, void (*program)());

}  // namespace host
