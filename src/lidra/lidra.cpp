#include "lidra/lidra.h"

#include "cdrom/cdrom.h"
#include "console/console.h"
#include "pc/machine.h"
#include "rt/cp437.h"
#include "rt/exit_code.h"
#include "rt/program.h"
#include "rt/short_string.h"
#include "rt/text_file.h"
#include "tools/tools.h"

namespace lidra {

namespace {

using rt::operator""_cp437;
using rt::LineEnd;
using rt::Output;
using rt::Write;

constexpr const char* Banner = "Lidra  Version 1.01  (c) 2026 Torvi-Team, Freeware";
constexpr const char* BannerUnderline = "═══════"_cp437;

// One zero-ended text a line (see tools::TextAt).
constexpr const auto& DistributionNotice =
    "Dieses Programm ist Freeware. Es darf und soll kostenlos und\0"
    "unverändert weitergegeben werden; Änderungen sind nicht erlaubt.\0"
    "\0"
    "Die Benutzung geschieht auf eigene Gefahr. Für Schäden, die\0"
    "durch das Programm entstehen, wird keine Gewähr übernommen.\0"
    "Alle genannten Warenzeichen werden anerkannt.\0"
    "\0"
    "Auf Wunsch gibt es gegen eine Gebühr eigens angepaßte\0"
    "Fassungen des Programms.\0"
    "\0"
    "Anregungen und Fehlerberichte bitte an:\0"
    "\0"
    "    Torvi-Team\0"
    "    Postfach 10 20 30\0"
    "    12345 Musterstadt\0"
    "\0"
    "Aufruf: LIDRA [Laufwerk:] [/NL]\0"
    "Ohne Laufwerk öffnet Lidra die Tür des ersten CD-ROM-Laufwerks."_cp437;
constexpr uint8_t DistributionNoticeLines = rt::TextCount(DistributionNotice);

// The texts of the run. "Tür geöffnet." is as long as "Öffne Tür ..."
// and covers it without a clear.
constexpr const char* NoDriveText = "Kein CD-ROM gefunden. MSCDEX/NWCDEX nicht geladen ?";
constexpr const char* NotACdDriveText = " ist kein CD-ROM-Laufwerk.";
constexpr const char* NoDiscText = "Keine CD im Laufwerk oder Laufwerkstür geöffnet."_cp437;
constexpr const char* OpeningText = "Öffne Tür ..."_cp437;
constexpr const char* DoorNotReportedText = "Laufwerk meldet keine geöffnete Tür."_cp437;
constexpr const char* OpenedText = "Tür geöffnet."_cp437;
constexpr const char* PromptText = ", dann eine beliebige Taste drücken oder die Tür schließen."_cp437;
constexpr const char* ClosingText = "Schließe Tür ..."_cp437;
constexpr const char* ClosedText = "Tür geschlossen."_cp437;
constexpr const char* BrokenOffText = "Abbruch durch Benutzer.";

void PrintBanner() { Write(Output) << LineEnd << Banner << LineEnd << BannerUnderline << LineEnd << LineEnd; }

void PrintUsage(bool leaveOpen, bool driveGiven) {
    Write(Output) << "Öffnet die CD-ROM-Laufwerkstür, wenn eine CD im Laufwerk liegt."_cp437 << LineEnd << LineEnd;
    Write(Output) << "\"LIDRA /?\" für weitere Informationen"_cp437 << LineEnd;
    if (!driveGiven) Write(Output) << "\"LIDRA F:\" für das CD-ROM-Laufwerk F: statt des ersten"_cp437 << LineEnd;
    if (!leaveOpen)
        Write(Output) << "\"LIDRA /NL\" für CD-ROM-Laufwerke, die die Tür nicht alleine schließen können."_cp437
                      << LineEnd;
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
