// The door dialog of both programs: the drive's door opened, the user
// asked to change or take out the disc, the door closed again by command
// or by hand; and the status line that the dialog (and Torvi's readiness
// wait) rewrites in place.
//
// Each program names its own error end in Fail before the dialog runs:
// the dialog decides when to end and ends the status line first, so that
// the error stands on a line of its own.
#pragma once

#include <stdint.h>

#include "rt/exit_code.h"
#include "rt/short_string.h"

namespace door {

// How long the door may take to open after the eject request: 180 ticks,
// about ten seconds, counted as changes of the BIOS tick count, so that a
// wait across midnight ends in time too.
inline constexpr uint8_t OpeningPatience = 180;

// A program's end on an error: the message, then `exitCode`. It does not
// return.
using ErrorEnd = void (*)(const rt::ShortString& message, rt::ExitCode exitCode);
extern ErrorEnd Fail;

// One write statement of `text`, which shows at once; the status line
// stays open behind it.
void Show(const char* text);
// A carriage return, pushed to the screen at once, then the rest of the
// row blanked: the cursor stands at the start of an empty line.
void ClearStatusLine();
// A line end behind the status line.
void EndLine();
// An empty write statement: it prints nothing, but the console ends the
// program there (^C, exit code 255) when Ctrl-Break has been pressed.
void HandleBreak();

// Ends the program through Fail, behind the status line if one is open.
[[noreturn]] void End(const rt::ShortString& message, rt::ExitCode exitCode);
// End for the dialog's own texts: one place turns them into a ShortString.
[[noreturn, gnu::noinline]] void End(const char* message, rt::ExitCode exitCode);
// End with DeviceStatus's text when the last request failed.
void CheckDevice();

// The drive's status, checked; true when the door is open.
bool DoorOpen();
// "Öffne Tür ...", the eject request, and the wait until the drive reports
// the door open (a drive that does not within OpeningPatience ends the
// program); then "Tür geöffnet." over it and a line end.
void OpenDoor();
// Behind the request on the status line ("Bitte CD wecheln"): the rest of
// the prompt, then the wait until the door is closed. The first key starts
// the closing: with `closeByCommand` the tray is closed by command, else
// the user is asked to close it; Esc then aborts. A door closed by hand
// ends the wait at any time. Ctrl-Break and Ctrl-C in a key wait break the
// program off and are never taken for the key. Ends with "Tür
// geschlossen." and a line end.
void WaitUntilClosed(bool closeByCommand);

}  // namespace door
