#include "torvi/disc_change.h"

#include "cdrom/cdrom.h"
#include "console/console.h"
#include "rt/text_file.h"
#include "tools/tools.h"
#include "torvi/drive_wait.h"
#include "torvi/torvi.h"

namespace torvi {

namespace {

using rt::Output;

constexpr const char* OpeningDoor =
    "\x99"
    "ffne T\x81r ...";
constexpr const char* DoorOpened =
    "\rT\x81r ge\x94"
    "ffnet.\r\n";
constexpr const char* DoorWillNotOpen =
    "T\x81r \x94"
    "ffnet sich nicht";
constexpr const char* ChangePrompt = "Bitte CD wecheln, dann ";
constexpr const char* KeyPrompt =
    "eine beliebige Taste dr\x81"
    "cken oder ";
constexpr const char* ClosePrompt =
    "die T\x81r schlie\xE1"
    "en.";
constexpr const char* CloseByHand =
    "Bitte schlie\xE1"
    "en Sie die T\x81r ...";
constexpr const char* ClosingDoor =
    "Schlie\xE1"
    "e T\x81r ...";
constexpr const char* DoorClosed = "T\x81r geschlossen.\r\n\r\n";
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
