// Torvi: sets the resident redirector's tree file for the CD in the drive.
#pragma once

#include <stdint.h>

#include "rt/short_string.h"

namespace torvi {

using rt::ShortString;

// The directory from NCD: upper case, 3 to 52 characters, drive letter,
// colon and backslash in front and a backslash at the end.
extern ShortString ReplacementDir;
inline constexpr uint8_t LongestReplacementDir = 52;

// Reports `message` (if any) as an error, then (if `reportTarget`) which file
// replaces the drive's tree file, closes the CD list and ends with exit
// code 0.
[[noreturn]] void EndProgram(const ShortString& message, bool reportTarget);
// EndProgram with the error `message` and no report of the target.
[[noreturn]] void EndWithError(const char* message);

// Reads and checks NCD into ReplacementDir; a fault ends the program.
void ReadReplacementDir();

// Points the redirector at `target` (empty: the drive's own tree file); a
// failure ends the program.
void ApplyTarget(const ShortString& target);

// What the command line asks of the disc change dialog. /CHANGE wins over
// /EJECT.
enum class DiscChange : uint8_t { None, CloseByCommand, EjectOnly };
DiscChange RequestedDiscChange();

}  // namespace torvi

// The program's entry: starts the modules and runs Torvi.
extern "C" [[noreturn]] void TorviProgram();
