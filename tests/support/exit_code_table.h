// The exit codes of TORVI and LIDRA as a batch file sees them, by the
// message that each kind of end leaves on the screen.
#pragma once

#include <string>

#include "harness/run.h"

namespace test {

// The exit code that the end of `result`'s screen calls for: 255 when the
// screen shows the console's "^C", else the code of the first kind of end
// whose message the screen shows, else 0 (done). Fault sweeps hold every
// run to it, so a path that ends with a wrong code shows whichever fault
// led there.
int ExitCodeShown(const sim::RunResult& result);

// The screen's text, all rows, as UTF-8, for failure messages.
std::string ScreenText(const sim::RunResult& result);

}  // namespace test
