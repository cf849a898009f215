// Revision 3.08 of the console (Torvi's): the enhanced keyboard test only
// on an AT-class machine, and the print-screen routine, selected at
// start-up and put back at the end.
#include "console/console_internal.h"
#include "rt/dos.h"

namespace console {

using namespace detail;

namespace {

constexpr pc::FarPtr ModelByte{0xFFFE, 0xF000};
constexpr uint8_t AtClass = 0xFC;

void StartRevision308() {
    if (pc::ReadByte(ModelByte) == AtClass) TestEnhancedKeyboard();
    Console.SavedPrintScreenVector = rt::dos::GetVector(0x05);
    // The video BIOS's own print-screen routine knows more than 25 rows.
    Video(0x1200, 0x0020);
}

void EndRevision308() {
    if (Console.RestorePrintScreenAtExit) rt::dos::SetVector(0x05, Console.SavedPrintScreenVector);
}

void ExitRevision308();

}  // namespace

const Revision Revision308 = {
    .Identification = "console 3.08",
    .BeforeGeometry = StartRevision308,
    .AfterIdle = nullptr,
    .AtExitBeforeCursor = nullptr,
    .AtExitAfterCursor = EndRevision308,
    .PageAndModeFromBiosData = true,
    .AtExit = ExitRevision308,
};

namespace {

void ExitRevision308() { EndConsole(Revision308); }

}  // namespace

}  // namespace console
