#include "torvi/disc_change.h"

#include "cdrom/cdrom.h"
#include "console/console.h"
#include "rt/cp437.h"
#include "rt/text_file.h"
#include "tools/tools.h"
#include "torvi/drive_wait.h"
#include "torvi/torvi.h"

namespace torvi {

namespace {

using rt::operator""_cp437;
using rt::Output;

constexpr const char* OpeningDoor = "Öffne Tür ..."_cp437;
constexpr const char* DoorOpened = "\rTür geöffnet.\r\n"_cp437;
constexpr const char* DoorWillNotOpen = "Tür öffnet sich nicht"_cp437;
constexpr const char* ChangePrompt = "Bitte CD wecheln, dann ";
constexpr const char* KeyPrompt = "eine beliebige Taste drücken oder "_cp437;
constexpr const char* ClosePrompt = "die Tür schließen."_cp437;
constexpr const char* CloseByHand = "Bitte schließen Sie die Tür ..."_cp437;
constexpr const char* ClosingDoor = "Schließe Tür ..."_cp437;
constexpr const char* DoorClosed = "Tür geschlossen.\r\n\r\n"_cp437;
constexpr const char* UserAbort = "Abbruch durch Benutzer.";

constexpr uint16_t EscKey = 27;

bool DoorOpen() {
    uint32_t status = cdrom::GetDriveStatus();
    CheckDeviceError();
    return tools::TestBit(cdrom::DoorOpenBit, status);
}

void OpenDoor() {
    Print(OpeningDoor);
    cdrom::EjectDisk();
    CheckDeviceError();
    // The drive is asked without a pause and no key is read. A drive that
    // takes the request but never reports the door open (DOSBox's is one)
    // would keep the program here for good: Ctrl-Break ends it as anywhere
    // else, and after DoorPatience ticks the program gives up by itself.
    int32_t start = BiosTicks();
    while (!DoorOpen()) {
        HandleBreak();
        if (TicksAfter(start) - start >= DoorPatience) {
            ClearStatusLine();
            EndWithError(DoorWillNotOpen, rt::ExitDeviceError);
        }
    }
    Print(DoorOpened);
}

// After the first key: the tray closed by command, or the user asked to
// close the door; then until the drive reports it closed. Esc aborts.
void CloseDoor(bool ejectOnly) {
    ClearStatusLine();
    if (ejectOnly) {
        Print(CloseByHand);
    } else {
        Print(ClosingDoor);
        cdrom::CloseTray();
        CheckDeviceError();
    }
    bool open;
    do {
        open = DoorOpen();
        if (console::KeyWaiting() && console::ReadKeyCode() == EscKey) EndWithError(UserAbort, rt::ExitUserAbort);
    } while (open);
}

}  // namespace

void CheckDeviceError() {
    if (cdrom::DeviceStatus.Error) EndProgram(cdrom::StatusText(), cdrom::StatusExitCode());
}

// Out of line: inlined into the run, the compiler copies parts of it for
// each of the two options, and TORVI.COM has 16 KiB.
[[gnu::noinline]] void ChangeDisc(bool ejectOnly) {
    if (!DoorOpen()) OpenDoor();
    // One line, one write statement.
    rt::WriteText(Output, ChangePrompt);
    if (!ejectOnly) rt::WriteText(Output, KeyPrompt);
    Print(ClosePrompt);
    // The door may be closed by hand at any time; the first key, whatever
    // it is, starts the closing.
    for (;;) {
        bool open = DoorOpen();
        if (console::KeyWaiting()) {
            console::ReadKeyCode();
            CloseDoor(ejectOnly);
            break;
        }
        if (!open) break;
    }
    ClearStatusLine();
    Print(DoorClosed);
}

}  // namespace torvi
