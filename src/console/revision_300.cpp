// Revision 3.00 of the console (Lidra's): a text mode at start-up, the
// enhanced keyboard test on every machine and late in start-up. Its field
// editor (field_editor.h) needs no start-up step: the instance is ready
// when the program is loaded.
#include "console/console_internal.h"

namespace console {

using namespace detail;

namespace {

void StartRevision300() {
    uint8_t mode = Video(0x0F00).al();
    if (mode > 3 && mode != MonochromeMode) SelectMode(3);
}

void ExitRevision300();

}  // namespace

const Revision Revision300 = {
    .Identification = "console 3.00",
    .BeforeGeometry = StartRevision300,
    .AfterIdle = TestEnhancedKeyboard,
    .AtExitBeforeCursor = nullptr,
    .AtExitAfterCursor = nullptr,
    .PageAndModeFromBiosData = false,
    .AtExit = ExitRevision300,
};

namespace {

void ExitRevision300() { EndConsole(Revision300); }

}  // namespace

}  // namespace console
