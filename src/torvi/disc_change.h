// The disc change dialog of /CHANGE and /EJECT: the door dialog (src/door)
// with Torvi's request to change the disc.
#pragma once

namespace torvi {

// Opens the door if it is closed, asks the user to change the disc and
// returns once the drive reports the door closed. With `ejectOnly` false
// (/CHANGE) a key makes the program close the tray; with `ejectOnly` true
// (/EJECT) the user is asked to close it by hand. A device error ends the
// program, Esc after the first key aborts it; the redirection is left as
// it is in both cases.
void ChangeDisc(bool ejectOnly);

}  // namespace torvi
