// Torvi's wait for a ready drive and its disc change dialog (/CHANGE,
// /EJECT) on the simulated PC: the screen (one status line rewritten in
// place), the device requests sent, the exit code and the target.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/cp437.h"
#include "harness/key_names.h"
#include "harness/run.h"
#include "sim/cd_drive.h"
#include "sim/clock.h"
#include "sim/keyboard_bios.h"
#include "sim/machine.h"
#include "support/fault_sweep.h"
#include "support/scenario_builder.h"
#include "torvi/torvi.h"

namespace {

using test::Pc;

const std::vector<std::string>& Banner = test::TorviBanner;
// After a successful wait the run goes on to the list, missing here.
const std::vector<std::string> ListMissing = {"Datei C:\\NCD\\TORVI.INI nicht gefunden !", "Lege Beispieldatei an ..."};
const char* const StartTarget = "C:\\NCD\\ALT.NCD";
const char* const OwnTarget = "E:\\TREEINFO.NCD";

std::vector<std::string> Join(std::vector<std::string> first, const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

std::vector<std::string> Shows(const std::vector<std::string>& lines) { return Join(Banner, lines); }

const std::vector<std::string> ChangePrompt = {
    "Bitte CD wecheln, dann eine beliebige Taste drücken oder die Tür schließen."};
const std::vector<std::string> EjectPrompt = {"Bitte CD wecheln, dann die Tür schließen."};

// The device requests that reached the drive, by their control codes, in
// order; a run of more than one of a kind is written "kind+".
std::string Requests(const sim::RunResult& result) {
    std::vector<std::string> names;
    for (const sim::LogEntry& request : harness::DeviceRequests(result)) {
        uint8_t command = static_cast<uint8_t>(request.header.at(2));
        uint8_t control = static_cast<uint8_t>(request.controlBlock.at(0));
        std::string name = command == 3 && control == 6    ? "status"
                           : command == 3 && control == 10 ? "info"
                           : command == 12 && control == 0 ? "eject"
                           : command == 12 && control == 2 ? "reset"
                           : command == 12 && control == 5 ? "close"
                                                           : "other";
        if (!names.empty() && (names.back() == name || names.back() == name + "+"))
            names.back() = name + "+";
        else
            names.push_back(name);
    }
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

// Notes "TEXT @ROW" when the text first shows: where the progress texts
// stood while they were there.
sim::Event Watch(const std::string& utf8) {
    std::string text = harness::Utf8ToCp437(utf8);
    return sim::Event::OnText(text, "shows " + utf8, [text, utf8](sim::Machine& machine) {
        std::vector<std::string> rows = machine.Screen().TextRows();
        for (size_t row = 0; row < rows.size(); ++row)
            if (rows[row].find(text) != std::string::npos) {
                machine.Result().notes.push_back(utf8 + " @" + std::to_string(row));
                return;
            }
    });
}

void WatchAll(Pc& pc, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) pc.scenario.events.push_back(Watch(text));
}

const std::vector<std::string> WaitTexts = {"Prüfe ...", "Laufwerk noch nicht bereit, bitte warten ...",
                                            "Medienwechel wird verarbeitet, bitte warten ..."};
const std::vector<std::string> DialogTexts = {
    "Öffne Tür ...",   "Tür geöffnet.", "Bitte CD wecheln", "Schließe Tür ...", "Bitte schließen Sie die Tür ...",
    "Tür geschlossen."};

std::function<void(sim::Machine&)> Type(const std::string& keys) { return sim::TypeKeys(*harness::KeysFromText(keys)); }
std::function<void(sim::Machine&)> CtrlBreak() { return sim::TypeKeys({sim::Keystroke::Break()}); }
void CloseByHand(sim::Machine& machine) { machine.CdromDrive().SetDoorOpen(false); }
void InsertDisc(sim::Machine& machine) { machine.CdromDrive().SetDiscPresent(true); }

// The PC of these tests: the redirector's target at start is StartTarget,
// so that a run that points the drive back at its own tree file shows.
void ForTorvi(Pc& pc, const std::string& tail) {
    pc.Tail(tail);
    pc.scenario.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
}

sim::RunResult RunTorvi(const Pc& pc) { return harness::Run(pc.scenario, TorviProgram); }

struct Case {
    std::string name;
    std::string tail;
    std::function<void(Pc&)> setUp;
    std::vector<std::string> screen;  // below the banner
    std::string requests;
    std::vector<std::string> shown;  // the watched texts as they first showed, with their rows
    const char* target;
    uint8_t exitCode = 0;  // 1 where the run goes on to the list, missing here
    uint32_t fewestTicks = 0, mostTicks = 20;  // how long the run took
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class TorviDrive : public testing::TestWithParam<Case> {};

TEST_P(TorviDrive, ShowsAsksAndEndsAsTheDriveAndTheUserDo) {
    const Case& c = GetParam();
    Pc pc;
    ForTorvi(pc, c.tail);
    WatchAll(pc, WaitTexts);
    WatchAll(pc, DialogTexts);
    if (c.setUp) c.setUp(pc);
    sim::RunResult result = RunTorvi(pc);
    ASSERT_EQ(result.failure, "");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_SCREEN(result, Shows(c.screen));
    EXPECT_EQ(Requests(result), c.requests);
    EXPECT_EQ(result.notes, c.shown);
    EXPECT_EQ(result.target, c.target);
    EXPECT_GE(result.ticks, c.fewestTicks);
    EXPECT_LE(result.ticks, c.mostTicks);
    EXPECT_EQ(result.vectorsAtEnd, result.vectorsAtStart);
    EXPECT_EQ(result.cursorShape, result.cursorShapeAtStart);
}

std::vector<sim::CdAnswer> Errors(uint8_t code, size_t count) {
    std::vector<sim::CdAnswer> answers(count, sim::CdAnswer::Error(code));
    answers.push_back(sim::CdAnswer::Own());
    return answers;
}

const std::vector<std::string> NotReadyEnd = {"Fehler: Laufwerk nicht bereit !", ""};

INSTANTIATE_TEST_SUITE_P(
    Wait, TorviDrive,
    testing::Values(
        Case{"ReadableDisc", "", nullptr, ListMissing, "info", {"Prüfe ... @4"}, StartTarget, 1},
        Case{"EmptyDriveTimesOut",
             "",
             [](Pc& pc) { pc.EmptyCdDrive(); },
             NotReadyEnd,
             "info+",
             {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             OwnTarget,
             5,
             180,
             185},
        Case{"DoorOpenCountsAsNotReady",
             "",
             [](Pc& pc) { pc.scenario.cdDrive.doorOpen = true; },
             NotReadyEnd,
             "info+",
             {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             OwnTarget,
             5,
             180,
             185},
        Case{"Code21IsNotReadyToo",
             "",
             [](Pc& pc) { pc.scenario.cdDrive.answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(21)}; },
             NotReadyEnd,
             "info+",
             {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             OwnTarget,
             5,
             180,
             185},
        Case{"DiscInsertedDuringTheWait",
             "",
             [](Pc& pc) {
                 pc.scenario.cdDrive.discPresent = false;
                 pc.scenario.events.push_back(sim::Event::AtTick(60, "disc in", InsertDisc));
             },
             ListMissing,
             "info+",
             {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             StartTarget,
             1,
             60,
             62},
        Case{"DriveSpinningUp",
             "",
             [](Pc& pc) { pc.scenario.cdDrive.readyAtTick = 30; },
             ListMissing,
             "info+",
             {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             StartTarget,
             1,
             30,
             32},
        Case{"MediaChangeWithAReset",
             "",
             [](Pc& pc) { pc.scenario.cdDrive.mediaChanged = true; },
             ListMissing,
             "info reset",
             {"Prüfe ... @4", "Medienwechel wird verarbeitet, bitte warten ... @4"},
             StartTarget,
             1},
        Case{"MediaChangeWhoseFirstResetFails",
             "",
             [](Pc& pc) {
                 pc.scenario.cdDrive.mediaChanged = true;
                 pc.scenario.cdDrive.answers[sim::CdRequest::Reset] = {sim::CdAnswer::Error(12), sim::CdAnswer::Own()};
             },
             ListMissing,
             "info reset info reset",
             {"Prüfe ... @4", "Medienwechel wird verarbeitet, bitte warten ... @4"},
             StartTarget,
             1},
        Case{"OtherErrorsAreAskedAgainUntilTheDriveAnswers",
             "",
             [](Pc& pc) { pc.scenario.cdDrive.answers[sim::CdRequest::AudioDiskInfo] = Errors(12, 5); },
             ListMissing,
             "info+",
             {"Prüfe ... @4"},
             StartTarget,
             1},
        // The deadline stays where the start put it: after a run of other
        // errors past it, not ready ends the wait at once.
        Case{"NotReadyAfterOtherErrorsPastTheDeadline",
             "",
             [](Pc& pc) {
                 pc.EmptyCdDrive();
                 pc.scenario.cdDrive.answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(6)};
                 pc.scenario.events.push_back(
                     sim::Event::AtTick(200, "the drive gives up seeking", [](sim::Machine& m) {
                         m.CdromDrive().SetAnswers(sim::CdRequest::AudioDiskInfo, {sim::CdAnswer::Own()});
                     }));
             },
             NotReadyEnd,
             "info+",
             {"Prüfe ... @4"},
             OwnTarget,
             5,
             200,
             202},
        Case{"AFailureWithErrorCodeZeroEndsWithItsText",
             "",
             [](Pc& pc) { pc.scenario.cdDrive.answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(0)}; },
             {"Fehler: Schreibgeschützt !", ""},
             "info",
             {"Prüfe ... @4"},
             OwnTarget,
             6},
        Case{"NoExtensionSendsNothing",
             "",
             [](Pc& pc) { pc.scenario.cdromExtension.reset(); },
             {"Fehler: CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden !", ""},
             "",
             {},
             OwnTarget,
             4},
        Case{"ExtensionTooOldSendsNothing",
             "",
             [](Pc& pc) { pc.scenario.cdromExtension->version = 0x020A; },
             {"Fehler: Zu alte Version der CD-ROM Extension (MSCDEX/NWCDEX) !", ""},
             "",
             {},
             OwnTarget,
             4},
        // Midnight: the tick count starts again from 0, the wait still ends
        // after its 180 ticks.
        Case{"EmptyDriveAcrossMidnight",
             "",
             [](Pc& pc) {
                 pc.EmptyCdDrive();
                 pc.scenario.clock.startTicks = sim::timing::TicksPerDay - 60;
             },
             NotReadyEnd,
             "info+",
             {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             OwnTarget,
             5,
             180,
             185},
        Case{"CtrlBreakWhileNotReady",
             "",
             [](Pc& pc) {
                 pc.EmptyCdDrive();
                 pc.scenario.events.push_back(sim::Event::AtTick(50, "Ctrl-Break", CtrlBreak()));
             },
             {"Laufwerk noch nicht bereit, bitte warten ...^C"},
             "info+",
             {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             StartTarget,
             255,
             50,
             51},
        // Other errors are asked again without limit: the user's way out is
        // Ctrl-Break.
        Case{"CtrlBreakWhileOtherErrorsRepeat",
             "",
             [](Pc& pc) {
                 pc.scenario.cdDrive.answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(12)};
                 pc.scenario.events.push_back(sim::Event::AtTick(400, "Ctrl-Break", CtrlBreak()));
             },
             {"Prüfe ...^C"},
             "info+",
             {"Prüfe ... @4"},
             StartTarget,
             255,
             400,
             401}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The dialog: the door opened, the prompt, the door closed; then the wait.
const std::vector<std::string> Opened = {"Tür geöffnet."};
std::vector<std::string> Closed(const std::vector<std::string>& more = ListMissing) {
    return Join({"Tür geschlossen.", ""}, more);
}
void DoorOpensAfter(Pc& pc, uint32_t polls) { pc.scenario.cdDrive.doorOpensAfterPolls = polls; }
void KeyOnPrompt(Pc& pc, const std::string& keys) {
    pc.scenario.events.push_back(sim::Event::OnText("Bitte CD wecheln", "a key", Type(keys)));
}
void CloseAtTick(Pc& pc, uint32_t tick) {
    pc.scenario.events.push_back(sim::Event::AtTick(tick, "door closed by hand", CloseByHand));
}
void ManualTray(Pc& pc) { pc.scenario.cdDrive.closeTray = {}; }

INSTANTIATE_TEST_SUITE_P(
    Dialog, TorviDrive,
    testing::Values(
        Case{"ChangeWithAKey",
             " /CHANGE",
             [](Pc& pc) {
                 DoorOpensAfter(pc, 3);
                 KeyOnPrompt(pc, "x");
             },
             Join(Opened, Closed()),
             "status eject status+ close status info",
             {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Schließe Tür ... @5",
              "Tür geschlossen. @5", "Prüfe ... @7"},
             StartTarget,
             1},
        Case{"EjectWithAKeyThenClosedByHand",
             " /EJECT",
             [](Pc& pc) {
                 KeyOnPrompt(pc, "x");
                 CloseAtTick(pc, 40);
             },
             Join(Opened, Closed()),
             "status eject status+ info",
             {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Bitte schließen Sie die Tür ... @5",
              "Tür geschlossen. @5", "Prüfe ... @7"},
             StartTarget,
             1,
             40,
             45},
        Case{"DoorAlreadyOpen",
             " /CHANGE",
             [](Pc& pc) {
                 pc.scenario.cdDrive.doorOpen = true;
                 KeyOnPrompt(pc, "{Enter}");
             },
             Closed(),
             "status+ close status info",
             {"Bitte CD wecheln @4", "Schließe Tür ... @4", "Tür geschlossen. @4", "Prüfe ... @6"},
             StartTarget,
             1},
        Case{"ClosedByHandBeforeAnyKey",
             " /CHANGE",
             [](Pc& pc) { CloseAtTick(pc, 30); },
             Join(Opened, Closed()),
             "status eject status+ info",
             {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Tür geschlossen. @5", "Prüfe ... @7"},
             StartTarget,
             1,
             30,
             35},
        Case{"EscAsTheFirstKeyStartsTheClosing",
             " /EJECT",
             [](Pc& pc) {
                 KeyOnPrompt(pc, "{Esc}");
                 CloseAtTick(pc, 40);
             },
             Join(Opened, Closed()),
             "status eject status+ info",
             {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Bitte schließen Sie die Tür ... @5",
              "Tür geschlossen. @5", "Prüfe ... @7"},
             StartTarget,
             1,
             40,
             45},
        Case{"EscInTheClosingPhaseAborts",
             " /CHANGE",
             [](Pc& pc) {
                 ManualTray(pc);
                 KeyOnPrompt(pc, "x");
                 pc.scenario.events.push_back(
                     sim::Event::OnText("Schlie\xE1"
                                        "e T\x81r",
                                        "Esc", Type("{Esc}")));
             },
             Join(Opened, {"Schließe Tür ...Fehler: Abbruch durch Benutzer. !", ""}),
             "status eject status+ close status",
             {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Schließe Tür ... @5"},
             StartTarget,
             7},
        Case{"OtherKeysInTheClosingPhaseAreDropped",
             " /CHANGE",
             [](Pc& pc) {
                 ManualTray(pc);
                 KeyOnPrompt(pc, "x");
                 pc.scenario.events.push_back(
                     sim::Event::OnText("Schlie\xE1"
                                        "e T\x81r",
                                        "keys", Type("ab{Enter}")));
                 CloseAtTick(pc, 50);
             },
             Join(Opened, Closed()),
             "status eject status+ close status+ info",
             {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Schließe Tür ... @5",
              "Tür geschlossen. @5", "Prüfe ... @7"},
             StartTarget,
             1,
             50,
             55},
        Case{"DeviceErrorWhileTheDoorOpens",
             " /CHANGE",
             [](Pc& pc) {
                 DoorOpensAfter(pc, 5);
                 pc.scenario.cdDrive.answers[sim::CdRequest::DriveStatus] = {
                     sim::CdAnswer::Own(), sim::CdAnswer::Own(), sim::CdAnswer::Own(), sim::CdAnswer::Error(12)};
             },
             {"Öffne Tür ...Fehler: Genereller Fehler !", ""},
             "status eject status+",
             {"Öffne Tür ... @4"},
             StartTarget,
             6},
        Case{"EjectRefusedByTheDrive",
             " /EJECT",
             [](Pc& pc) { pc.scenario.cdDrive.answers[sim::CdRequest::Eject] = {sim::CdAnswer::Error(3)}; },
             {"Öffne Tür ...Fehler: Ungültiges Kommando !", ""},
             "status eject",
             {"Öffne Tür ... @4"},
             StartTarget,
             6},
        Case{"DeviceErrorOnTheFirstQuestion",
             " /CHANGE",
             [](Pc& pc) { pc.scenario.cdDrive.answers[sim::CdRequest::DriveStatus] = {sim::CdAnswer::Error(2)}; },
             {"Fehler: Laufwerk nicht bereit !", ""},
             "status",
             {},
             StartTarget,
             5},
        Case{"NoMediaOnTheFirstQuestion",
             " /EJECT",
             [](Pc& pc) { pc.scenario.cdDrive.answers[sim::CdRequest::DriveStatus] = {sim::CdAnswer::Error(14)}; },
             {"Fehler: Kein Medium eingelegt !", ""},
             "status",
             {},
             StartTarget,
             5},
        Case{"CloseRequestFails",
             " /CHANGE",
             [](Pc& pc) {
                 KeyOnPrompt(pc, "x");
                 pc.scenario.cdDrive.answers[sim::CdRequest::CloseTray] = {sim::CdAnswer::Error(12)};
             },
             Join(Opened, {"Schließe Tür ...Fehler: Genereller Fehler !", ""}),
             "status eject status+ close",
             {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Schließe Tür ... @5"},
             StartTarget,
             6},
        Case{"NoExtensionEndsTheDialogAtOnce",
             " /EJECT",
             [](Pc& pc) { pc.scenario.cdromExtension.reset(); },
             {"Fehler: CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden !", ""},
             "",
             {},
             StartTarget,
             4},
        // Changed to an empty drive: the wait that follows times out.
        Case{"DiscTakenOutThenTheWaitTimesOut",
             " /EJECT",
             [](Pc& pc) {
                 pc.scenario.events.push_back(sim::Event::OnText("Bitte CD", "disc out", [](sim::Machine& m) {
                     m.CdromDrive().RemoveDisc();
                     m.CdromDrive().SetDoorOpen(false);
                 }));
             },
             Join(Opened, Closed(NotReadyEnd)),
             "status eject status+ info+",
             {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Tür geschlossen. @5", "Prüfe ... @7",
              "Laufwerk noch nicht bereit, bitte warten ... @7"},
             OwnTarget,
             5,
             180,
             190}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The wait for the door after the eject request: it reads no key, acts on
// Ctrl-Break, and gives up after DoorPatience ticks.
INSTANTIATE_TEST_SUITE_P(
    DoorOpening, TorviDrive,
    testing::Values(
        Case{"ADoorThatNeverOpensEndsTheRunAfterItsPatience",
             " /CHANGE",
             [](Pc& pc) { pc.scenario.cdDrive.eject = {}; },
             {"Fehler: Tür öffnet sich nicht !", ""},
             "status eject status+",
             {"Öffne Tür ... @4"},
             StartTarget,
             6,
             180,
             182},
        Case{"ADoorThatNeverOpensAcrossMidnight",
             " /EJECT",
             [](Pc& pc) {
                 pc.scenario.cdDrive.eject = {};
                 pc.scenario.clock.startTicks = sim::timing::TicksPerDay - 90;
             },
             {"Fehler: Tür öffnet sich nicht !", ""},
             "status eject status+",
             {"Öffne Tür ... @4"},
             StartTarget,
             6,
             180,
             182},
        Case{"CtrlBreakWhileTheDoorOpens",
             " /CHANGE",
             [](Pc& pc) {
                 pc.scenario.cdDrive.eject = {};
                 pc.scenario.events.push_back(sim::Event::AtTick(20, "Ctrl-Break", CtrlBreak()));
             },
             {"Öffne Tür ...^C"},
             "status eject status+",
             {"Öffne Tür ... @4"},
             StartTarget,
             255,
             20,
             21},
        // A key typed while the door opens stays in the buffer: the prompt's
        // wait takes it and closes the tray.
        Case{"AKeyTypedWhileTheDoorOpensWaitsForThePrompt",
             " /CHANGE",
             [](Pc& pc) {
                 DoorOpensAfter(pc, 100);
                 pc.scenario.events.push_back(
                     sim::Event::OnText("\x99"
                                        "ffne",
                                        "a key", Type("x")));
             },
             Join(Opened, Closed()),
             "status eject status+ close status info",
             {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Schließe Tür ... @5",
              "Tür geschlossen. @5", "Prüfe ... @7"},
             StartTarget,
             1},
        Case{"CtrlBreakWhileWaitingForTheChange",
             " /CHANGE",
             [](Pc& pc) { pc.scenario.events.push_back(sim::Event::AtTick(30, "Ctrl-Break", CtrlBreak())); },
             Join(Opened, {ChangePrompt[0] + "^C"}),
             "status eject status+",
             {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5"},
             StartTarget,
             255,
             30,
             31},
        Case{"CtrlBreakInTheClosingPhase",
             " /EJECT",
             [](Pc& pc) {
                 KeyOnPrompt(pc, "x");
                 pc.scenario.events.push_back(sim::Event::AtTick(30, "Ctrl-Break", CtrlBreak()));
             },
             Join(Opened, {"Bitte schließen Sie die Tür ...^C"}),
             "status eject status+",
             {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Bitte schließen Sie die Tür ... @5"},
             StartTarget,
             255,
             30,
             31}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The prompts, whole, while the program waits for the change.
TEST(TorviDialog, ThePromptsFitOneLine) {
    for (const char* tail : {" /CHANGE", " /EJECT"}) {
        Pc pc;
        ForTorvi(pc, tail);
        pc.scenario.events.push_back(
            sim::Event::OnText("schlie\xE1"
                               "en.",
                               "the prompt", [](sim::Machine& m) {
                                   m.Result().notes.push_back(m.Screen().TextRows()[5]);
                                   CloseByHand(m);
                               }));
        sim::RunResult result = RunTorvi(pc);
        ASSERT_EQ(result.notes.size(), 1u) << tail << result.failure;
        std::string prompt = harness::Cp437ToUtf8(result.notes[0].substr(0, result.notes[0].find_last_not_of(' ') + 1));
        bool change = std::string(tail) == " /CHANGE";
        EXPECT_EQ(prompt, change ? ChangePrompt[0] : EjectPrompt[0]);
        EXPECT_EQ(harness::Utf8ToCp437(prompt).size(), change ? 75u : 41u);
    }
}

// /EJECT never sends a close request, whatever the user types.
TEST(TorviDialog, EjectNeverClosesTheTrayByCommand) {
    Pc pc;
    ForTorvi(pc, " /EJECT");
    KeyOnPrompt(pc, "x");
    pc.scenario.events.push_back(sim::Event::OnText("Bitte schlie", "more keys", Type("yz{Enter}")));
    CloseAtTick(pc, 60);
    sim::RunResult result = RunTorvi(pc);
    ASSERT_TRUE(result.exited) << result.failure;
    EXPECT_EQ(Requests(result), "status eject status+ info");
    EXPECT_SCREEN(result, Shows(Join(Opened, Closed())));
}

// Every device request the run sends can fail, once or from then on: each
// run ends through DOS, with the exit code of the message it ends with
// (the example list written, the drive not ready, another device error)
// or, where the drive keeps giving an error the wait asks again (and only
// Ctrl-Break ends it), 255.
// A sweep a case, so that they run side by side.
struct DriveFaultSweep {
    const char* name;
    const char* tail;
    uint16_t error;
    bool mediaChange;
    bool persistent;
    unsigned fewestRequests;  // that the sweep must reach
};

class TorviDriveFaults : public testing::TestWithParam<DriveFaultSweep> {};

TEST_P(TorviDriveFaults, EveryFailingDeviceRequestEndsInAnOrderlyExit) {
    const DriveFaultSweep& s = GetParam();
    test::FaultSweep sweep;
    sweep.label = std::string("TORVI") + s.tail + ", error " + std::to_string(s.error);
    sweep.setUp = [&s](Pc& pc) {
        pc.Tail(s.tail);
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
        pc.scenario.cdDrive.doorOpensAfterPolls = 2;
        pc.scenario.cdDrive.mediaChanged = s.mediaChange;
        KeyOnPrompt(pc, "x");
        CloseAtTick(pc, 60);  // for /EJECT
        pc.scenario.events.push_back(sim::Event::AtTick(220, "the user gives up", CtrlBreak()));
    };
    sweep.program = TorviProgram;
    sweep.source = sim::FaultSource::CdromExtension;
    sweep.persistent = s.persistent;
    sweep.error = s.error;
    sweep.exitCodes = {1, 5, 6, 255};
    sweep.codeAsShown = true;
    sweep.check = [&s](const sim::RunResult& result, unsigned n) {
        std::string screen, last;
        for (const std::string& line : test::ScreenLines(result)) {
            screen += line;
            if (!line.empty()) last = line;
        }
        std::string where = std::string(s.tail) + " fault at request " + std::to_string(n);
        if (result.exitCode == 255) {
            EXPECT_EQ(last.substr(last.size() - 2), "^C") << where;
            EXPECT_EQ(result.target, StartTarget) << where;
            EXPECT_GE(result.ticks, 220u) << where << ": only the user ends a repeated error";
        } else if (screen.find("Fehler: ") == std::string::npos) {
            EXPECT_EQ(last, "Lege Beispieldatei an ...") << where;
            EXPECT_EQ(result.target, StartTarget) << where;
        }
    };
    EXPECT_GE(test::RunFaultSweep(sweep), s.fewestRequests) << sweep.label;
}

// Each sweep once with a fault that passes and once with one that stays.
std::vector<DriveFaultSweep> DriveFaultSweeps() {
    const DriveFaultSweep sweeps[] = {{"Run12", "", 12, false, false, 1},          {"Run2", "", 2, false, false, 1},
                                      {"Run15Changed", "", 15, true, false, 2},    {"Change12", " /CHANGE", 12, false, false, 7},
                                      {"Change2Changed", " /CHANGE", 2, true, false, 8}, {"Eject6", " /EJECT", 6, false, false, 6}};
    std::vector<DriveFaultSweep> all;
    for (bool persistent : {false, true})
        for (DriveFaultSweep sweep : sweeps) {
            sweep.persistent = persistent;
            all.push_back(sweep);
        }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, TorviDriveFaults, testing::ValuesIn(DriveFaultSweeps()),
                         [](const testing::TestParamInfo<DriveFaultSweep>& sweep) {
                             return std::string(sweep.param.name) + (sweep.param.persistent ? "Persistent" : "Transient");
                         });

}  // namespace

namespace {

// The drives (CX) that the device requests went to, each once, in order.
std::string RequestDrives(const sim::RunResult& result) {
    std::string drives;
    for (const sim::LogEntry& request : harness::DeviceRequests(result)) {
        std::string drive = std::to_string(request.in.cx);
        if ((" " + drives + " ").find(" " + drive + " ") == std::string::npos)
            drives += (drives.empty() ? "" : " ") + drive;
    }
    return drives;
}

// The drives that the program asked the extension about (150Bh).
std::string DriveChecks(const sim::RunResult& result) {
    std::string drives;
    for (const sim::LogEntry& call : harness::Calls(result, 0x2F, 0x15))
        if (call.in.ax == 0x150B) drives += (drives.empty() ? "" : " ") + std::to_string(call.in.cx);
    return drives;
}

// A resident program after the extension that swallows its drive check,
// as an extension before 2.00 would: nothing answers, BX stays 0.
void NoDriveCheck(sim::Machine& machine) {
    pc::FarPtr previous = machine.Vector(0x2F);
    pc::FarPtr entry{0x0000, 0x0580};
    machine.PlaceCode(entry, [&machine, previous](pc::Registers& regs) {
        if (regs.ax != 0x150B) machine.CallHandler(previous, 0x2F, regs);
    });
    machine.SetVector(0x2F, entry);
}

// A PC with the CD drives E: (no disc) and F: (the sample CD, known by its
// key file). The device requests go to the drive that VELMAR watches when
// the extension reports it as a CD drive, so the wait and the dialog act
// on the disc whose files are probed; otherwise to the first CD drive.
TEST(TorviTwoDrives, TheRequestsGoToTheWatchedCdDriveOrTheFirst) {
    const std::string sampleTarget = "C:\\NCD\\BEISPIEL.NCD";
    const std::vector<std::string> sampleSet = {"CD-ROM \"Beispiel CD-ROM\" eingestellt.", "",
                                                "F:\\TREEINFO.NCD wird durch " + sampleTarget + " ersetzt.", ""};
    const std::vector<std::string> notReady = {"Fehler: Laufwerk nicht bereit !", ""};
    struct TwoDriveCase {
        const char* name;
        char watched;
        const char* tail;
        std::function<void(Pc&)> setUp;
        std::vector<std::string> screen;  // below the banner
        std::string target, drives, checks;
    } cases[] = {
        {"VELMAR F:", 'F', "", nullptr, sampleSet, sampleTarget, "5", "5"},
        {"VELMAR F: and /CHANGE: F:'s door",
         'F',
         " /CHANGE",
         [](Pc& pc) { KeyOnPrompt(pc, "x"); },
         Join(Opened, Closed(sampleSet)),
         sampleTarget,
         "5",
         "5"},
        {"VELMAR E:, the empty drive", 'E', "", nullptr, notReady, "E:\\TREEINFO.NCD", "4", "4"},
        {"VELMAR C:, no CD drive: the first", 'C', "", nullptr, notReady, "C:\\TREEINFO.NCD", "4", "2"},
        {"VELMAR F:, an extension that does not answer the drive check",
         'F',
         "",
         [](Pc& pc) { pc.scenario.events.push_back(sim::Event::AtStep(1, "no drive check", NoDriveCheck)); },
         notReady,
         "F:\\TREEINFO.NCD",
         "4",
         "5"},
    };
    for (const TwoDriveCase& c : cases) {
        Pc pc;
        pc.EmptyCdDrive().SecondCdDrive();
        pc.secondDisc.Write("VERZEICH/DATEI.EXT", "");
        pc.disk.Write("NCD/TORVI.INI", "KEY=\\VERZEICH\\DATEI.EXT\r\nNCD=BEISPIEL\r\nNAM=Beispiel CD-ROM\r\n");
        ForTorvi(pc, c.tail);
        pc.scenario.redirector = sim::RedirectorSetup::Watching(c.watched, StartTarget);
        if (c.setUp) c.setUp(pc);
        sim::RunResult result = RunTorvi(pc);
        ASSERT_EQ(result.failure, "") << c.name;
        EXPECT_TRUE(result.exited) << c.name;
        EXPECT_SCREEN(result, Shows(c.screen)) << c.name;
        EXPECT_EQ(result.target, c.target) << c.name;
        EXPECT_EQ(RequestDrives(result), c.drives) << c.name;
        EXPECT_EQ(DriveChecks(result), c.checks) << c.name;
    }
}

}  // namespace
