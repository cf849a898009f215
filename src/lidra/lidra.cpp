#include "lidra/lidra.h"

#include "cdrom/cdrom.h"
#include "console/console.h"
#include "door/door.h"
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
// The switches Lidra knows; the drive stands in front of them.
constexpr char SwitchNames[] = "?\0NL";
constexpr uint8_t SwitchCount = rt::TextCount(SwitchNames);
constexpr const char* UnknownSwitchText = "Unbekannter Parameter";
constexpr const char* NoDriveText = "Kein CD-ROM gefunden. MSCDEX/NWCDEX nicht geladen ?";
constexpr const char* NotACdDriveText = " ist kein CD-ROM-Laufwerk.";
constexpr const char* NoDiscText = "Keine CD im Laufwerk oder Laufwerkstür geöffnet."_cp437;
constexpr const char* TakeOutRequest = "Bitte CD entnehmen";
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

void ReadDriveStatus() {
    driveStatus = cdrom::GetDriveStatus();
    door::CheckDevice();
}

// A blank of the command line, control characters included.
bool IsBlank(char c) { return static_cast<uint8_t>(c) <= ' '; }

void Body() {
    door::Fail = ErrorExit;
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
    // A mistyped switch must not open the door: the usage text, then the
    // error.
    if (tools::UnknownSwitch(SwitchNames, SwitchCount, SwitchCount, true)) door::End(UnknownSwitchText, rt::ExitSetupFault);

    uint16_t driveCount, firstDrive;
    cdrom::QueryDrives(driveCount, firstDrive);
    door::CheckDevice();
    if (driveCount == 0) door::End(NoDriveText, rt::ExitNoExtension);
    if (!drive.IsEmpty()) {
        // The extension tells its drives (150Bh): a hard disk, a letter
        // beyond them or a word that is no letter at all are refused alike.
        bool letter = drive.Length() == 1 || (drive.Length() == 2 && drive[1] == ':');
        if (!letter || !cdrom::SelectDrive(drive[0])) ErrorExit(drive.Append(NotACdDriveText), rt::ExitNoExtension);
    }
    ReadDriveStatus();
    if (tools::TestBit(cdrom::DoorOpenBit, driveStatus) || tools::TestBit(cdrom::NoDiscBit, driveStatus)) {
        Write(Output) << NoDiscText << LineEnd << LineEnd;
        rt::Halt(rt::ExitNotReady);
    }
    door::OpenDoor();
    door::Show(TakeOutRequest);
    if (leaveOpen) {
        Write(Output) << '.' << LineEnd << LineEnd;
        rt::Halt(rt::ExitDone);
    }
    door::WaitUntilClosed(true);
    rt::Halt(rt::ExitDone);
}

// Standard input and output go to the console from its start on (the
// program never reads standard input: no line editor); the CD-ROM module
// starts after it.
constexpr rt::ModuleStart Modules[] = {
    tools::StartTools, [] { console::InitConsole(console::Revision300, console::ConsoleInputEnded); },
    cdrom::DetectExtension};

}  // namespace

}  // namespace lidra

void LidraProgram() { rt::RunProgram(lidra::Modules, sizeof(lidra::Modules) / sizeof(lidra::Modules[0]), lidra::Body,
                    rt::StandardStreams::BoundByModule); }
