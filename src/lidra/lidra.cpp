#include "lidra/lidra.h"

#include "cdrom/cdrom.h"
#include "console/console.h"
#include "pc/machine.h"
#include "rt/exit_code.h"
#include "rt/program.h"
#include "rt/short_string.h"
#include "rt/text_file.h"
#include "tools/tools.h"

namespace lidra {

namespace {

using rt::LineEnd;
using rt::Output;
using rt::Write;

constexpr const char* Banner = "Lidra  Version 1.01  (c) 2026 Torvi-Team, Freeware";
constexpr const char* BannerUnderline = "\xCD\xCD\xCD\xCD\xCD\xCD\xCD";

// One zero-ended text a line (see tools::TextAt).
constexpr char DistributionNotice[] =
    "Dieses Programm ist Freeware. Es darf und soll kostenlos und\0"
    "unver\x84ndert weitergegeben werden; \x8E"
    "nderungen sind nicht erlaubt.\0"
    "\0"
    "Die Benutzung geschieht auf eigene Gefahr. F\x81r Sch\x84"
    "den, die\0"
    "durch das Programm entstehen, wird keine Gew\x84hr \x81"
    "bernommen.\0"
    "Alle genannten Warenzeichen werden anerkannt.\0"
    "\0"
    "Auf Wunsch gibt es gegen eine Geb\x81hr eigens angepa\xE1te\0"
    "Fassungen des Programms.\0"
    "\0"
    "Anregungen und Fehlerberichte bitte an:\0"
    "\0"
    "    Torvi-Team\0"
    "    Postfach 10 20 30\0"
    "    12345 Musterstadt\0"
    "\0"
    "Aufruf: LIDRA [Laufwerk:] [/NL]\0"
    "Ohne Laufwerk \x94"
    "ffnet Lidra die T\x81r des ersten CD-ROM-Laufwerks.";
constexpr uint8_t DistributionNoticeLines = 18;

// The texts of the run. "Tür geöffnet." is as long as "Öffne Tür ..."
// and covers it without a clear.
constexpr const char* NoDriveText = "Kein CD-ROM gefunden. MSCDEX/NWCDEX nicht geladen ?";
constexpr const char* NotACdDriveText = " ist kein CD-ROM-Laufwerk.";
constexpr const char* NoDiscText =
    "Keine CD im Laufwerk oder Laufwerkst\x81r ge\x94"
    "ffnet.";
constexpr const char* OpeningText =
    "\x99"
    "ffne T\x81r ...";
constexpr const char* DoorNotReportedText =
    "Laufwerk meldet keine ge\x94"
    "ffnete T\x81r.";
constexpr const char* OpenedText =
    "T\x81r ge\x94"
    "ffnet.";
constexpr const char* PromptText =
    ", dann eine beliebige Taste dr\x81"
    "cken oder die T\x81r schlie\xE1"
    "en.";
constexpr const char* ClosingText =
    "Schlie\xE1"
    "e T\x81r ...";
constexpr const char* ClosedText = "T\x81r geschlossen.";
constexpr const char* BrokenOffText = "Abbruch durch Benutzer.";

void PrintBanner() { Write(Output) << LineEnd << Banner << LineEnd << BannerUnderline << LineEnd << LineEnd; }

void PrintUsage(bool leaveOpen, bool driveGiven) {
    Write(Output) << "\x99"
                     "ffnet die CD-ROM-Laufwerkst\x81r, wenn eine CD im Laufwerk liegt."
                  << LineEnd << LineEnd;
    Write(Output) << "\"LIDRA /?\" f\x81r weitere Informationen" << LineEnd;
    if (!driveGiven) Write(Output) << "\"LIDRA F:\" f\x81r das CD-ROM-Laufwerk F: statt des ersten" << LineEnd;
    if (!leaveOpen) {
        Write(Output) << "\"LIDRA /NL\" f\x81r CD-ROM-Laufwerke, die die T\x81r nicht alleine schlie\xE1"
                         "en k\x94nnen."
                      << LineEnd;
    }
    Write(Output) << LineEnd;
}

// The drive's answer to the latest status request: bit 0 the door open,
// bit 11 no disc.
uint32_t driveStatus;

// Every end that the program takes on an error: the message after
// whatever the current line holds, then an empty line; then `exitCode`.
[[noreturn]] void ErrorExit(const rt::ShortString& message, rt::ExitCode exitCode) {
    Write(Output) << "Fehler: " << message << LineEnd << LineEnd;
    rt::Halt(exitCode);
}

// ErrorExit for the program's own texts.
[[noreturn, gnu::noinline]] void ErrorExit(const char* message, rt::ExitCode exitCode) {
    ErrorExit(rt::ShortString(message), exitCode);
}

void CheckStatus() {
    if (cdrom::DeviceStatus.Error) ErrorExit(cdrom::StatusText(), cdrom::StatusExitCode());
}

void ReadDriveStatus() {
    driveStatus = cdrom::GetDriveStatus();
    CheckStatus();
}

bool DoorOpen() { return tools::TestBit(cdrom::DoorOpenBit, driveStatus); }

// A tray is out within a few seconds of the eject request. A drive that
// has not reported its door open after 180 ticks (ten seconds) will not:
// some drivers never report the door at all. Rather than leave the user
// with "Öffne Tür ..." until he thinks of Ctrl-Break, the run then ends
// with a message.
constexpr uint8_t DoorOpeningTicks = 180;

uint8_t TickCountLowByte() { return pc::ReadByte(pc::FarPtr{0x006C, 0x0040}); }

// Polls the drive until it reports the door open. Nothing is written and
// no key is read while it waits, so an empty write statement gives the
// console its look at a pending Ctrl-Break. The time counts the changes of
// the tick count, which also go on when it returns to 0 at midnight; on a
// drive whose status request takes longer than a tick the wait only gets
// longer.
void WaitUntilDoorOpen() {
    uint8_t lastTick = TickCountLowByte();
    uint8_t ticks = 0;
    for (;;) {
        ReadDriveStatus();
        if (DoorOpen()) return;
        rt::EndWrite(Output);
        uint8_t tick = TickCountLowByte();
        if (tick == lastTick) continue;
        lastTick = tick;
        if (++ticks == DoorOpeningTicks) ErrorExit(DoorNotReportedText, rt::ExitDeviceError);
    }
}

// A carriage return, then the rest of the line cleared: the status line is
// written anew.
void RewriteStatusLine() {
    Write(Output) << '\r';
    console::ClearToLineEnd();
}

constexpr uint16_t EscKey = 27;

// A blank of the command line, control characters included.
bool IsBlank(char c) { return static_cast<uint8_t>(c) <= ' '; }

void Body() {
    console::Console.TextAttribute = 0x07;
    PrintBanner();
    if (tools::SwitchGiven("?", true)) {
        for (uint8_t i = 0; i < DistributionNoticeLines; ++i)
            Write(Output) << tools::TextAt(DistributionNotice, i) << LineEnd;
        Write(Output) << LineEnd;
        rt::Halt(rt::ExitDone);
    }
    bool leaveOpen = tools::SwitchGiven("NL", false);
    // The drive, if named, in front of the switches: "F:" (or "F"), the
    // blanks around it left out.
    rt::ShortString drive;
    uint8_t kept = 0;
    for (uint8_t i = 0; i < tools::CommandTail.Length() && tools::CommandTail[i] != tools::SwitchChar; ++i) {
        char c = tools::CommandTail[i];
        if (drive.IsEmpty() && IsBlank(c)) continue;
        drive.Append(c);
        if (!IsBlank(c)) kept = drive.Length();
    }
    drive.SetLength(kept);
    PrintUsage(leaveOpen, !drive.IsEmpty());

    uint16_t driveCount, firstDrive;
    cdrom::QueryDrives(driveCount, firstDrive);
    CheckStatus();
    if (driveCount == 0) ErrorExit(NoDriveText, rt::ExitNoExtension);
    if (!drive.IsEmpty()) {
        // The extension tells its drives (150Bh): a hard disk, a letter
        // beyond them or a word that is no letter at all are refused alike.
        bool letter = drive.Length() == 1 || (drive.Length() == 2 && drive[1] == ':');
        if (!letter || !cdrom::SelectDrive(drive[0])) ErrorExit(drive.Append(NotACdDriveText), rt::ExitNoExtension);
    }
    ReadDriveStatus();
    if (DoorOpen() || tools::TestBit(cdrom::NoDiscBit, driveStatus)) {
        Write(Output) << NoDiscText << LineEnd << LineEnd;
        rt::Halt(rt::ExitNotReady);
    }

    Write(Output) << OpeningText;
    cdrom::EjectDisk();
    CheckStatus();
    WaitUntilDoorOpen();
    Write(Output) << '\r' << OpenedText << LineEnd << "Bitte CD entnehmen";
    if (leaveOpen) {
        Write(Output) << '.' << LineEnd << LineEnd;
        rt::Halt(rt::ExitDone);
    }
    Write(Output) << PromptText;

    // A key closes the door; a door pushed shut by hand ends the wait too.
    do {
        ReadDriveStatus();
        if (!console::KeyWaiting()) continue;
        console::ReadKeyCode();
        RewriteStatusLine();
        Write(Output) << ClosingText;
        cdrom::CloseTray();
        CheckStatus();
        do {
            ReadDriveStatus();
            if (console::KeyWaiting() && console::ReadKeyCode() == EscKey) ErrorExit(BrokenOffText, rt::ExitUserAbort);
        } while (DoorOpen());
    } while (DoorOpen());
    RewriteStatusLine();
    Write(Output) << ClosedText << LineEnd;
    rt::Halt(rt::ExitDone);
}

// Standard input and output go to the console from its start on; the
// CD-ROM module starts after it.
constexpr rt::ModuleStart Modules[] = {tools::StartTools, [] { console::InitConsole(console::Revision300); },
                                       cdrom::DetectExtension};

}  // namespace

}  // namespace lidra

void LidraProgram() { rt::RunProgram(lidra::Modules, sizeof(lidra::Modules) / sizeof(lidra::Modules[0]), lidra::Body); }
