#include "door/door.h"

#include "cdrom/cdrom.h"
#include "console/console.h"
#include "pc/bios_data_area.h"
#include "pc/machine.h"
#include "rt/cp437.h"
#include "rt/text_file.h"
#include "tools/tools.h"

namespace door {

ErrorEnd Fail = nullptr;

namespace {

using rt::operator""_cp437;
using rt::LineEnd;
using rt::Output;
using rt::Write;

constexpr const char* OpeningDoor = "Öffne Tür ..."_cp437;
constexpr const char* DoorOpened = "\rTür geöffnet."_cp437;
constexpr const char* DoorWillNotOpen = "Tür öffnet sich nicht"_cp437;
constexpr const char* Then = ", dann ";
constexpr const char* KeyPrompt = "eine beliebige Taste drücken oder "_cp437;
constexpr const char* ClosePrompt = "die Tür schließen."_cp437;
constexpr const char* CloseByHand = "Bitte schließen Sie die Tür ..."_cp437;
constexpr const char* ClosingDoor = "Schließe Tür ..."_cp437;
constexpr const char* DoorClosed = "Tür geschlossen."_cp437;
constexpr const char* UserAbort = "Abbruch durch Benutzer.";

constexpr uint16_t EscKey = 27;
constexpr uint16_t CtrlCKey = 3;
// What the keyboard BIOS leaves for Ctrl-Break.
constexpr uint16_t BreakWord = 0;

// Text stands on the status line without a line end behind it.
bool lineOpen = false;

uint8_t TickCountLowByte() { return pc::ReadByte(pc::bios::Field(pc::bios::TickCount)); }

// A key of the dialog. A Ctrl-Break whose interrupt did not reach the
// console still leaves its word, and Ctrl-C means the same to a DOS user:
// both end the program as Ctrl-Break does, never as the key.
uint16_t ReadKey() {
    uint16_t key = console::ReadKeyCode();
    if (key == BreakWord || key == CtrlCKey) console::BreakOff();
    return key;
}

// After the first key: the tray closed by command, or the user asked to
// close the door; then until the drive reports it closed. Esc aborts.
void Close(bool closeByCommand) {
    ClearStatusLine();
    if (closeByCommand) {
        Show(ClosingDoor);
        cdrom::CloseTray();
        CheckDevice();
    } else {
        Show(CloseByHand);
    }
    bool open;
    do {
        open = DoorOpen();
        if (console::KeyWaiting() && ReadKey() == EscKey) End(UserAbort, rt::ExitUserAbort);
    } while (open);
}

}  // namespace

void Show(const char* text) {
    Write(Output) << text;
    lineOpen = true;
}

void ClearStatusLine() {
    // A Ctrl-Break pressed meanwhile ends the program behind the old text,
    // not over its first two characters.
    HandleBreak();
    Write(Output) << '\r';
    console::ClearToLineEnd();
    lineOpen = false;
}

void EndLine() {
    Write(Output) << LineEnd;
    lineOpen = false;
}

void HandleBreak() { rt::EndWrite(Output); }

void End(const rt::ShortString& message, rt::ExitCode exitCode) {
    if (lineOpen) EndLine();
    Fail(message, exitCode);
    __builtin_unreachable();
}

void End(const char* message, rt::ExitCode exitCode) { End(rt::ShortString(message), exitCode); }

void CheckDevice() {
    if (cdrom::DeviceStatus.Error) End(cdrom::StatusWords(), cdrom::StatusExitCode());
}

bool DoorOpen() {
    uint32_t status = cdrom::GetDriveStatus();
    CheckDevice();
    return tools::TestBit(cdrom::DoorOpenBit, status);
}

void OpenDoor() {
    Show(OpeningDoor);
    cdrom::EjectDisk();
    CheckDevice();
    // The drive is asked without a pause and no key is read. A drive that
    // takes the request but never reports the door open (DOSBox's is one)
    // would keep the program here for good: Ctrl-Break ends it as anywhere
    // else, and after OpeningPatience ticks the program gives up by itself.
    uint8_t lastTick = TickCountLowByte();
    uint8_t ticks = 0;
    while (!DoorOpen()) {
        HandleBreak();
        uint8_t tick = TickCountLowByte();
        if (tick == lastTick) continue;
        lastTick = tick;
        if (++ticks == OpeningPatience) End(DoorWillNotOpen, rt::ExitDeviceError);
    }
    // "Tür geöffnet." is as long as "Öffne Tür ..." and covers it.
    Show(DoorOpened);
    EndLine();
}

void WaitUntilClosed(bool closeByCommand) {
    // One line, one write statement.
    rt::WriteText(Output, Then);
    if (closeByCommand) rt::WriteText(Output, KeyPrompt);
    Show(ClosePrompt);
    for (;;) {
        bool open = DoorOpen();
        if (console::KeyWaiting()) {
            ReadKey();
            Close(closeByCommand);
            break;
        }
        if (!open) break;
    }
    ClearStatusLine();
    Show(DoorClosed);
    EndLine();
}

}  // namespace door
