#include "torvi/disc_change.h"

#include "cdrom/cdrom.h"
#include "console/console.h"
#include "rt/text_file.h"
#include "tools/tools.h"
#include "torvi/drive_wait.h"
#include "torvi/torvi.h"

namespace torvi {

namespace {

using rt::LineEnd;
using rt::Output;
using rt::Write;

constexpr const char* OpeningDoor =
    "\x99"
    "ffne T\x81r ...";
constexpr const char* DoorOpened =
    "T\x81r ge\x94"
    "ffnet.";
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
constexpr const char* DoorClosed = "T\x81r geschlossen.";
constexpr const char* UserAbort = "Abbruch durch Benutzer.";

constexpr uint16_t EscKey = 27;

bool DoorOpen() {
    uint32_t status = cdrom::GetDriveStatus();
    CheckDeviceError();
    return tools::TestBit(cdrom::DoorOpenBit, status);
}

void OpenDoor() {
    Write(Output) << OpeningDoor;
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
            EndProgram(DoorWillNotOpen, false);
        }
    }
    Write(Output) << '\r' << DoorOpened << LineEnd;
}

// After the first key: the tray closed by command, or the user asked to
// close the door; then until the drive reports it closed. Esc aborts.
void CloseDoor(bool ejectOnly) {
    ClearStatusLine();
    if (ejectOnly) {
        Write(Output) << CloseByHand;
    } else {
        Write(Output) << ClosingDoor;
        cdrom::CloseTray();
        CheckDeviceError();
    }
    bool open;
    do {
        open = DoorOpen();
        if (console::KeyWaiting() && console::ReadKeyCode() == EscKey) EndProgram(UserAbort, false);
    } while (open);
}

}  // namespace

void CheckDeviceError() {
    if (cdrom::DeviceStatus.Error) EndProgram(cdrom::StatusText(), false);
}

void ChangeDisc(bool ejectOnly) {
    if (!DoorOpen()) OpenDoor();
    {
        rt::WriteStatement prompt(Output);
        prompt << ChangePrompt;
        if (!ejectOnly) prompt << KeyPrompt;
        prompt << ClosePrompt;
    }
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
    Write(Output) << DoorClosed << LineEnd << LineEnd;
}

}  // namespace torvi
