// The simulated PC's CD drive: its scripted answers, the door and the disc
// as the device requests and the scenario's events move them, and what DOS
// reads of the disc meanwhile.
#include "sim/cd_drive.h"

#include <gtest/gtest.h>

#include <functional>

#include "cdrom/cdrom.h"
#include "harness/run.h"
#include "rt/dos.h"
#include "sim/hex.h"
#include "sim/machine.h"
#include "support/cdrom_status.h"
#include "support/scenario_builder.h"

namespace {

using test::Pc;
using test::StatusNote;

// Each request has its own list of answers, used up one per request. Over the four rounds the
// disc-info list gives 21, 2, then the drive's own answer (0, no error) twice, because its last
// entry is kept.
TEST(SimulatedCdDrive, ScriptedAnswersComeInOrderAndTheLastOneStays) {
    Pc pc;
    pc.scenario.cdDrives['E'].answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(21),
                                                                        sim::CdAnswer::Error(2), sim::CdAnswer::Own()};
    // With a list of one entry, that entry is first and last at once, so all four resets fail with
    // 12.
    pc.scenario.cdDrives['E'].answers[sim::CdRequest::Reset] = {sim::CdAnswer::Error(12)};
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        cdrom::DetectExtension();
        uint8_t low, high;
        uint32_t leadOut;
        std::string codes;
        // Four rounds against three scripted answers: the fourth shows that the last one repeats
        // and the list doesn't start again at 21.
        for (int i = 0; i < 4; ++i) {
            cdrom::GetAudioDiskInfo(low, high, leadOut);
            // Noted before the reset, which leaves a status of its own.
            codes += StatusNote() + ",";
            cdrom::ResetDrive();
            codes += StatusNote() + ";";
        }
        harness::Note(codes);
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"21 E,12 E;2 E,12 E;0 -,12 E;0 -,12 E;"}) << result.failure;
}

// The set-up says what eject, close tray and reset each do to the door and the disc. In the
// status, bit 0 means the door is open and bit 11 (800h) that no disc is in: 214h is closed with a
// disc, 215h open, A14h closed and empty, A15h open and empty.
TEST(SimulatedCdDrive, WhatTheDoorRequestsDo) {
    struct Case {
        const char* what;
        std::function<void(sim::CdDriveSetup&)> setUp;
        std::vector<std::string> bits;  // after eject, close tray, reset
    } cases[] = {
        {"a tray that opens and closes", [](sim::CdDriveSetup&) {}, {"00000215", "00000214", "00000214"}},
        {"a door that only opens",
         [](sim::CdDriveSetup& s) { s.closeTray = {}; },
         {"00000215", "00000215", "00000215"}},
        {"eject takes the disc out, reset closes",
         [](sim::CdDriveSetup& s) {
             // The first value is the door, the second the disc. Eject turns 214h into A15h, the
             // empty closeTray leaves both as they are, and the reset closes the door but leaves
             // the disc alone (nullopt), which gives A14h.
             s.eject = {true, false};
             s.closeTray = {};
             s.reset = {false, std::nullopt};
         },
         {"00000A15", "00000A15", "00000A14"}},
        {"a door that never opens", [](sim::CdDriveSetup& s) { s.eject = {}; }, {"00000214", "00000214", "00000214"}},
        {"a failed eject does nothing",
         [](sim::CdDriveSetup& s) { s.answers[sim::CdRequest::Eject] = {sim::CdAnswer::Error(12)}; },
         {"00000214", "00000214", "00000214"}},
    };
    // Each case gets a new Pc, so no door or disc state carries over from the case before.
    for (const Case& c : cases) {
        Pc pc;
        c.setUp(pc.scenario.cdDrives['E']);
        sim::RunResult result = test::RunInProgram(pc.scenario, [] {
            cdrom::DetectExtension();
            cdrom::EjectDisk();
            // The status is read after each step, so a request that acts too early or too late
            // shows up in its own note.
            harness::Note(sim::HexDigits(cdrom::GetDriveStatus(), 8));
            cdrom::CloseTray();
            harness::Note(sim::HexDigits(cdrom::GetDriveStatus(), 8));
            cdrom::ResetDrive();
            harness::Note(sim::HexDigits(cdrom::GetDriveStatus(), 8));
        });
        EXPECT_EQ(result.notes, c.bits) << c.what << result.failure;
    }
}

// The drive's own answers over time: spinning up until a tick, a media
// change until a reset, a slow door after an eject, a tray closed before
// the door opened.
TEST(SimulatedCdDrive, ItsOwnAnswersChangeOverTime) {
    // setUp changes the scenario before the run; body runs inside the simulated program, after the
    // extension has been detected.
    struct Case {
        const char* what;
        std::function<void(sim::CdDriveSetup&)> setUp;
        std::function<void()> body;
        std::vector<std::string> notes;
    } cases[] = {
        {"spinning up until tick 3",
         [](sim::CdDriveSetup& s) { s.readyAtTick = 3; },
         [] {
             uint8_t low, high;
             uint32_t leadOut;
             std::string seen;
             int i = 0;
             // Reads until the error is gone, at most 200 times, so a drive that never gets ready
             // ends in a wrong note and not in an endless loop. Time passes during the polling
             // itself; nothing here waits for tick 3.
             do {
                 cdrom::GetAudioDiskInfo(low, high, leadOut);
                 seen = StatusNote() + " at tick " + std::to_string(sim::Current().Time().TicksSinceStart());
                 // Only the first and the last reading are noted, as the number of reads in
                 // between is not fixed by the test.
                 if (i == 0) harness::Note(seen);
             } while (cdrom::DeviceStatus.ErrorCode != 0 && ++i < 200);
             harness::Note(seen);
         },
         {"2 E at tick 0", "0 - at tick 3"}},
        {"a media change until a successful reset",
         [](sim::CdDriveSetup& s) {
             s.mediaChanged = true;
             // The failed first reset must not clear the media change: round two still reads 15.
             // Its reset succeeds, so round three reads 0.
             s.answers[sim::CdRequest::Reset] = {sim::CdAnswer::Error(12), sim::CdAnswer::Own()};
         },
         [] {
             uint8_t low, high;
             uint32_t leadOut;
             std::string seen;
             for (int i = 0; i < 3; ++i) {
                 cdrom::GetAudioDiskInfo(low, high, leadOut);
                 seen += StatusNote() + ",";
                 cdrom::ResetDrive();
                 seen += StatusNote() + ";";
             }
             harness::Note(seen);
         },
         {"15 E,12 E;15 E,0 -;0 -,0 -;"}},
        {"a door that opens on the third look after the eject",
         [](sim::CdDriveSetup& s) { s.doorOpensAfterPolls = 2; },
         [] {
             cdrom::EjectDisk();
             std::string seen;
             // With doorOpensAfterPolls = 2 two status reads still see the door shut (214h), and
             // the third sees it open (215h). The fourth shows that it stays open.
             for (int i = 0; i < 4; ++i) seen += sim::HexDigits(cdrom::GetDriveStatus(), 3) + " ";
             harness::Note(seen);
         },
         {"214 214 215 215 "}},
        {"a tray closed before the slow door opened stays shut",
         [](sim::CdDriveSetup& s) { s.doorOpensAfterPolls = 2; },
         [] {
             cdrom::EjectDisk();
             std::string seen = sim::HexDigits(cdrom::GetDriveStatus(), 3) + " ";
             cdrom::CloseTray();
             // One look was spent before the tray was closed. If the eject were still pending, the
             // second of these three looks would be the third in all and show 215h.
             for (int i = 0; i < 3; ++i) seen += sim::HexDigits(cdrom::GetDriveStatus(), 3) + " ";
             harness::Note(seen);
         },
         {"214 214 214 214 "}},
        {"an empty drive: not ready, also when its door opens",
         [](sim::CdDriveSetup& s) { s.discPresent = false; },
         [] {
             uint8_t low, high;
             uint32_t leadOut;
             cdrom::GetAudioDiskInfo(low, high, leadOut);
             std::string seen = StatusNote();
             seen += " " + sim::HexDigits(cdrom::GetDriveStatus(), 3);
             cdrom::EjectDisk();
             // Asked again with the door open: the error stays 2 and does not change to another
             // code. Only bit 0 of the status tells the two states apart, A14h and A15h.
             cdrom::GetAudioDiskInfo(low, high, leadOut);
             seen += " " + StatusNote();
             harness::Note(seen + " " + sim::HexDigits(cdrom::GetDriveStatus(), 3));
         },
         {"2 E A14 2 E A15"}},
    };
    for (const Case& c : cases) {
        Pc pc;
        c.setUp(pc.scenario.cdDrives['E']);
        // The lambda given to RunInProgram captures nothing and reaches the case's body through
        // this static. It is assigned in a separate statement because a static's initialiser would
        // run for the first case only.
        static std::function<void()> body;
        body = c.body;
        sim::RunResult result = test::RunInProgram(pc.scenario, [] {
            cdrom::DetectExtension();
            body();
        });
        EXPECT_EQ(result.notes, c.notes) << c.what << result.failure;
    }
}

// Must match the name written to pc.disc in the test below; otherwise DOS answers with error 2,
// file not found.
char fileName[] = "E:\\DISC.TXT";

// Puts both outcomes into one number: attributes as they are, DOS errors negated. 33 is 21h,
// read-only plus archive; -2 is file not found.
int Attributes() {
    uint16_t attributes = 0;
    uint16_t error = rt::dos::GetAttributes(pc::AddressOf(fileName), attributes);
    return error != 0 ? -error : attributes;
}

// Works on the drive object directly, without the cdrom module, so only DOS's view of the disc is
// tested. An unreadable disc gives -83, and a readable one without the file gives -2.
TEST(SimulatedCdDrive, DosReadsTheDiscOnlyWhileItIsInAndTheDoorClosed) {
    Pc pc;
    pc.disc.Write("DISC.TXT", "1");
    test::TempFolder other;
    other.Write("OTHER.TXT", "2");
    static std::string otherFolder;
    // The folder's name goes through a static for the lambda, which captures nothing. The
    // TempFolder itself must live until the run is over.
    otherFolder = other.Name();
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        sim::CdDrive& drive = sim::Current().CdromDrive();
        std::string seen = std::to_string(Attributes());
        drive.SetDoorOpen(true);
        seen += " " + std::to_string(Attributes());
        // The door is shut again before the disc goes, so the second -83 comes from the missing
        // disc alone. The status A14h confirms it: bit 0 is clear.
        drive.SetDoorOpen(false);
        drive.RemoveDisc();
        seen += " " + std::to_string(Attributes()) + " " + sim::HexDigits(drive.StatusBits(), 3);
        // Brings back the same disc, so the file is found again (33).
        drive.SetDiscPresent(true);
        seen += " " + std::to_string(Attributes());
        // Another disc: DOS must look into the new folder, which has only OTHER.TXT, and not
        // answer from the old one.
        drive.InsertDisc(otherFolder);
        seen += " " + std::to_string(Attributes());
        harness::Note(seen);
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"33 -83 -83 A14 33 -2"}) << result.failure;
}

TEST(SimulatedCdDrive, AnEventClosesTheDoorWhileTheProgramPolls) {
    Pc pc;
    pc.scenario.cdDrives['E'].doorOpen = true;
    // The event moves the door without a device request, so the log checked below holds nothing
    // but the program's polls.
    pc.scenario.events.push_back(sim::Event::AtTick(
        3, "door closed by hand", [](sim::Machine& machine) { machine.CdromDrive().SetDoorOpen(false); }));
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        cdrom::DetectExtension();
        // Starts at 1 because the loop condition reads the status once before the first increment.
        // If the third read finds the door shut, two increments have run and polls is 3, the
        // number of reads.
        unsigned polls = 1;
        while ((cdrom::GetDriveStatus() & 1) != 0 && polls < 1000) ++polls;
        harness::Note(std::to_string(polls));
    });
    ASSERT_EQ(result.notes.size(), 1u) << result.failure;
    unsigned polls = std::stoul(result.notes[0]);
    // More than one poll means that the first saw the door open; fewer than 1000 means that the
    // loop ended because the door closed and not at its limit.
    EXPECT_GT(polls, 1u);
    EXPECT_LT(polls, 1000u);
    std::vector<sim::LogEntry> requests = harness::DeviceRequests(result);
    // The equal count also shows that the detection logs no device request. As polls is at least
    // 1, front() and back() have an entry to return.
    ASSERT_EQ(requests.size(), polls);
    EXPECT_EQ(requests.front().detail, "device status: 00000215h");
    EXPECT_EQ(requests.back().detail, "device status: 00000214h");
}

// The CD drives are one list by letter: each drive takes its own entry (a
// drive without one the default set-up), whatever its place among the
// drives; a PC without a CD drive has one drive behind the extension that
// DOS does not know, set up by the entry of letter 0.
TEST(SimulatedCdDrive, EachDriveTakesTheSetUpOfItsLetter) {
    struct Case {
        const char* what;
        std::function<void(Pc&)> setUp;
        std::vector<std::string> bits;  // device status of E: and F:
    } cases[] = {
        {"F: set up, E: by default",
         [](Pc& pc) {
             pc.SecondCdDrive();
             pc.scenario.cdDrives['F'].doorOpen = true;
         },
         {"00000214", "00000215"}},
        {"E: set up, F: by default",
         [](Pc& pc) {
             pc.SecondCdDrive();
             // Replaces the bits that don't depend on door or disc. Both of those are in their
             // normal state here, so the status is exactly 200h, while F: keeps the default 214h.
             pc.scenario.cdDrives['E'].otherStatusBits = 0x00000200;
         },
         {"00000200", "00000214"}},
        {"F: listed before E:",
         [](Pc& pc) {
             pc.SecondCdDrive();
             // Only the order in the drive list changes. A set-up taken by position would give F:
             // the open door.
             std::swap(pc.scenario.drives[1], pc.scenario.drives[2]);
             pc.scenario.cdDrives['E'].doorOpen = true;
         },
         {"00000215", "00000214"}},
        {"no CD drive: the drive behind the extension",
         [](Pc& pc) {
             // The CD drive is the last in the list, so this leaves a PC without one.
             pc.scenario.drives.pop_back();
             // The key is the number 0, not the character '0'.
             pc.scenario.cdDrives[0].discPresent = false;
             pc.scenario.cdDrives['E'].doorOpen = true;  // no drive of that letter: not used
         },
         {"00000A14"}},
    };
    for (const Case& c : cases) {
        Pc pc;
        c.setUp(pc);
        sim::RunResult result = test::RunInProgram(pc.scenario, [] {
            cdrom::DetectExtension();
            for (char letter : std::string("EF")) {
                // A letter that the extension has no drive for leaves no note, so the last case
                // expects one status and not two.
                if (!cdrom::SelectDrive(letter)) continue;
                harness::Note(sim::HexDigits(cdrom::GetDriveStatus(), 8));
            }
        });
        EXPECT_EQ(result.notes, c.bits) << c.what << ": " << result.failure;
    }
}

}  // namespace
