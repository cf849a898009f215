// The disc change dialog of /CHANGE and /EJECT: the door opened, the user
// asked to change the disc, the door closed again by command or by hand.
#pragma once

#include <stdint.h>

namespace torvi {

// How long the door may take to open after the eject request: 180 ticks,
// about ten seconds.
inline constexpr int32_t DoorPatience = 180;

// Opens the door if it is closed, asks the user to change the disc and
// returns once the drive reports the door closed. With `ejectOnly` false
// (/CHANGE) a key makes the program close the tray; with `ejectOnly` true
// (/EJECT) the user is asked to close it by hand. A device error ends the
// program, Esc after the first key aborts it; the redirection is left as
// it is in both cases.
void ChangeDisc(bool ejectOnly);

// Ends the program with the device's error when the last request failed.
void CheckDeviceError();

}  // namespace torvi
