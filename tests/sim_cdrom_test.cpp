// The simulated PC's CD-ROM extension on the multiplex chain and its
// scriptable drive, at the interrupt level.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "cdrom/cdrom.h"
#include "harness/run.h"
#include "rt/dos.h"
#include "sim/cd_drive.h"
#include "sim/cdrom_extension.h"
#include "sim/hex.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

using test::Pc;


// Registers that are not passed in go in as zero, so a nonzero DX in an answer, or a changed BX or
// CX, was put there by some handler on the chain.
pc::Registers Multiplex(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
    pc::Registers regs{};
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    pc::Interrupt(0x2F, regs);
    return regs;
}

// The order is AX BX CX DX, four hex digits each; the expected strings in the tests rely on it.
std::string Registers(const pc::Registers& r) {
    return sim::HexDigits(r.ax, 4) + " " + sim::HexDigits(r.bx, 4) + " " + sim::HexDigits(r.cx, 4) + " " + sim::HexDigits(r.dx, 4);
}

// Reads the module's shared DeviceStatus rather than a result handed to it, so it has to be called
// right after the request it is meant to describe. "12 E" is error code 12 with the error flag
// set, "0 -" is success.
std::string StatusNote() {
    const cdrom::Status& s = cdrom::DeviceStatus;
    return std::to_string(s.ErrorCode) + (s.Error ? " E" : " -");
}

// Runs the same four calls with and without the extension. The first two must give the same answer
// both times, which shows that the extension leaves foreign function numbers alone; only the two
// 15xxh calls may differ.
TEST(SimulatedCdromExtension, OtherFunctionsGoOnAlongTheChainToDos) {
    for (bool installed : {true, false}) {
        Pc pc;
        if (!installed) pc.scenario.cdromExtension.reset();
        sim::RunResult result = test::RunInProgram(pc.scenario, [] {
            harness::Note(Registers(Multiplex(0x1600, 0x1111, 0x2222)));  // Windows? DOS: AL = 0
            harness::Note(Registers(Multiplex(0xD000, 0x3333)));          // some program's installation check
            harness::Note(Registers(Multiplex(0x1500)));
            harness::Note(Registers(Multiplex(0x150C)));
        });
        std::vector<std::string> expected = {"1600 1111 2222 0000", "D000 3333 0000 0000"};
        if (installed) {
            // BX is the number of CD drives and CX the first of them counted from A: = 0, so 0001
            // 0004 is one drive, E:. Without the extension BX stays 0, which a caller can take as
            // "no CD-ROM drive".
            expected.push_back("1500 0001 0004 0000");
            expected.push_back("150C 0217 0000 0000");
        } else {
            expected.push_back("1500 0000 0000 0000");
            expected.push_back("150C 0000 0000 0000");
        }
        EXPECT_EQ(result.notes, expected) << (installed ? "installed" : "not installed") << result.failure;
        // The vectors at the start are compared, so the extension must already be hooked in before
        // the program's first instruction, and the DOS default must stand there when it is left
        // out.
        pc::FarPtr hook{0x0104, sim::layout::ExtensionSegment};
        EXPECT_EQ(harness::VectorIn(result.vectorsAtStart, 0x2F),
                  installed ? hook : sim::Machine::DefaultVector(0x2F));
    }
}

TEST(SimulatedCdromExtension, AFunctionItDoesNotKnowStopsTheRun) {
    Pc pc;
    // 1502h lies in the extension's own 15xxh range, so unlike 1600h or D000h it is not passed
    // along the chain: the run ends with a failure that names the extension and the AX value.
    sim::RunResult result = test::RunInProgram(pc.scenario, [] { Multiplex(0x1502, 0, 4); });
    EXPECT_NE(result.failure.find("CD-ROM extension"), std::string::npos) << result.failure;
    EXPECT_NE(result.failure.find("AX=1502h"), std::string::npos) << result.failure;
}

// A resident program that the user loaded before the extension: it answers
// its own installation check and passes the rest on.
pc::FarPtr residentBefore;
// Hooks the multiplex interrupt the way a resident program does: remember the old vector, place
// the handler, then point the vector at it. The old vector must be read before SetVector, or the
// handler would find itself as its predecessor and call itself without end.
void LoadResidentProgram() {
    sim::Machine& machine = sim::Current();
    // Static because the handler placed below still reads it after this function has returned.
    static pc::FarPtr previous;
    previous = machine.Vector(0x2F);
    residentBefore = pc::FarPtr{0x0010, 0x0580};
    machine.PlaceCode(residentBefore, [&machine](pc::Registers& regs) {
        // Its own check is answered without going further down the chain: AX D200h becomes D2FFh
        // and BX 4B4Bh.
        if (regs.ax == 0xD200) {
            regs.SetAl(0xFF);
            regs.bx = 0x4B4B;
            return;
        }
        // Calls the saved handler directly. A new INT 2Fh would start again at the front of the
        // chain and come back here.
        machine.CallHandler(previous, 0x2F, regs);
    });
    machine.SetVector(0x2F, residentBefore);
}

// Builds the chain extension, resident program, DOS. D200h must pass through the extension to
// reach the resident program, and 1100h must pass through both, while the module still finds its
// drive at the front.
TEST(SimulatedCdromExtension, AResidentProgramBeforeItStillAnswers) {
    Pc pc;
    pc.scenario.cdromExtension.reset();  // loaded below, after the resident program
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        LoadResidentProgram();
        sim::Machine& machine = sim::Current();
        // Static, because the extension stays on the interrupt chain after this lambda returns. It
        // is given the machine's own drive, so the status read below comes from the scenario's
        // drive.
        static sim::CdromExtension extension(machine, sim::CdromExtensionSetup{}, {&machine.CdromDrive()},
                                             sim::layout::ExtensionSegment);
        extension.Load();
        harness::Note(Registers(Multiplex(0xD200)));
        harness::Note(Registers(Multiplex(0x1100)));
        cdrom::DetectExtension();
        // DetectExtension leaves its result in CdDrive; 4 is E:, counted from A: = 0.
        harness::Note(StatusNote() + " " + std::to_string(cdrom::CdDrive));
        uint32_t bits = cdrom::GetDriveStatus();
        harness::Note(sim::HexDigits(bits, 8) + " " + StatusNote());
    });
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{"D2FF 4B4B 0000 0000", "1100 0000 0000 0000", "0 - 4", "00000214 0 -"}))
        << result.failure;
}

// A program's own handler in front of the extension, passing everything on.
pc::FarPtr previousMultiplex;
// Counts every INT 2Fh that comes through CountingMultiplex. Nothing sets it back to zero, so the
// expected total holds for one run of the one test that installs the handler.
unsigned passedOn = 0;
void CountingMultiplex(pc::Registers& regs) {
    ++passedOn;
    sim::Current().CallHandler(previousMultiplex, 0x2F, regs);
}

TEST(SimulatedCdromExtension, WorksBehindAHandlerHookedInFrontOfIt) {
    Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        // The old vector must be saved before the hook goes in, since CountingMultiplex forwards
        // to it from the first call on.
        previousMultiplex = rt::dos::GetVector(0x2F);
        rt::dos::SetVector(0x2F, pc::HandlerEntry(CountingMultiplex));
        cdrom::DetectExtension();
        cdrom::EjectDisk();
        // The text is taken before GetDriveStatus, so that it describes the eject and not the
        // status request that follows.
        std::string status = StatusNote();
        uint32_t bits = cdrom::GetDriveStatus();
        harness::Note(status + " " + sim::HexDigits(bits, 8) + " " + std::to_string(passedOn));
        rt::dos::SetVector(0x2F, previousMultiplex);
    });
    // Detection, eject and status query together raise INT 2Fh four times, and all four came
    // through the handler in front. Bit 0 of 215h shows that the eject really reached the drive:
    // with the door closed the value is 214h.
    EXPECT_EQ(result.notes, std::vector<std::string>{"0 - 00000215 4"}) << result.failure;
}

// A request header of the test's own, for requests the module never sends.
uint8_t header[28];
// The control block: byte 0 is the control code, and an answer starts at byte 1. Both buffers are
// shared by all calls of SendByHand, so a caller must read an answer before it sends the next
// request.
uint8_t block[16];

// Fills a device driver request by hand and sends it with function 1510h, drive in CX and header
// at ES:BX. The values are stored low byte first: the transfer address at 14 to 17 with the offset
// before the segment, the byte count at 18 and 19. The driver's status word comes back in bytes 3
// and 4, apart from the registers returned here.
pc::Registers SendByHand(uint16_t drive, uint8_t command, uint8_t control, uint16_t count) {
    header[0] = 20;
    header[2] = command;
    header[3] = 0xCD;  // a status word that only the driver overwrites
    header[4] = 0xAB;
    pc::FarPtr transfer = pc::AddressOf(block);
    header[14] = static_cast<uint8_t>(transfer.offset);
    header[15] = static_cast<uint8_t>(transfer.offset >> 8);
    header[16] = static_cast<uint8_t>(transfer.segment);
    header[17] = static_cast<uint8_t>(transfer.segment >> 8);
    header[18] = static_cast<uint8_t>(count);
    header[19] = static_cast<uint8_t>(count >> 8);
    block[0] = control;
    pc::Registers regs{};
    regs.ax = 0x1510;
    regs.cx = drive;
    regs.SetEsBx(pc::AddressOf(header));
    pc::Interrupt(0x2F, regs);
    return regs;
}

TEST(SimulatedCdromExtension, RefusesOtherDrivesAndAnswersAShortBlockAsTheDriverWould) {
    Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        // Command 3 with control code 6 asks for the device status. Its full block is five bytes:
        // the control code and a four-byte answer. Drive 3 (D:) is not a CD drive.
        pc::Registers regs = SendByHand(3, 3, 6, 5);
        harness::Note(sim::HexDigits(regs.ax, 4) + (regs.Carry() ? " CF " : " NC ") + sim::HexDigits(header[3] | header[4] << 8, 4));
        // The right drive this time, but a count of 4 leaves no room for the last byte of the
        // answer.
        regs = SendByHand(4, 3, 6, 4);
        harness::Note(sim::HexDigits(regs.ax, 4) + (regs.Carry() ? " CF " : " NC ") + sim::HexDigits(header[3] | header[4] << 8, 4));
    });
    // The two kinds of failure differ. A refused drive sets carry and AX = 000Fh, and the status
    // word keeps its ABCDh because no driver saw the request. A short block succeeds as an
    // interrupt call, and the error is in the status word: 8105h is the error bit 8000h, the done
    // bit 0100h and error code 5.
    EXPECT_EQ(result.notes, (std::vector<std::string>{"000F CF ABCD", "1510 NC 8105"})) << result.failure;
    std::vector<sim::LogEntry> requests = harness::DeviceRequests(result);
    // The refused request is logged as well, so both are there in the order they were sent.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].detail.find("not a CD-ROM drive"), std::string::npos) << requests[0].detail;
    EXPECT_EQ(requests[1].controlBlock.size(), 4u) << "as long as the count says";
}

// Two CD drives, E: without a disc and F: with its door open: the
// extension reports both (1500h, 150Dh), tells them from other drives
// (150Bh) and hands each request to the drive it names, whose own state
// answers it; a drive beyond them is refused.
TEST(SimulatedCdromExtension, TwoDrivesEachWithItsOwnDiscAndDoor) {
    Pc pc;
    pc.EmptyCdDrive().SecondCdDrive();
    pc.scenario.moreCdDrives['F'].doorOpen = true;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        harness::Note(Registers(Multiplex(0x1500)));
        std::string checks;
        // Asks about drives on both sides of E: and F: and about FFFFh. BX = ADADh comes back for
        // each of them and only says that the extension is present; it is AX, nonzero for 4 and 5
        // alone, that tells a CD drive from others.
        for (uint16_t drive : {2, 3, 4, 5, 6, 0xFFFF}) checks += Registers(Multiplex(0x150B, 0, drive)) + ";";
        harness::Note(checks);
        static uint8_t letters[28];
        // The filler shows how far 150Dh writes: one byte per drive, so the third byte must still
        // be EEh.
        for (uint8_t& b : letters) b = 0xEE;
        pc::Registers regs{};
        regs.ax = 0x150D;
        regs.SetEsBx(pc::AddressOf(letters));
        pc::Interrupt(0x2F, regs);
        harness::Note(sim::HexDigits(letters[0], 2) + " " + sim::HexDigits(letters[1], 2) + " " + sim::HexDigits(letters[2], 2));
        auto bits = [] {
            std::string text;
            for (uint16_t drive : {4, 5}) {
                SendByHand(drive, 3, 6, 5);
                // Puts the four answer bytes together, lowest first. The top byte is widened to
                // unsigned 32 bits before the shift, since shifting it by 24 as an int could reach
                // the sign bit.
                text += sim::HexDigits(block[1] | block[2] << 8 | block[3] << 16 | uint32_t{block[4]} << 24, 8) + " ";
            }
            return text;
        };
        harness::Note(bits());
        // Each drive gets the opposite request, so a request handed to the wrong drive would show
        // in the second reading: E: goes from A14h to A15h, F: from 215h to 214h. The 800h that
        // remains in E:'s value is its missing disc, which moving the door does not change.
        SendByHand(5, 12, 5, 1);  // close F:'s tray
        SendByHand(4, 12, 0, 1);  // open E:'s door
        harness::Note(bits());
        regs = SendByHand(6, 3, 6, 5);
        harness::Note(sim::HexDigits(regs.ax, 4) + (regs.Carry() ? " CF" : " NC"));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{
                                "1500 0002 0004 0000",
                                "0000 ADAD 0002 0000;0000 ADAD 0003 0000;5AD8 ADAD 0004 0000;5AD8 ADAD 0005 0000;"
                                "0000 ADAD 0006 0000;0000 ADAD FFFF 0000;",
                                "04 05 EE",
                                "00000A14 00000215 ",
                                "00000A15 00000214 ",
                                "000F CF",
                            }))
        << result.failure;
    // Drive 6 is the one that may be refused; each request to E: or F: must have been accepted.
    for (const sim::LogEntry& request : harness::DeviceRequests(result))
        if (request.in.cx != 6) EXPECT_EQ(request.detail.find("refused"), std::string::npos) << request.detail;
}

TEST(SimulatedCdromExtension, ARequestNoDriverKnowsStopsTheRun) {
    // Two known commands with a control code the drive does not handle, and one unknown command.
    struct Case {
        uint8_t command, control;
    } cases[] = {{3, 7}, {12, 1}, {4, 0}};
    for (const Case& c : cases) {
        static Case sent;
        // Assigned separately from the declaration: an initialiser on a static would run for the
        // first case only, and the lambda, which captures nothing, would send that case every
        // time.
        sent = c;
        Pc pc;
        sim::RunResult result = test::RunInProgram(pc.scenario, [] { SendByHand(4, sent.command, sent.control, 16); });
        EXPECT_NE(result.failure.find("command code " + std::to_string(c.command) + " and control code " +
                                      std::to_string(c.control)),
                  std::string::npos)
            << result.failure;
    }
}

TEST(SimulatedCdDrive, ScriptedAnswersComeInOrderAndTheLastOneStays) {
    // Each kind of request works through its own list. The four rounds of disc information give
    // 21, 2, success and success again, as the last entry repeats; the single entry for reset
    // gives 12 in all four, whatever the other list does.
    Pc pc;
    pc.scenario.cdDrive.answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(21), sim::CdAnswer::Error(2),
                                                                  sim::CdAnswer::Own()};
    pc.scenario.cdDrive.answers[sim::CdRequest::Reset] = {sim::CdAnswer::Error(12)};
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        cdrom::DetectExtension();
        uint8_t low, high;
        uint32_t leadOut;
        std::string codes;
        for (int i = 0; i < 4; ++i) {
            cdrom::GetAudioDiskInfo(low, high, leadOut);
            codes += StatusNote() + ",";
            cdrom::ResetDrive();
            codes += StatusNote() + ";";
        }
        harness::Note(codes);
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"21 E,12 E;2 E,12 E;0 -,12 E;0 -,12 E;"}) << result.failure;
}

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
             // The eject opens the door and removes the disc: 214h + 1 + 800h = A15h. Close tray
             // has no effect here, and the reset shuts the door but leaves the disc as it is,
             // hence A14h at the end.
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
    for (const Case& c : cases) {
        Pc pc;
        c.setUp(pc.scenario.cdDrive);
        // The status is read after each request, so every expected entry shows the state one
        // request left behind, starting from what the one before it left.
        sim::RunResult result = test::RunInProgram(pc.scenario, [] {
            cdrom::DetectExtension();
            cdrom::EjectDisk();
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
             // The first answer and the last are noted, not those between. The loop ends at the
             // first success, or after 200 failures so that a drive that never gets ready cannot
             // hang the test.
             do {
                 cdrom::GetAudioDiskInfo(low, high, leadOut);
                 seen = StatusNote() + " at tick " + std::to_string(sim::Current().Time().TicksSinceStart());
                 if (i == 0) harness::Note(seen);
             } while (cdrom::DeviceStatus.ErrorCode != 0 && ++i < 200);
             harness::Note(seen);
         },
         {"2 E at tick 0", "0 - at tick 3"}},
        {"a media change until a successful reset",
         [](sim::CdDriveSetup& s) {
             s.mediaChanged = true;
             // The first reset fails and so must not clear the media change: the second round
             // still sees 15. Its reset succeeds, and the third round reads the disc without an
             // error.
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
             // Looking is what moves the door: the first two status requests still report it
             // closed, the third finds bit 0 set and the fourth shows that it stays open.
             for (int i = 0; i < 4; ++i) seen += sim::HexDigits(cdrom::GetDriveStatus(), 3) + " ";
             harness::Note(seen);
         },
         {"214 214 215 215 "}},
        {"a tray closed before the slow door opened stays shut",
         [](sim::CdDriveSetup& s) { s.doorOpensAfterPolls = 2; },
         [] {
             cdrom::EjectDisk();
             std::string seen = sim::HexDigits(cdrom::GetDriveStatus(), 3) + " ";
             // Closing the tray after one look must cancel the pending opening. Otherwise one of
             // the three looks that follow would come to 215h.
             cdrom::CloseTray();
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
             // Noted before the next request replaces it. The error code is 2 with the door closed
             // and again with it open; only the status bits tell the two apart, A14h and A15h.
             std::string seen = StatusNote();
             seen += " " + sim::HexDigits(cdrom::GetDriveStatus(), 3);
             cdrom::EjectDisk();
             cdrom::GetAudioDiskInfo(low, high, leadOut);
             seen += " " + StatusNote();
             harness::Note(seen + " " + sim::HexDigits(cdrom::GetDriveStatus(), 3));
         },
         {"2 E A14 2 E A15"}},
    };
    for (const Case& c : cases) {
        Pc pc;
        c.setUp(pc.scenario.cdDrive);
        static std::function<void()> body;
        // Set anew for each case, as the program's lambda captures nothing and reaches the body
        // through this static.
        body = c.body;
        sim::RunResult result = test::RunInProgram(pc.scenario, [] {
            // Done before every body, because the module's drive requests go to the drive found
            // here.
            cdrom::DetectExtension();
            body();
        });
        EXPECT_EQ(result.notes, c.notes) << c.what << result.failure;
    }
}

char fileName[] = "E:\\DISC.TXT";

// Folds both outcomes into one number: the attributes when DOS succeeds, the negated DOS error
// code when it fails. 33 is 21h, the archive and read-only bits.
int Attributes() {
    uint16_t attributes = 0;
    uint16_t error = rt::dos::GetAttributes(pc::AddressOf(fileName), attributes);
    return error != 0 ? -error : attributes;
}

TEST(SimulatedCdDrive, DosReadsTheDiscOnlyWhileItIsInAndTheDoorClosed) {
    Pc pc;
    pc.disc.Write("DISC.TXT", "1");
    test::TempFolder other;
    // The second disc has no DISC.TXT, so after the swap the lookup must fail with -2, file not
    // found, instead of finding an entry of the old disc.
    other.Write("OTHER.TXT", "2");
    static std::string otherFolder;
    otherFolder = other.Name();
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        sim::CdDrive& drive = sim::Current().CdromDrive();
        std::string seen = std::to_string(Attributes());
        drive.SetDoorOpen(true);
        seen += " " + std::to_string(Attributes());
        drive.SetDoorOpen(false);
        // The door is closed again first, so the next -83 is due to the missing disc alone; A14h
        // confirms a closed door with no disc.
        drive.RemoveDisc();
        seen += " " + std::to_string(Attributes()) + " " + sim::HexDigits(drive.StatusBits(), 3);
        // Brings back the disc that was there before, with its files: the attributes are 33 again.
        drive.SetDiscPresent(true);
        seen += " " + std::to_string(Attributes());
        drive.InsertDisc(otherFolder);
        seen += " " + std::to_string(Attributes());
        harness::Note(seen);
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"33 -83 -83 A14 33 -2"}) << result.failure;
}

TEST(SimulatedCdDrive, AnEventClosesTheDoorWhileTheProgramPolls) {
    Pc pc;
    pc.scenario.cdDrive.doorOpen = true;
    pc.scenario.events.push_back(sim::Event::AtTick(
        3, "door closed by hand", [](sim::Machine& machine) { machine.CdromDrive().SetDoorOpen(false); }));
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        cdrom::DetectExtension();
        // Starts at 1 because the loop condition already makes one status request before the first
        // increment. The count therefore equals the number of requests sent, also if the limit of
        // 1000 is reached.
        unsigned polls = 1;
        while ((cdrom::GetDriveStatus() & 1) != 0 && polls < 1000) ++polls;
        harness::Note(std::to_string(polls));
    });
    ASSERT_EQ(result.notes.size(), 1u) << result.failure;
    unsigned polls = std::stoul(result.notes[0]);
    // More than one poll means that the door was seen open at least once, and fewer than 1000 that
    // the event ended the loop and not the limit.
    EXPECT_GT(polls, 1u);
    EXPECT_LT(polls, 1000u);
    std::vector<sim::LogEntry> requests = harness::DeviceRequests(result);
    // Holds only because DetectExtension sends no request to the drive itself; each logged request
    // is one poll, the first with the door open and the last with it closed.
    ASSERT_EQ(requests.size(), polls);
    EXPECT_EQ(requests.front().detail, "device status: 00000215h");
    EXPECT_EQ(requests.back().detail, "device status: 00000214h");
}

}  // namespace
