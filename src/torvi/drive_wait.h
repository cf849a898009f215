// Waiting until the CD-ROM drive can read its disc, on the status line that
// the door dialog rewrites too (src/door), and the BIOS tick count.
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

// Asks the drive for its disc until it answers, lets it process a media
// change and gives up after ReadyPatience ticks of not ready. Returns when
// the drive is usable; otherwise points the redirection back at the
// drive's own tree file and ends with the device's error.
void WaitUntilReady();

}  // namespace torvi
