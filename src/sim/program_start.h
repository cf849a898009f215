// The host build's start-up, as the DOS build's start code (pc/dos/start.S)
// begins a .COM before any module runs.
#pragma once

namespace sim {

// The block that DOS gave the program must hold the 64 KiB segment of
// code, data and stack: without it the program says "Zu wenig Speicher."
// through DOS and ends with exit code 8 (too little memory), with the same
// calls as the DOS build; a block too small to hold the program at all
// stops the run, as DOS does not load a .COM into it. Otherwise returns,
// having done nothing.
void CheckProgramBlock();

}  // namespace sim
