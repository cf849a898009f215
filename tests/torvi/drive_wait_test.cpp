// Torvi's wait for a ready drive on the simulated PC: the screen (one
// status line rewritten in place), the device requests sent, the exit code
// and the target; and the faults and the drives of every device request.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/run.h"
#include "sim/cd_drive.h"
#include "sim/clock.h"
#include "sim/machine.h"
#include "support/device_trail.h"
#include "support/fault_sweep.h"
#include "support/scenario_builder.h"
#include "torvi/drive_scenario.h"
#include "torvi/torvi.h"

namespace {

using namespace torvi_test;
using test::DriveChecks;
using test::RequestDrives;
using test::RequestTrail;

// Runs one row of the table. The PC is put together in a fixed order: ForTorvi first, then the
// watches, then the row's own setUp, which can therefore change or remove what was set before it,
// as NoExtensionSendsNothing does with the extension. The events that setUp adds stand behind the
// watches in the list.
TEST_P(TorviDrive, ShowsAsksAndEndsAsTheDriveAndTheUserDo) {
    const Case& c = GetParam();
    Pc pc;
    ForTorvi(pc, c.tail);
    WatchAll(pc, WaitTexts);
    WatchAll(pc, DialogTexts);
    if (c.setUp) c.setUp(pc);
    sim::RunResult result = RunTorvi(pc);
    // A run that failed or never exited has no end state worth comparing, so these two stop the
    // test; the checks below them all report, even when several differ.
    ASSERT_EQ(result.failure, "");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_SCREEN(result, Shows(c.screen));
    EXPECT_EQ(RequestTrail(result), c.requests);
    EXPECT_EQ(result.notes, c.shown);
    // Each row has to name its target, because the field's default is a null pointer and not an
    // empty text.
    EXPECT_EQ(result.target, c.target);
    // A row that sets no bounds gets 0 to 20 ticks, so it also proves that the run did not sit in
    // the wait: a timeout would take 180.
    EXPECT_GE(result.ticks, c.fewestTicks);
    EXPECT_LE(result.ticks, c.mostTicks);
    // Whatever the run hooked or changed has to be put back on every way out, the rows that end by
    // Ctrl-Break included.
    EXPECT_EQ(result.vectorsAtEnd, result.vectorsAtStart);
    EXPECT_EQ(result.cursorShape, result.cursorShapeAtStart);
}

// A script of answers: the same error count times, then the drive's own answer. Errors(12, 5)
// gives six entries, so the sixth request is the first to see the real state of the drive.
std::vector<sim::CdAnswer> Errors(uint8_t code, size_t count) {
    std::vector<sim::CdAnswer> answers(count, sim::CdAnswer::Error(code));
    answers.push_back(sim::CdAnswer::Own());
    return answers;
}

// In the trail "info" is a single request and "info+" a run of them. The progress texts share
// screen row 4, since the status line is rewritten in place. Rows that end with a "Fehler:"
// message expect OwnTarget; those that reach the list or are broken off expect StartTarget. A
// script with a single error stands for a lasting one: Code21IsNotReadyToo has a readable disc and
// still runs into the timeout. The initializers must keep the order of the fields in Case.
INSTANTIATE_TEST_SUITE_P(
    Wait, TorviDrive,
    testing::Values(
        Case{.name = "ReadableDisc",
             .screen = ListMissing,
             .requests = "info",
             .shown = {"Prüfe ... @4"},
             .target = StartTarget,
             .exitCode = 1},
        Case{.name = "EmptyDriveTimesOut",
             .setUp = [](Pc& pc) { pc.EmptyCdDrive(); },
             .screen = NotReadyEnd,
             .requests = "info+",
             .shown = {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             .target = OwnTarget,
             .exitCode = 5,
             .fewestTicks = 180,
             .mostTicks = 185},
        Case{.name = "DoorOpenCountsAsNotReady",
             .setUp = [](Pc& pc) { pc.scenario.cdDrives['E'].doorOpen = true; },
             .screen = NotReadyEnd,
             .requests = "info+",
             .shown = {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             .target = OwnTarget,
             .exitCode = 5,
             .fewestTicks = 180,
             .mostTicks = 185},
        Case{
            .name = "Code21IsNotReadyToo",
            .setUp =
                [](Pc& pc) { pc.scenario.cdDrives['E'].answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(21)}; },
            .screen = NotReadyEnd,
            .requests = "info+",
            .shown = {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
            .target = OwnTarget,
            .exitCode = 5,
            .fewestTicks = 180,
            .mostTicks = 185},
        Case{.name = "DiscInsertedDuringTheWait",
             .setUp =
                 [](Pc& pc) {
                     // The drive is empty from the start and gets its disc at tick 60, well before
                     // the deadline at 180. The bounds of 60 to 62 require the wait to notice the
                     // disc within two ticks.
                     pc.scenario.cdDrives['E'].discPresent = false;
                     pc.scenario.events.push_back(sim::Event::AtTick(60, "disc in", InsertDisc));
                 },
             .screen = ListMissing,
             .requests = "info+",
             .shown = {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             .target = StartTarget,
             .exitCode = 1,
             .fewestTicks = 60,
             .mostTicks = 62},
        Case{.name = "DriveSpinningUp",
             .setUp = [](Pc& pc) { pc.scenario.cdDrives['E'].readyAtTick = 30; },
             .screen = ListMissing,
             .requests = "info+",
             .shown = {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             .target = StartTarget,
             .exitCode = 1,
             .fewestTicks = 30,
             .mostTicks = 32},
        Case{.name = "MediaChangeWithAReset",
             .setUp = [](Pc& pc) { pc.scenario.cdDrives['E'].mediaChanged = true; },
             .screen = ListMissing,
             .requests = "info reset",
             .shown = {"Prüfe ... @4", "Medienwechel wird verarbeitet, bitte warten ... @4"},
             .target = StartTarget,
             .exitCode = 1},
        Case{.name = "MediaChangeWhoseFirstResetFails",
             .setUp =
                 [](Pc& pc) {
                     // The change stays pending when the reset fails, so the next info reports it
                     // again and a second reset follows: info, reset (error 12), info, reset (the
                     // drive's own answer). No info comes after the reset that works, so that
                     // reset ends the wait.
                     pc.scenario.cdDrives['E'].mediaChanged = true;
                     pc.scenario.cdDrives['E'].answers[sim::CdRequest::Reset] = {sim::CdAnswer::Error(12),
                                                                           sim::CdAnswer::Own()};
                 },
             .screen = ListMissing,
             .requests = "info reset info reset",
             .shown = {"Prüfe ... @4", "Medienwechel wird verarbeitet, bitte warten ... @4"},
             .target = StartTarget,
             .exitCode = 1},
        Case{.name = "OtherErrorsAreAskedAgainUntilTheDriveAnswers",
             .setUp = [](Pc& pc) { pc.scenario.cdDrives['E'].answers[sim::CdRequest::AudioDiskInfo] = Errors(12, 5); },
             .screen = ListMissing,
             .requests = "info+",
             .shown = {"Prüfe ... @4"},
             .target = StartTarget,
             .exitCode = 1},
        // The deadline stays where the start put it: after a run of other
        // errors past it, not ready ends the wait at once.
        Case{.name = "NotReadyAfterOtherErrorsPastTheDeadline",
             .setUp =
                 [](Pc& pc) {
                     // Without a disc the drive's own answer is "not ready", but the script hides
                     // it behind error 6 at first. The wait therefore passes its 180 ticks without
                     // the "noch nicht bereit" text, which the expected notes leave out.
                     pc.EmptyCdDrive();
                     pc.scenario.cdDrives['E'].answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(6)};
                     // A script in the scenario counts requests, not time, so the switch at a
                     // given tick needs an event that replaces the answers in the running machine.
                     // Tick 200 is past the deadline; a wait that started its 180 ticks afresh at
                     // the first "not ready" would last until about 380 and miss the bound of 202.
                     pc.scenario.events.push_back(
                         sim::Event::AtTick(200, "the drive gives up seeking", [](sim::Machine& m) {
                             m.CdromDrive().SetAnswers(sim::CdRequest::AudioDiskInfo, {sim::CdAnswer::Own()});
                         }));
                 },
             .screen = NotReadyEnd,
             .requests = "info+",
             .shown = {"Prüfe ... @4", RetryHint + " @4"},
             .target = OwnTarget,
             .exitCode = 5,
             .fewestTicks = 200,
             .mostTicks = 202},
        Case{.name = "AFailureWithErrorCodeZeroEndsWithItsText",
             .setUp =
                 [](Pc& pc) { pc.scenario.cdDrives['E'].answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(0)}; },
             .screen = {"Fehler: Schreibgeschützt !", ""},
             .requests = "info",
             .shown = {"Prüfe ... @4"},
             .target = OwnTarget,
             .exitCode = 6},
        Case{.name = "NoExtensionSendsNothing",
             .setUp = [](Pc& pc) { pc.scenario.cdromExtension.reset(); },
             .screen = {"Fehler: CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden !", ""},
             .requests = "",
             .shown = {},
             .target = OwnTarget,
             .exitCode = 4},
        Case{.name = "ExtensionTooOldSendsNothing",
             .setUp = [](Pc& pc) { pc.scenario.cdromExtension->version = 0x020A; },
             .screen = {"Fehler: Zu alte Version der CD-ROM Extension (MSCDEX/NWCDEX) !", ""},
             .requests = "",
             .shown = {},
             .target = OwnTarget,
             .exitCode = 4},
        // Midnight: the tick count starts again from 0, the wait still ends
        // after its 180 ticks.
        Case{.name = "EmptyDriveAcrossMidnight",
             .setUp =
                 [](Pc& pc) {
                     // Midnight falls 60 ticks into the run and leaves 120 of the 180 for the new
                     // day. A deadline taken as start plus 180 would be a count the clock never
                     // reaches, because it goes back to 0 first.
                     pc.EmptyCdDrive();
                     pc.scenario.clock.startTicks = sim::timing::TicksPerDay - 60;
                 },
             .screen = NotReadyEnd,
             .requests = "info+",
             .shown = {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             .target = OwnTarget,
             .exitCode = 5,
             .fewestTicks = 180,
             .mostTicks = 185},
        Case{.name = "CtrlBreakWhileNotReady",
             .setUp =
                 [](Pc& pc) {
                     // The break comes at tick 50, inside the 180 ticks, so the status line is
                     // still on the screen and gets the "^C" behind it. The target remains as it
                     // was at the start, unlike after the timeout.
                     pc.EmptyCdDrive();
                     pc.scenario.events.push_back(sim::Event::BreakAt(50));
                 },
             .screen = {"Laufwerk noch nicht bereit, bitte warten ...^C"},
             .requests = "info+",
             .shown = {"Prüfe ... @4", "Laufwerk noch nicht bereit, bitte warten ... @4"},
             .target = StartTarget,
             .exitCode = 255,
             .fewestTicks = 50,
             .mostTicks = 51},
        // Other errors are asked again without limit: the user's way out is
        // Ctrl-Break.
        Case{.name = "CtrlBreakWhileOtherErrorsRepeat",
             .setUp =
                 [](Pc& pc) {
                     // Error 12 on every info, and a break only at tick 400, more than twice the
                     // deadline: were the deadline to end this wait too, the run would stop near
                     // 180 with another exit code.
                     pc.scenario.cdDrives['E'].answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(12)};
                     pc.scenario.events.push_back(sim::Event::BreakAt(400));
                 },
             .screen = {"Genereller Fehler" + RetryHint + "^C"},
             .requests = "info+",
             .shown = {"Prüfe ... @4", RetryHint + " @4"},
             .target = StartTarget,
             .exitCode = 255,
             .fewestTicks = 400,
             .mostTicks = 401},
        // Past the deadline the status line names the error that keeps
        // coming back, and the way out; the drive is still asked, and its
        // answer ends the wait.
        Case{.name = "AnErrorPastTheDeadlineIsNamedAndStillAskedAgain",
             .setUp =
                 [](Pc& pc) {
                     // Error 11 lasts until the event at tick 250 hands the requests back to the
                     // drive, which holds a readable disc. By then the deadline is 70 ticks gone,
                     // and the run must still go on to the list.
                     pc.scenario.cdDrives['E'].answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(11)};
                     // WaitTexts already watches for the bare hint; this one also proves which
                     // device text stands in front of it. Its watch was added later, and its note
                     // is expected second.
                     pc.scenario.events.push_back(Watch("Lesefehler" + RetryHint));
                     pc.scenario.events.push_back(sim::Event::AtTick(250, "the drive reads again", [](sim::Machine& m) {
                         m.CdromDrive().SetAnswers(sim::CdRequest::AudioDiskInfo, {sim::CdAnswer::Own()});
                     }));
                 },
             .screen = ListMissing,
             .requests = "info+",
             .shown = {"Prüfe ... @4", RetryHint + " @4", "Lesefehler" + RetryHint + " @4"},
             .target = StartTarget,
             .exitCode = 1,
             .fewestTicks = 250,
             .mostTicks = 252}),
    CaseName);

// Every device request the run sends can fail, once or from then on: each
// run ends through DOS, with the exit code of the message it ends with
// (the example list written, the drive not ready, another device error)
// or, where the drive keeps giving an error the wait asks again (and only
// Ctrl-Break ends it), 255.
// A sweep a case in slices, so that they run side by side (a run of
// /EJECT waits for the tray: its sweeps are long).
struct DriveFaultSweep {
    // Becomes part of the test's name, so it may hold letters and digits only.
    const char* name;
    // Starts with a space unless empty, as it is also joined directly to "TORVI" in the label.
    const char* tail;
    uint16_t error;
    // The drive starts with a change pending, which costs the run one request more, the reset: 2
    // instead of 1 without a switch, 8 instead of 7 with /CHANGE.
    bool mediaChange;
    bool persistent = false;  // set for each sweep by DriveFaultSweeps
    // Counted for the whole sweep, not for one slice; the test works out the slice's share.
    unsigned fewestRequests;  // that the sweep must reach
    // Counted from 0 here, from 1 in the test's name.
    unsigned slice = 0;
};
// The list of sweeps, the sweep itself and its lower bound must divide by the same number, or some
// requests would never be made to fail.
constexpr unsigned DriveFaultSlices = 3;

class TorviDriveFaults : public testing::TestWithParam<DriveFaultSweep> {};

// Describes the sweep and leaves the runs to RunFaultSweep: setUp prepares the PC, check judges
// the result of the run whose fault sits at request n. Both lambdas hold a reference to the
// parameter, which outlives the test body.
TEST_P(TorviDriveFaults, EveryFailingDeviceRequestEndsInAnOrderlyExit) {
    const DriveFaultSweep& s = GetParam();
    test::FaultSweep sweep;
    sweep.label = std::string("TORVI") + s.tail + ", error " + std::to_string(s.error);
    sweep.setUp = [&s](Pc& pc) {
        pc.Tail(s.tail);
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
        // The door needs two polls to open, so the sweep also covers a dialog that has to ask more
        // than once.
        pc.scenario.cdDrives['E'].doorOpensAfterPolls = 2;
        pc.scenario.cdDrives['E'].mediaChanged = s.mediaChange;
        // Answers the prompt of /CHANGE; without a key that dialog would have nobody to end it
        // before the door moves at tick 60.
        KeyOnPrompt(pc, "x");
        CloseAtTick(pc, 60);  // for /EJECT
        // Without a dialog the wait for a drive that is not ready is over at 180, before this
        // break. What is still running at 220 is a run that keeps asking.
        pc.scenario.events.push_back(sim::Event::AtTick(220, "the user gives up", {sim::Keystroke::Break()}));
    };
    sweep.program = TorviProgram;
    sweep.source = sim::FaultSource::CdromExtension;
    sweep.persistent = s.persistent;
    sweep.error = s.error;
    sweep.slice = s.slice;
    sweep.slices = DriveFaultSlices;
    sweep.exitCodes = {1, 5, 6, 255};
    sweep.codeAsShown = true;
    sweep.check = [&s](const sim::RunResult& result, unsigned n) {
        // The lines are joined so that "Fehler: " is found wherever it stands; last keeps the
        // final line with text, since messages can be followed by empty ones.
        std::string screen, last;
        for (const std::string& line : test::ScreenLines(result)) {
            screen += line;
            if (!line.empty()) last = line;
        }
        std::string where = std::string(s.tail) + " fault at request " + std::to_string(n);
        // Three ends are told apart: broken off by the user, gone on to the list (no "Fehler: " on
        // the screen), or ended by a message. For the last, only the exit code is held against the
        // permitted ones.
        if (result.exitCode == 255) {
            EXPECT_EQ(last.substr(last.size() - 2), "^C") << where;
            EXPECT_EQ(result.target, StartTarget) << where;
            // The break is sent at tick 220, so a 255 before that would be an exit the user did
            // not ask for.
            EXPECT_GE(result.ticks, 220u) << where << ": only the user ends a repeated error";
        } else if (screen.find("Fehler: ") == std::string::npos) {
            EXPECT_EQ(last, "Lege Beispieldatei an ...") << where;
            EXPECT_EQ(result.target, StartTarget) << where;
        }
    };
    // RunFaultSweep returns how many runs it made. The lower bound keeps the test from passing
    // because the program sent fewer requests than expected and hardly any fault was tried.
    EXPECT_GE(test::RunFaultSweep(sweep), test::RunsOfSlice(s.fewestRequests, s.slice, DriveFaultSlices))
        << sweep.label;
}

// Each sweep once with a fault that passes and once with one that stays,
// each in slices.
std::vector<DriveFaultSweep> DriveFaultSweeps() {
    // The lower bounds follow the requests of a run: a plain start needs one info, a pending
    // change adds the reset, and the dialogs add those for the door.
    const DriveFaultSweep sweeps[] = {
        {.name = "Run12", .tail = "", .error = 12, .mediaChange = false, .fewestRequests = 1},
        {.name = "Run2", .tail = "", .error = 2, .mediaChange = false, .fewestRequests = 1},
        {.name = "Run15Changed", .tail = "", .error = 15, .mediaChange = true, .fewestRequests = 2},
        {.name = "Change12", .tail = " /CHANGE", .error = 12, .mediaChange = false, .fewestRequests = 7},
        {.name = "Change2Changed", .tail = " /CHANGE", .error = 2, .mediaChange = true, .fewestRequests = 8},
        {.name = "Eject6", .tail = " /EJECT", .error = 6, .mediaChange = false, .fewestRequests = 6},
    };
    std::vector<DriveFaultSweep> all;
    // Six sweeps, two kinds of fault and three slices make 36 tests. The inner loop changes a
    // copy, so the table itself stays as written.
    for (bool persistent : {false, true})
        for (DriveFaultSweep sweep : sweeps)
            for (unsigned slice = 0; slice < DriveFaultSlices; ++slice) {
                sweep.persistent = persistent;
                sweep.slice = slice;
                all.push_back(sweep);
            }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, TorviDriveFaults, testing::ValuesIn(DriveFaultSweeps()),
                         [](const testing::TestParamInfo<DriveFaultSweep>& sweep) {
                             // Name, kind of fault and slice together make each test's name
                             // unique, which gtest demands: "Run12PersistentSlice1", for example.
                             return std::string(sweep.param.name) + (sweep.param.persistent ? "Persistent" : "Transient") +
                                    "Slice" + std::to_string(sweep.param.slice + 1);
                         });

// A resident program after the extension that swallows its drive check,
// as an extension before 2.00 would: nothing answers, BX stays 0.
void NoDriveCheck(sim::Machine& machine) {
    // Read before the vector is changed below; afterwards it would yield the new entry, and the
    // handler would call itself.
    pc::FarPtr previous = machine.Vector(0x2F);
    pc::FarPtr entry{0x0000, 0x0580};
    machine.PlaceCode(entry, [&machine, previous](pc::Registers& regs) {
        // Only the drive check is dropped, with the registers left as the caller set them. Every
        // other call of interrupt 2F goes on to the old handler, so the extension is still found
        // and still passes on device requests.
        if (regs.ax != 0x150B) machine.CallHandler(previous, 0x2F, regs);
    });
    machine.SetVector(0x2F, entry);
}

// A PC with the CD drives E: (no disc) and F: (the sample CD, known by its
// key file). The device requests go to the drive that VELMAR watches when
// the extension reports it as a CD drive, so the wait and the dialog act
// on the disc whose files are probed; otherwise to the first CD drive.
TEST(TorviTwoDrives, TheRequestsGoToTheWatchedCdDriveOrTheFirst) {
    // Drives are numbered from A: as 0, so "4" is E:, "5" is F: and "2" is C:. In checks stands
    // the drive asked about, in drives the one the requests went to. With C: watched the check
    // asks for 2, gets no CD drive, and the requests go to 4, the first. When nothing answers the
    // check for 5, they go to 4 as well, and the empty E: ends the run as not ready.
    const std::string sampleTarget = "C:\\NCD\\BEISPIEL.NCD";
    const std::vector<std::string> sampleSet = {"CD-ROM \"Beispiel CD-ROM\" eingestellt.", "",
                                                "F:\\TREEINFO.NCD wird durch " + sampleTarget + " ersetzt.", ""};
    const std::vector<std::string> notReady = {"Fehler: Laufwerk nicht bereit !", ""};
    struct TwoDriveCase {
        const char* name;
        char watched;
        const char* tail;
        // Null where the row needs nothing beyond the common PC; the loop tests for it before the
        // call.
        std::function<void(Pc&)> setUp;
        std::vector<std::string> screen;  // below the banner
        std::string target, drives, checks;
    } cases[] = {
        {.name = "VELMAR F:",
         .watched = 'F',
         .tail = "",
         .setUp = nullptr,
         .screen = sampleSet,
         .target = sampleTarget,
         .drives = "5",
         .checks = "5"},
        {.name = "VELMAR F: and /CHANGE: F:'s door",
         .watched = 'F',
         .tail = " /CHANGE",
         .setUp = [](Pc& pc) { KeyOnPrompt(pc, "x"); },
         .screen = Lines(Opened, Closed(sampleSet)),
         .target = sampleTarget,
         .drives = "5",
         .checks = "5"},
        {.name = "VELMAR E:, the empty drive",
         .watched = 'E',
         .tail = "",
         .setUp = nullptr,
         .screen = notReady,
         .target = "E:\\TREEINFO.NCD",
         .drives = "4",
         .checks = "4"},
        {.name = "VELMAR C:, no CD drive: the first",
         .watched = 'C',
         .tail = "",
         .setUp = nullptr,
         .screen = notReady,
         .target = "C:\\TREEINFO.NCD",
         .drives = "4",
         .checks = "2"},
        {.name = "VELMAR F:, an extension that does not answer the drive check",
         .watched = 'F',
         .tail = "",
         .setUp = [](Pc& pc) { pc.scenario.events.push_back(sim::Event::AtStep(1, "no drive check", NoDriveCheck)); },
         .screen = notReady,
         .target = "F:\\TREEINFO.NCD",
         .drives = "4",
         .checks = "5"},
    };
    for (const TwoDriveCase& c : cases) {
        Pc pc;
        // E: is left empty on purpose: a request sent to the wrong drive then shows as a timeout
        // instead of a found disc.
        pc.EmptyCdDrive().SecondCdDrive();
        // The file that KEY= names below. It exists on F: only, and its content plays no part, so
        // it is empty.
        pc.secondDisc.Write("VERZEICH/DATEI.EXT", "");
        // With this list in place the run does not write the example file but looks for the key
        // file. NCD=BEISPIEL leads to C:\NCD\BEISPIEL.NCD, the sampleTarget, and NAM= is the name
        // shown in the message.
        pc.disk.Write("NCD/TORVI.INI", "KEY=\\VERZEICH\\DATEI.EXT\r\nNCD=BEISPIEL\r\nNAM=Beispiel CD-ROM\r\n");
        ForTorvi(pc, c.tail);
        // ForTorvi has just set the redirector to watch E:, so the row's own drive must be set
        // after it.
        pc.scenario.redirector = sim::RedirectorSetup::Watching(c.watched, StartTarget);
        if (c.setUp) c.setUp(pc);
        sim::RunResult result = RunTorvi(pc);
        // All rows share one test, so a failed run here also skips the rows after it; the other
        // checks let the loop go on and name their row.
        ASSERT_EQ(result.failure, "") << c.name;
        EXPECT_TRUE(result.exited) << c.name;
        EXPECT_SCREEN(result, Shows(c.screen)) << c.name;
        EXPECT_EQ(result.target, c.target) << c.name;
        EXPECT_EQ(RequestDrives(result), c.drives) << c.name;
        EXPECT_EQ(DriveChecks(result), c.checks) << c.name;
    }
}

}  // namespace
