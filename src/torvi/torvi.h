// Torvi: sets the resident redirector's tree file for the CD in the drive.
#pragma once

#include <stdint.h>

#include "rt/exit_code.h"
#include "rt/short_string.h"
#include "torvi/messages.h"

namespace torvi {

using rt::ShortString;

// The directory from NCD: upper case, 3 to 52 characters, drive letter,
// colon and backslash in front and a backslash at the end.
extern ShortString ReplacementDir;
inline constexpr uint8_t LongestReplacementDir = 52;

// The drive that the redirector watches, as its block holds the letter:
// read once, by the installation check at the start of the run, and used
// by every step after it (the drive's requests, the probes, the closing
// line).
extern char WatchedDrive;

// Marks the place in a text of Say where the value goes.
inline constexpr char ValueMark = '\x01';
// Writes `text` to standard output, `value` in place of each ValueMark
// (a text with a mark needs a value) and each shared piece in place of its
// mark (messages.h); the texts carry their own line ends.
// Put leaves the write statement open, Say ends it: one call in place of
// a statement of several parts, which costs TORVI.COM bytes at each place.
void Put(const char* text, const ShortString* value = nullptr);
void Say(const char* text, const ShortString* value);
// Say for a text without a value: the callers pass one argument less.
[[gnu::noinline]] void Say(const char* text);

// `text`, in upper case, begins with `upper` (upper case already): the
// comparison in any case, without an upper-case copy.
bool StartsInUpperCase(const ShortString& text, const ShortString& upper);

// The line of an error: "Fehler: ", `text` (as Say takes it, with
// `value`), " !".
void ShowError(const char* text, const ShortString* value = nullptr);
// Reports `message` (if any) as an error, closes the CD list and ends with
// `exitCode`. A run that is done (ExitDone) reports which file replaces
// the drive's tree file first.
[[noreturn]] void EndProgram(const ShortString& message, rt::ExitCode exitCode);
// EndProgram with the error `message`.
[[noreturn]] void EndWithError(const char* message, rt::ExitCode exitCode);
// EndWithError for a fault of the set-up: the redirector, NCD.
[[noreturn]] void EndWithSetupFault(const char* message);

// Reads and checks NCD into ReplacementDir; a fault ends the program.
void ReadReplacementDir();

// Points the redirector at `target` (empty: the drive's own tree file); a
// failure ends the program, and so does a Ctrl-Break pressed before it.
void ApplyTarget(const ShortString& target);
// The end of a run that set a target: ApplyTarget, then `text` (if any,
// with `value` as Say takes it) and the end with ExitDone.
[[noreturn]] void SetTargetAndEnd(const ShortString& target, const char* text = nullptr,
                                  const ShortString* value = nullptr);
// `into` made the path of the replacement file `name`: ReplacementDir,
// the name, ".NCD".
ShortString& ReplacementFile(ShortString& into, const ShortString& name);
// An empty text that stays empty: the drive's own tree file as a target,
// no message for EndProgram.
extern ShortString NoText;

// What the command line asks of the disc change dialog. /CHANGE wins over
// /EJECT.
enum class DiscChange : uint8_t { None, CloseByCommand, EjectOnly };
DiscChange RequestedDiscChange();

}  // namespace torvi

// The program's entry: starts the modules and runs Torvi.
extern "C" [[noreturn]] void TorviProgram();
