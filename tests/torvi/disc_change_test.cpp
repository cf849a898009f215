// Torvi's disc change dialog (/CHANGE, /EJECT) on the simulated PC: the
// door opened, the prompt, the door closed by command or by hand, then the
// wait; the screen, the device requests sent, the exit code and the target.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/run.h"
#include "rt/cp437.h"
#include "sim/cd_drive.h"
#include "sim/clock.h"
#include "sim/machine.h"
#include "support/device_trail.h"
#include "support/fault_sweep.h"
#include "support/scenario_builder.h"
#include "torvi/drive_scenario.h"
#include "torvi/torvi.h"

namespace {

using rt::operator""_cp437;
using namespace torvi_test;
using test::RequestTrail;

// Runs Torvi's disc change dialog against a simulated drive and compares what it leaves behind.
// Each case's setUp alters the scenario before the run, planning keys, door movements or drive
// answers; the other fields hold the options and the expected results. The path under test starts
// with a status request, ejects if the door is shut, polls until it is open, then prompts. A key
// moves the dialog into its closing phase, where /CHANGE sends a close request and /EJECT asks the
// user to shut the door; a door found shut leads on to the info requests. Two separate tests check
// the prompt text and /EJECT's requests.
INSTANTIATE_TEST_SUITE_P(
    Dialog, TorviDrive,
    testing::Values(
        Case{.name = "ChangeWithAKey",
             .tail = " /CHANGE",
             .setUp =
                 [](Pc& pc) {
                     // The delay keeps the door shut for a while after the eject request, so the
                     // program has to poll for it: that is the "status+" after "eject".
                     DoorOpensAfter(pc, 3);
                     // Under /CHANGE the key sends the close request. The tray obeys here, so a
                     // single status confirms the shut door and "info" follows at once.
                     KeyOnPrompt(pc, "x");
                 },
             .screen = Lines(Opened, Closed()),
             .requests = "status eject status+ close status info",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Schließe Tür ... @5",
                       "Tür geschlossen. @5", "Prüfe ... @7"},
             .target = StartTarget,
             .exitCode = 1},
        Case{.name = "EjectWithAKeyThenClosedByHand",
             .tail = " /EJECT",
             .setUp =
                 [](Pc& pc) {
                     // The same key under /EJECT sends nothing to the drive. It only brings up the
                     // request to shut the door, and the status polling goes on, so the trail
                     // shows one unbroken "status+" across both phases.
                     KeyOnPrompt(pc, "x");
                     // With no close request to come, this is what ends the wait. The run
                     // therefore cannot finish before tick 40, and the upper bound of 45 shows
                     // that the shut door is noticed within a few ticks.
                     CloseAtTick(pc, 40);
                 },
             .screen = Lines(Opened, Closed()),
             .requests = "status eject status+ info",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5",
                       "Bitte schließen Sie die Tür ... @5", "Tür geschlossen. @5", "Prüfe ... @7"},
             .target = StartTarget,
             .exitCode = 1,
             .fewestTicks = 40,
             .mostTicks = 45},
        Case{.name = "DoorAlreadyOpen",
             .tail = " /CHANGE",
             .setUp =
                 [](Pc& pc) {
                     // The first status already reports an open door, so neither the eject request
                     // nor the two opening messages are expected. The prompt then stands one row
                     // higher than in the other cases, at 4 instead of 5.
                     pc.scenario.cdDrives['E'].doorOpen = true;
                     // Enter counts as a key like any other at the prompt and starts the closing.
                     KeyOnPrompt(pc, "{Enter}");
                 },
             .screen = Closed(),
             .requests = "status+ close status info",
             .shown = {"Bitte CD wecheln @4", "Schließe Tür ... @4", "Tür geschlossen. @4", "Prüfe ... @6"},
             .target = StartTarget,
             .exitCode = 1},
        Case{.name = "ClosedByHandBeforeAnyKey",
             .tail = " /CHANGE",
             .setUp = [](Pc& pc) { CloseAtTick(pc, 30); },
             .screen = Lines(Opened, Closed()),
             .requests = "status eject status+ info",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Tür geschlossen. @5",
                       "Prüfe ... @7"},
             .target = StartTarget,
             .exitCode = 1,
             .fewestTicks = 30,
             .mostTicks = 35},
        Case{.name = "EscAsTheFirstKeyStartsTheClosing",
             .tail = " /EJECT",
             .setUp =
                 [](Pc& pc) {
                     // At the prompt Esc has no special meaning: it moves the dialog on to the
                     // closing phase as "x" does, and the run ends with exit code 1, not with the
                     // 7 of a user abort.
                     KeyOnPrompt(pc, "{Esc}");
                     // The dialog is still waiting after Esc, so the door has to be shut by hand
                     // for the run to end.
                     CloseAtTick(pc, 40);
                 },
             .screen = Lines(Opened, Closed()),
             .requests = "status eject status+ info",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5",
                       "Bitte schließen Sie die Tür ... @5", "Tür geschlossen. @5", "Prüfe ... @7"},
             .target = StartTarget,
             .exitCode = 1,
             .fewestTicks = 40,
             .mostTicks = 45},
        Case{.name = "EscInTheClosingPhaseAborts",
             .tail = " /CHANGE",
             .setUp =
                 [](Pc& pc) {
                     // With this tray the close request leaves the door open, which holds the
                     // program in the closing phase long enough for a second key to matter.
                     ManualTray(pc);
                     KeyOnPrompt(pc, "x");
                     // Esc is tied to the closing message, not to a tick, so it cannot be taken as
                     // the prompt's key. The close request and one status still go out; then the
                     // Esc is read and ends the run with code 7, before any info request.
                     pc.scenario.events.push_back(
                         sim::Event::OnText("Schließe Tür"_cp437,
                                            "Esc", Type("{Esc}")));
                 },
             .screen = Lines(Opened, {"Schließe Tür ...", "Fehler: Abbruch durch Benutzer. !", ""}),
             .requests = "status eject status+ close status",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Schließe Tür ... @5"},
             .target = StartTarget,
             .exitCode = 7},
        Case{.name = "OtherKeysInTheClosingPhaseAreDropped",
             .tail = " /CHANGE",
             .setUp =
                 [](Pc& pc) {
                     // The tray must stay open after the close request here too, or the run would
                     // be over before the extra keys were read.
                     ManualTray(pc);
                     KeyOnPrompt(pc, "x");
                     // Three keys arrive in the closing phase, Enter among them. None aborts, and
                     // none sends a second close request: the trail holds one "close" followed by
                     // polling.
                     pc.scenario.events.push_back(
                         sim::Event::OnText("Schließe Tür"_cp437,
                                            "keys", Type("ab{Enter}")));
                     // Tick 50 comes after the dropped keys, so reaching "info" shows that the
                     // polling outlived them. It also gives the bounds of 50 to 55 ticks.
                     CloseAtTick(pc, 50);
                 },
             .screen = Lines(Opened, Closed()),
             .requests = "status eject status+ close status+ info",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Schließe Tür ... @5",
                       "Tür geschlossen. @5", "Prüfe ... @7"},
             .target = StartTarget,
             .exitCode = 1,
             .fewestTicks = 50,
             .mostTicks = 55},
        Case{.name = "DeviceErrorWhileTheDoorOpens",
             .tail = " /CHANGE",
             .setUp =
                 [](Pc& pc) {
                     // The door has to be still shut when the failing answer below is due;
                     // otherwise "Tür geöffnet." would appear before the error.
                     DoorOpensAfter(pc, 5);
                     // Answers are used up in order, one for each status request. The first goes
                     // to the question before the eject, the next two to the polling, and the
                     // fourth request fails with 12. The trail folds requests two to four into
                     // "status+". An error at this stage gives exit code 6, while the errors on
                     // the very first question, further down, give 5.
                     pc.scenario.cdDrives['E'].answers[sim::CdRequest::DriveStatus] = {
                         sim::CdAnswer::Own(), sim::CdAnswer::Own(), sim::CdAnswer::Own(), sim::CdAnswer::Error(12)};
                 },
             .screen = {"Öffne Tür ...", "Fehler: Genereller Fehler !", ""},
             .requests = "status eject status+",
             .shown = {"Öffne Tür ... @4"},
             .target = StartTarget,
             .exitCode = 6},
        Case{.name = "EjectRefusedByTheDrive",
             .tail = " /EJECT",
             .setUp = [](Pc& pc) { pc.scenario.cdDrives['E'].answers[sim::CdRequest::Eject] = {sim::CdAnswer::Error(3)}; },
             .screen = {"Öffne Tür ...", "Fehler: Ungültiges Kommando !", ""},
             .requests = "status eject",
             .shown = {"Öffne Tür ... @4"},
             .target = StartTarget,
             .exitCode = 6},
        Case{.name = "DeviceErrorOnTheFirstQuestion",
             .tail = " /CHANGE",
             .setUp =
                 [](Pc& pc) { pc.scenario.cdDrives['E'].answers[sim::CdRequest::DriveStatus] = {sim::CdAnswer::Error(2)}; },
             .screen = {"Fehler: Laufwerk nicht bereit !", ""},
             .requests = "status",
             .shown = {},
             .target = StartTarget,
             .exitCode = 5},
        Case{.name = "NoMediaOnTheFirstQuestion",
             .tail = " /EJECT",
             .setUp =
                 [](Pc& pc) { pc.scenario.cdDrives['E'].answers[sim::CdRequest::DriveStatus] = {sim::CdAnswer::Error(14)}; },
             .screen = {"Fehler: Kein Medium eingelegt !", ""},
             .requests = "status",
             .shown = {},
             .target = StartTarget,
             .exitCode = 5},
        Case{.name = "CloseRequestFails",
             .tail = " /CHANGE",
             .setUp =
                 [](Pc& pc) {
                     // The key is needed to get as far as the close request, which /CHANGE sends
                     // only after the prompt is answered.
                     KeyOnPrompt(pc, "x");
                     // A refused close request ends the run straight away: no status follows
                     // "close" in the trail, and the target stays as it was.
                     pc.scenario.cdDrives['E'].answers[sim::CdRequest::CloseTray] = {sim::CdAnswer::Error(12)};
                 },
             .screen = Lines(Opened, {"Schließe Tür ...", "Fehler: Genereller Fehler !", ""}),
             .requests = "status eject status+ close",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Schließe Tür ... @5"},
             .target = StartTarget,
             .exitCode = 6},
        Case{.name = "NoExtensionEndsTheDialogAtOnce",
             .tail = " /EJECT",
             .setUp = [](Pc& pc) { pc.scenario.cdromExtension.reset(); },
             .screen = {"Fehler: CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden !", ""},
             .requests = "",
             .shown = {},
             .target = StartTarget,
             .exitCode = 4},
        // Changed to an empty drive: the wait that follows times out.
        Case{.name = "DiscTakenOutThenTheWaitTimesOut",
             .tail = " /EJECT",
             .setUp =
                 [](Pc& pc) {
                     // No key is planned: the door shut by hand answers the prompt. "Bitte CD" is
                     // plain ASCII, so it needs no _cp437 conversion to match the screen.
                     pc.scenario.events.push_back(sim::Event::OnText("Bitte CD", "disc out", [](sim::Machine& m) {
                         // With the disc gone, the dialog itself still succeeds, but the info
                         // requests that follow find nothing ready and repeat until the wait gives
                         // up, at 180 to 190 ticks. Unlike the failures inside the dialog, this
                         // one expects OwnTarget.
                         m.CdromDrive().RemoveDisc();
                         m.CdromDrive().SetDoorOpen(false);
                     }));
                 },
             .screen = Lines(Opened, Closed(NotReadyEnd)),
             .requests = "status eject status+ info+",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Tür geschlossen. @5",
                       "Prüfe ... @7", "Laufwerk noch nicht bereit, bitte warten ... @7"},
             .target = OwnTarget,
             .exitCode = 5,
             .fewestTicks = 180,
             .mostTicks = 190}),
    CaseName);

// The wait for the door after the eject request: it reads no key, acts on
// Ctrl-Break, and gives up after DoorPatience ticks.
INSTANTIATE_TEST_SUITE_P(
    DoorOpening, TorviDrive,
    testing::Values(
        Case{.name = "ADoorThatNeverOpensEndsTheRunAfterItsPatience",
             .tail = " /CHANGE",
             .setUp = [](Pc& pc) { pc.scenario.cdDrives['E'].eject = {}; },
             .screen = {"Öffne Tür ...", "Fehler: Tür öffnet sich nicht !", ""},
             .requests = "status eject status+",
             .shown = {"Öffne Tür ... @4"},
             .target = StartTarget,
             .exitCode = 6,
             .fewestTicks = 180,
             .mostTicks = 182},
        Case{.name = "ADoorThatNeverOpensAcrossMidnight",
             .tail = " /EJECT",
             .setUp =
                 [](Pc& pc) {
                     // An empty eject setting means the request is accepted but the door stays
                     // shut, so only the patience limit can end the polling.
                     pc.scenario.cdDrives['E'].eject = {};
                     // The wait straddles midnight, where the tick count starts again at 0. Begun
                     // 90 ticks before the end of the day, a wait of 180 ticks ends with the
                     // counter near 90, so a plain difference would be negative until a day's
                     // ticks are added. The bounds are the same as in the case above: midnight may
                     // neither shorten nor lengthen the wait.
                     pc.scenario.clock.startTicks = sim::timing::TicksPerDay - 90;
                 },
             .screen = {"Öffne Tür ...", "Fehler: Tür öffnet sich nicht !", ""},
             .requests = "status eject status+",
             .shown = {"Öffne Tür ... @4"},
             .target = StartTarget,
             .exitCode = 6,
             .fewestTicks = 180,
             .mostTicks = 182},
        Case{.name = "CtrlBreakWhileTheDoorOpens",
             .tail = " /CHANGE",
             .setUp =
                 [](Pc& pc) {
                     // A door that stays shut keeps the program in the opening wait until the
                     // break arrives.
                     pc.scenario.cdDrives['E'].eject = {};
                     // Tick 20 lies well inside the patience of 180. An end by tick 21 shows that
                     // the break is acted on during the polling, not when the wait runs out.
                     pc.scenario.events.push_back(sim::Event::BreakAt(20));
                 },
             .screen = {"Öffne Tür ...^C"},
             .requests = "status eject status+",
             .shown = {"Öffne Tür ... @4"},
             .target = StartTarget,
             .exitCode = 255,
             .fewestTicks = 20,
             .mostTicks = 21},
        // A key typed while the door opens stays in the buffer: the prompt's
        // wait takes it and closes the tray.
        Case{.name = "AKeyTypedWhileTheDoorOpensWaitsForThePrompt",
             .tail = " /CHANGE",
             .setUp =
                 [](Pc& pc) {
                     // The long delay makes sure that the key is typed while the door is still
                     // shut.
                     DoorOpensAfter(pc, 100);
                     // This is the only key in the scenario. The "close" in the trail can
                     // therefore come only from the buffered "x", and would be missing if the
                     // opening wait had swallowed it.
                     pc.scenario.events.push_back(
                         sim::Event::OnText("Öffne"_cp437,
                                            "a key", Type("x")));
                 },
             .screen = Lines(Opened, Closed()),
             .requests = "status eject status+ close status info",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Schließe Tür ... @5",
                       "Tür geschlossen. @5", "Prüfe ... @7"},
             .target = StartTarget,
             .exitCode = 1},
        Case{.name = "CtrlBreakWhileWaitingForTheChange",
             .tail = " /CHANGE",
             .setUp = [](Pc& pc) { pc.scenario.events.push_back(sim::Event::BreakAt(30)); },
             .screen = Lines(Opened, {ChangePrompt[0] + "^C"}),
             .requests = "status eject status+",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5"},
             .target = StartTarget,
             .exitCode = 255,
             .fewestTicks = 30,
             .mostTicks = 31},
        // A break in a key wait is never taken for the key: Ctrl-C, and
        // the word Ctrl-Break leaves when its interrupt went elsewhere,
        // break off; the target stays, no close request goes out.
        Case{.name = "CtrlCWaitingForTheChange",
             .tail = " /CHANGE",
             .setUp = [](Pc& pc) { KeyOnPrompt(pc, "{Ctrl-C}"); },
             .screen = Lines(Opened, {ChangePrompt[0] + "^C"}),
             .requests = "status eject status+",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5"},
             .target = StartTarget,
             .exitCode = 255},
        Case{.name = "TheBreakWordWaitingForTheChange",
             .tail = " /EJECT",
             .setUp = [](Pc& pc) { KeyOnPrompt(pc, "{0000}"); },
             .screen = Lines(Opened, {EjectPrompt[0] + "^C"}),
             .requests = "status eject status+",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5"},
             .target = StartTarget,
             .exitCode = 255},
        Case{.name = "CtrlCInTheClosingPhase",
             .tail = " /CHANGE",
             .setUp =
                 [](Pc& pc) {
                     // As in the Esc case, the tray must not obey the close request, or the
                     // closing phase would end before Ctrl-C is read.
                     ManualTray(pc);
                     KeyOnPrompt(pc, "x");
                     // Sent at the same point as Esc in the abort case and with the same requests
                     // in the trail, but with another ending: "^C" after the message in place of
                     // the abort error, and 255 in place of 7.
                     pc.scenario.events.push_back(sim::Event::OnText("Schließe Tür"_cp437, "Ctrl-C", Type("{Ctrl-C}")));
                 },
             .screen = Lines(Opened, {"Schließe Tür ...^C"}),
             .requests = "status eject status+ close status",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5", "Schließe Tür ... @5"},
             .target = StartTarget,
             .exitCode = 255},
        Case{.name = "CtrlBreakInTheClosingPhase",
             .tail = " /EJECT",
             .setUp =
                 [](Pc& pc) {
                     // This key has to be taken before tick 30, so that the break falls in the
                     // closing phase and not in the wait at the prompt.
                     KeyOnPrompt(pc, "x");
                     // Nobody shuts the door in this scenario, so the break is what ends the run,
                     // at tick 30 or 31.
                     pc.scenario.events.push_back(sim::Event::BreakAt(30));
                 },
             .screen = Lines(Opened, {"Bitte schließen Sie die Tür ...^C"}),
             .requests = "status eject status+",
             .shown = {"Öffne Tür ... @4", "Tür geöffnet. @4", "Bitte CD wecheln @5",
                       "Bitte schließen Sie die Tür ... @5"},
             .target = StartTarget,
             .exitCode = 255,
             .fewestTicks = 30,
             .mostTicks = 31}),
    CaseName);

// The prompts, whole, while the program waits for the change.
TEST(TorviDialog, ThePromptsFitOneLine) {
    for (const char* tail : {" /CHANGE", " /EJECT"}) {
        // A fresh scenario for each option, so that the events planned for /CHANGE don't carry
        // over into the /EJECT run.
        Pc pc;
        ForTorvi(pc, tail);
        // Waiting for "schließen." with its full stop, rather than for the prompt's opening words,
        // avoids reading the row while it is still being written.
        pc.scenario.events.push_back(
            sim::Event::OnText("schließen."_cp437,
                               "the prompt", [](sim::Machine& m) {
                                   // Row 5, counted from 0, is where the prompt stands once the
                                   // opening messages have taken row 4. The row is saved during
                                   // the run because the finished screen has moved on by then.
                                   m.Result().notes.push_back(m.Screen().TextRows()[5]);
                                   // No key is planned, so shutting the door is what lets the
                                   // program leave the prompt.
                                   CloseByHand(m);
                               }));
        sim::RunResult result = RunTorvi(pc);
        // Must be an ASSERT, since notes[0] is read next. Exactly one note also shows that the
        // event fired, and fired once.
        ASSERT_EQ(result.notes.size(), 1u) << tail << result.failure;
        // Cuts off the blanks that pad the screen row. For a prompt of 75 characters the last one
        // has index 74, and adding 1 gives the length to keep. On a blank row npos + 1 wraps to 0,
        // which gives an empty string and a failed comparison below, not an exception.
        std::string prompt = harness::Cp437ToUtf8(result.notes[0].substr(0, result.notes[0].find_last_not_of(' ') + 1));
        // Wrapped in std::string because comparing two char pointers would compare addresses, not
        // text.
        bool change = std::string(tail) == " /CHANGE";
        EXPECT_EQ(prompt, change ? ChangePrompt[0] : EjectPrompt[0]);
        // Measured in CP437, where each character is one byte and so one column; in UTF-8 an
        // umlaut counts as two. At 75 columns the longer prompt fits an 80-column row, even with
        // the "^C" that a break adds.
        EXPECT_EQ(harness::Utf8ToCp437(prompt).size(), change ? 75u : 41u);
    }
}

// /EJECT never sends a close request, whatever the user types.
TEST(TorviDialog, EjectNeverClosesTheTrayByCommand) {
    Pc pc;
    ForTorvi(pc, " /EJECT");
    // The first key answers the prompt and brings up the request to shut the door, which the next
    // event waits for.
    KeyOnPrompt(pc, "x");
    // These keys arrive in the closing phase, the second place where a key might set off a close
    // request. The search text stops before the "ß", so it stays plain ASCII and matches without
    // conversion.
    pc.scenario.events.push_back(sim::Event::OnText("Bitte schlie", "more keys", Type("yz{Enter}")));
    // Late enough for the extra keys to be read while the door is still open, and needed because
    // none of them ends the dialog.
    CloseAtTick(pc, 60);
    sim::RunResult result = RunTorvi(pc);
    // The trail and the screen are worth comparing only for a run that came to its end, so a run
    // that did not exit stops the test here with its reason.
    ASSERT_TRUE(result.exited) << result.failure;
    // One "status+" covers the opening, the prompt and the closing phase; a close request at any
    // point would show up as a word of its own.
    EXPECT_EQ(RequestTrail(result), "status eject status+ info");
    EXPECT_SCREEN(result, Shows(Lines(Opened, Closed())));
}

}  // namespace
