// Waiting until the CD-ROM drive can read its disc, and the pieces that the
// disc change dialog shares with it: the BIOS tick count and the status
// line that both rewrite in place.
#pragma once

#include <stdint.h>

namespace torvi {

// How long the drive may take to become ready: 180 ticks, about ten
// seconds.
inline constexpr int32_t ReadyPatience = 180;
// The BIOS's tick count at midnight, when it starts again from 0.
inline constexpr int32_t TicksPerDay = 0x1800B0;

// The tick count at which the readiness wait gives up: its start plus
// ReadyPatience, counted on past midnight (see TicksAfter).
extern int32_t Deadline;

// The BIOS timer tick count at 0040:006Ch, read in one piece.
int32_t BiosTicks();
// The tick count counted on from `start`, an earlier reading of
// BiosTicks: after midnight the BIOS count starts again from 0, and a
// day's ticks are added back, so that a deadline set before midnight still
// comes in time.
int32_t TicksAfter(int32_t start);

// One write statement of `text`: it shows at once. A progress message
// that rewrites the status line begins with a carriage return; a line
// that stays ends in CR LF.
void Print(const char* text);
// A carriage return, pushed to the screen at once, then the rest of the
// row blanked: the cursor stands at the start of an empty line.
void ClearStatusLine();
// An empty write statement: it prints nothing, but the console ends the
// program there (^C, exit code 255) when Ctrl-Break has been pressed.
void HandleBreak();

// Asks the drive for its disc until it answers, lets it process a media
// change and gives up after ReadyPatience ticks of not ready. Returns when
// the drive is usable; otherwise points the redirection back at the
// drive's own tree file and ends with the device's error.
void WaitUntilReady();

}  // namespace torvi
