#include "torvi/torvi.h"

#include "cdrom/cdrom.h"
#include "console/console.h"
#include "door/door.h"
#include "pc/machine.h"
#include "redirector/redirector.h"
#include "rt/cp437.h"
#include "rt/program.h"
#include "rt/text_file.h"
#include "tools/probes.h"
#include "tools/tools.h"
#include "torvi/cd_add.h"
#include "torvi/cd_identification.h"
#include "torvi/cd_list.h"
#include "torvi/disc_change.h"
#include "torvi/drive_wait.h"
#include "torvi/options.h"
#include "torvi/packed_texts.h"

namespace torvi {

constinit ShortString ReplacementDir;
constinit ShortString NoText;
char WatchedDrive;

namespace {

using rt::operator""_cp437;
using rt::LineEnd;
using rt::Output;
using rt::Write;

// The banner with the empty lines around it.
constexpr const char* Banner =
    "\r\n"
    "Torvi  Version 2.02  (c) 2026 Torvi-Team, Freeware\r\n"
    "═════\r\n"
    "\r\n"_cp437;


constexpr const char* UnknownOption = "Unbekannter Parameter"_said;
constexpr const char* VelmarMissing = "Velmar ist nicht installiert"_said;
constexpr const char* CannotSetVelmar = "Kann Velmar nicht einstellen"_said;
// The faults of NCD share their start, a piece of messages.h.
constexpr const char* NcdNotSet = "Environment-Variable NCD ist nicht gesetzt"_said;
constexpr const char* NcdTooShort = "Environment-Variable NCD ist zu kurz"_said;
constexpr const char* NcdNoDrive = "Environment-Variable NCD enthält keinen gültigen Laufwerksbezeichner"_said;
constexpr const char* NcdNotAbsolute = "Environment-Variable NCD enthält kein absolutes Verzeichnis"_said;
constexpr const char* NcdTooLong = "Environment-Variable NCD ist zu lang"_said;

void Body() {
    door::Fail = EndProgram;
    console::Console.TextAttribute = 0x07;
    Say(Banner);
    // The installation check, which reads the watched drive's letter too
    // (the character 0 without a valid block).
    WatchedDrive = redirector::RedirectedDrive();
    if (WatchedDrive == '\0') EndWithSetupFault(VelmarMissing);
    // A mistyped switch must not run the identification and change the
    // target: the help, then the error.
    bool unknown = tools::UnknownSwitch(OptionNames, OptionCount, OptionIndex("ADD"), false);
    if (unknown || OptionGiven(Option("?"))) {
        WriteHelp();
        if (unknown) EndWithSetupFault(UnknownOption);
        rt::Halt(rt::ExitDone);
    }
    ReadReplacementDir();
    if (OptionGiven(Option("OFF"))) SetTargetAndEnd(NoText);
    // The device requests go to the drive that VELMAR watches, whose files
    // are probed, when the extension has it; else to its first drive.
    cdrom::SelectDrive(WatchedDrive);
    DiscChange change = RequestedDiscChange();
    if (change != DiscChange::None) ChangeDisc(change == DiscChange::EjectOnly);
    WaitUntilReady();
    Adding = OptionValue(Option("ADD"), AddedCdName);
    OpenCdList();
    IdentifyCd();
}

// Standard input and output go to the console from its start on (the
// program never reads standard input: no line editor); the CD-ROM module
// starts after it.
constexpr rt::ModuleStart Modules[] = {
    tools::StartTools, [] { console::InitConsole(console::Revision308, console::ConsoleInputEnded); },
    cdrom::DetectExtension};

}  // namespace

ShortString& ReplacementFile(ShortString& into, const ShortString& name) {
    into = ReplacementDir;
    return into.Append(name).Append(".NCD");
}

bool StartsInUpperCase(const ShortString& text, const ShortString& upper) {
    if (upper.Length() > text.Length()) return false;
    for (uint8_t i = 0; i < upper.Length(); ++i)
        if (tools::UpperCaseTable[static_cast<uint8_t>(text[i])] != static_cast<uint8_t>(upper[i])) return false;
    return true;
}

void Put(const char* text, const ShortString* value) {
    for (; *text != '\0'; ++text) {
        if (*text == ValueMark)
            rt::WriteText(Output, *value);
        else if (said::IsMark(static_cast<uint8_t>(*text)))
            Put(tools::TextAt(said::Fragments, static_cast<uint8_t>(*text - said::FirstMark)));
        else
            rt::WriteChar(Output, *text);
    }
}

void Say(const char* text, const ShortString* value) {
    Put(text, value);
    rt::EndWrite(Output);
}

void Say(const char* text) { Say(text, nullptr); }

void ShowError(const char* text, const ShortString* value) {
    Put("Fehler: ");
    Put(text, value);
    Say(" !\r\n");
}

namespace {

[[noreturn]] void Finish(rt::ExitCode exitCode) {
    if (exitCode == rt::ExitDone) {
        rt::WriteChar(Output, WatchedDrive);
        ShortString target = redirector::ReadTarget();
        Say(":\\TREEINFO.NCD wird durch \x01 ersetzt.\r\n\r\n"_said, &target);
    }
    probes::CloseIfOpen(CdListFile);
    rt::Halt(exitCode);
}

}  // namespace

void EndProgram(const ShortString& message, rt::ExitCode exitCode) {
    if (!message.IsEmpty()) {
        ShowError("\x01", &message);
        Say("\r\n");
    }
    Finish(exitCode);
}

void EndWithError(const char* message, rt::ExitCode exitCode) {
    ShowError(message);
    Say("\r\n");
    Finish(exitCode);
}

void EndWithSetupFault(const char* message) { EndWithError(message, rt::ExitSetupFault); }

void ReadReplacementDir() {
    ReplacementDir = probes::GetEnv("NCD");
    if (ReplacementDir.IsEmpty()) EndWithSetupFault(NcdNotSet);
    // Has to come before the checks below, which read characters 0 to 2.
    if (ReplacementDir.Length() < 3) EndWithSetupFault(NcdTooShort);
    // Comes before the range check, so "c:\ncd" passes and ends up as "C:\NCD\".
    tools::UpperCaseInPlace(ReplacementDir);
    if (ReplacementDir[1] != ':' || ReplacementDir[0] < 'A' || ReplacementDir[0] > 'Z') EndWithSetupFault(NcdNoDrive);
    if (ReplacementDir[2] != '\\') EndWithSetupFault(NcdNotAbsolute);
    if (ReplacementDir.Last() != '\\') ReplacementDir.Append('\\');
    // Measured with the backslash added: 51 characters without one become 52 and pass, 52 become
    // 53 and fail.
    if (ReplacementDir.Length() > LongestReplacementDir) EndWithSetupFault(NcdTooLong);
}

void ApplyTarget(const ShortString& target) {
    // A Ctrl-Break pressed up to here leaves the old target.
    door::HandleBreak();
    if (!redirector::SetTarget(target)) EndWithSetupFault(CannotSetVelmar);
}

void SetTargetAndEnd(const ShortString& target, const char* text, const ShortString* value) {
    ApplyTarget(target);
    if (text != nullptr) Say(text, value);
    EndProgram(NoText, rt::ExitDone);
}

DiscChange RequestedDiscChange() {
    if (OptionGiven(Option("CHANGE"))) return DiscChange::CloseByCommand;
    if (OptionGiven(Option("EJECT"))) return DiscChange::EjectOnly;
    return DiscChange::None;
}

}  // namespace torvi

void TorviProgram() { rt::RunProgram(torvi::Modules, sizeof(torvi::Modules) / sizeof(torvi::Modules[0]), torvi::Body,
                    rt::StandardStreams::BoundByModule); }
