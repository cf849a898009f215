#include "torvi/disc_change.h"

#include "door/door.h"
#include "rt/text_file.h"
#include "torvi/torvi.h"

namespace torvi {

namespace {

constexpr const char* ChangeRequest = "Bitte CD wecheln";

}  // namespace

// Out of line: inlined into the run, the compiler copies parts of it for
// each of the two options, and TORVI.COM has 16 KiB.
[[gnu::noinline]] void ChangeDisc(bool ejectOnly) {
    if (!door::DoorOpen()) door::OpenDoor();
    // The request and the rest of the prompt make one write statement.
    rt::WriteText(rt::Output, ChangeRequest);
    door::WaitUntilClosed(!ejectOnly);
    door::EndLine();
}

}  // namespace torvi
