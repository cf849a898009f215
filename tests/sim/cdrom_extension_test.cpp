// The simulated PC's CD-ROM extension on the multiplex chain, at the
// interrupt level: its functions, its drives, the requests it hands on.
#include "sim/cdrom_extension.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "cdrom/cdrom.h"
#include "harness/run.h"
#include "rt/dos.h"
#include "sim/cd_drive.h"
#include "sim/hex.h"
#include "sim/machine.h"
#include "support/bios_calls.h"
#include "support/cdrom_status.h"
#include "support/scenario_builder.h"

namespace {

using test::Pc;
using test::RegistersText;
using test::StatusNote;

// Calls INT 2Fh and returns the registers as the chain left them. In RegistersText, AX, BX and CX
// come first, in this order.
pc::Registers Multiplex(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) { return test::Int(0x2F, ax, bx, cx); }

// The first two calls must come back the same with and without the extension. 1500h returns the
// number of drives in BX and the first drive in CX (4 is E:, counted from A: = 0). 150Ch returns
// the version in BX, 0217h for 2.23. Without the extension BX stays 0, which tells a program that
// there is none.
TEST(SimulatedCdromExtension, OtherFunctionsGoOnAlongTheChainToDos) {
    for (bool installed : {true, false}) {
        Pc pc;
        if (!installed) pc.scenario.cdromExtension.reset();
        sim::RunResult result = test::RunInProgram(pc.scenario, [] {
            harness::Note(RegistersText(Multiplex(0x1600, 0x1111, 0x2222)));  // Windows? DOS: AL = 0
            harness::Note(RegistersText(Multiplex(0xD000, 0x3333)));          // some program's installation check
            harness::Note(RegistersText(Multiplex(0x1500)));
            harness::Note(RegistersText(Multiplex(0x150C)));
        });
        std::vector<std::string> expected = {"1600 1111 2222 0000", "D000 3333 0000 0000"};
        if (installed) {
            expected.push_back("1500 0001 0004 0000");
            expected.push_back("150C 0217 0000 0000");
        } else {
            expected.push_back("1500 0000 0000 0000");
            expected.push_back("150C 0000 0000 0000");
        }
        EXPECT_EQ(result.notes, expected) << (installed ? "installed" : "not installed") << result.failure;
        // FarPtr takes the offset first, then the segment. The vector is the one at program start,
        // so the extension must have hooked it before the program runs.
        pc::FarPtr hook{0x0104, sim::layout::ExtensionSegment};
        EXPECT_EQ(harness::VectorIn(result.vectorsAtStart, 0x2F), installed ? hook : sim::Machine::DefaultVector(0x2F));
    }
}

TEST(SimulatedCdromExtension, AFunctionItDoesNotKnowStopsTheRun) {
    Pc pc;
    // Drive 4 exists, so the function number alone is what stops the run.
    sim::RunResult result = test::RunInProgram(pc.scenario, [] { Multiplex(0x1502, 0, 4); });
    EXPECT_NE(result.failure.find("CD-ROM extension"), std::string::npos) << result.failure;
    EXPECT_NE(result.failure.find("AX=1502h"), std::string::npos) << result.failure;
}

// A resident program that the user loaded before the extension: it answers
// its own installation check and passes the rest on.
pc::FarPtr residentBefore;
// Hooks INT 2Fh in the usual way for a resident program: remember the old vector, place the code,
// then set the new vector. The old vector has to be read first; otherwise the handler would pass
// calls on to itself without end.
void LoadResidentProgram() {
    sim::Machine& machine = sim::Current();
    // Static because the handler still needs it after this function has returned.
    static pc::FarPtr previous;
    previous = machine.Vector(0x2F);
    residentBefore = pc::FarPtr{0x0010, 0x0580};
    machine.PlaceCode(residentBefore, [&machine](pc::Registers& regs) {
        // Its own check is answered here and goes no further: AX=D200h comes back as D2FFh with
        // BX=4B4Bh.
        if (regs.ax == 0xD200) {
            regs.SetAl(0xFF);
            regs.bx = 0x4B4B;
            return;
        }
        machine.CallHandler(previous, 0x2F, regs);
    });
    machine.SetVector(0x2F, residentBefore);
}

// Loading the extension second puts it in front, so a call goes from the extension to the resident
// program and then to DOS. D200h has to pass the extension to be answered; 1100h is known to
// neither and comes back unchanged.
TEST(SimulatedCdromExtension, AResidentProgramBeforeItStillAnswers) {
    Pc pc;
    pc.scenario.cdromExtension.reset();  // loaded below, after the resident program
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        LoadResidentProgram();
        sim::Machine& machine = sim::Current();
        // Static so that the object outlives this body: the vector still leads to it when the body
        // ends. The one drive it gets is the machine's own, so the status read below is that
        // drive's.
        static sim::CdromExtension extension(machine, machine.Caller(), sim::CdromExtensionSetup{}, {&machine.CdromDrive()},
                                             sim::layout::ExtensionSegment);
        extension.Load();
        harness::Note(RegistersText(Multiplex(0xD200)));
        harness::Note(RegistersText(Multiplex(0x1100)));
        cdrom::DetectExtension();
        harness::Note(StatusNote() + " " + std::to_string(cdrom::CdDrive));
        // Read in a statement of its own, because the order in which the operands of + are
        // evaluated is not fixed and StatusNote must come after the request.
        uint32_t bits = cdrom::GetDriveStatus();
        harness::Note(sim::HexDigits(bits, 8) + " " + StatusNote());
    });
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{"D2FF 4B4B 0000 0000", "1100 0000 0000 0000", "0 - 4", "00000214 0 -"}))
        << result.failure;
}

// A program's own handler in front of the extension, passing everything on.
pc::FarPtr previousMultiplex;
unsigned passedOn = 0;
// The registers go on by reference, so what the extension answers reaches the caller through this
// handler. Every INT 2Fh of the program is counted here, whether it is a query or a device
// request.
void CountingMultiplex(pc::Registers& regs) {
    ++passedOn;
    sim::Current().CallHandler(previousMultiplex, 0x2F, regs);
}

TEST(SimulatedCdromExtension, WorksBehindAHandlerHookedInFrontOfIt) {
    Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        // Must be saved before the new vector is set: the handler calls on to it, and the end of
        // the run puts it back.
        previousMultiplex = rt::dos::GetVector(0x2F);
        rt::dos::SetVector(0x2F, pc::HandlerEntry(CountingMultiplex));
        cdrom::DetectExtension();
        cdrom::EjectDisk();
        // The eject's status, taken before the next request replaces it.
        std::string status = StatusNote();
        uint32_t bits = cdrom::GetDriveStatus();
        harness::Note(status + " " + sim::HexDigits(bits, 8) + " " + std::to_string(passedOn));
        // The handler belongs to the program, so the vector must not point to it once the program
        // has ended.
        rt::dos::SetVector(0x2F, previousMultiplex);
    });
    // The 4 counts the interrupts of the detection, the eject and the status read together. It
    // changes if the module makes more or fewer calls for them.
    EXPECT_EQ(result.notes, std::vector<std::string>{"0 - 00000215 4"}) << result.failure;
}

// A request header of the test's own, for requests the module never sends.
uint8_t header[28];
// The control block: the control code in byte 0, the driver's answer from byte 1 on.
uint8_t block[16];

// Fills in a DOS device request by hand and sends it with function 1510h. There are two answers to
// look at: AX and the carry flag in the returned registers say whether the extension took the
// request, and the status word in the header is the driver's.
pc::Registers SendByHand(uint16_t drive, uint8_t command, uint8_t control, uint16_t count) {
    header[0] = 20;
    header[2] = command;
    // Low byte first, so the untouched word reads as ABCDh.
    header[3] = 0xCD;  // a status word that only the driver overwrites
    header[4] = 0xAB;
    pc::FarPtr transfer = pc::AddressOf(block);
    // A far pointer in memory is the offset and then the segment, each low byte first.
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

// Command 3 with control code 6 asks for the device status, a block of 5 bytes. Drive 3 is refused
// by the extension itself: AX=000Fh, carry set, and the header still ABCDh because no driver saw
// it. With a count of 4 the extension accepts the call (AX unchanged, no carry) and the driver
// reports 8105h: error bit, done bit, error code 5.
TEST(SimulatedCdromExtension, RefusesOtherDrivesAndAnswersAShortBlockAsTheDriverWould) {
    Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        pc::Registers regs = SendByHand(3, 3, 6, 5);
        harness::Note(sim::HexDigits(regs.ax, 4) + (regs.Carry() ? " CF " : " NC ") +
                      sim::HexDigits(header[3] | header[4] << 8, 4));
        regs = SendByHand(4, 3, 6, 4);
        harness::Note(sim::HexDigits(regs.ax, 4) + (regs.Carry() ? " CF " : " NC ") +
                      sim::HexDigits(header[3] | header[4] << 8, 4));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"000F CF ABCD", "1510 NC 8105"})) << result.failure;
    std::vector<sim::LogEntry> requests = harness::DeviceRequests(result);
    // The refused request is logged as well, hence two entries.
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
    pc.scenario.cdDrives['F'].doorOpen = true;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        harness::Note(RegistersText(Multiplex(0x1500)));
        std::string checks;
        // BX=ADADh is the extension's signature and comes back for every drive number; AX is
        // nonzero only for its own drives, 4 and 5.
        for (uint16_t drive : {2, 3, 4, 5, 6, 0xFFFF}) checks += RegistersText(Multiplex(0x150B, 0, drive)) + ";";
        harness::Note(checks);
        static uint8_t letters[28];
        // Filled with EEh so that the third byte shows where the extension stopped writing: 04 05
        // EE.
        for (uint8_t& b : letters) b = 0xEE;
        pc::Registers regs{};
        regs.ax = 0x150D;
        regs.SetEsBx(pc::AddressOf(letters));
        pc::Interrupt(0x2F, regs);
        harness::Note(sim::HexDigits(letters[0], 2) + " " + sim::HexDigits(letters[1], 2) + " " +
                      sim::HexDigits(letters[2], 2));
        auto bits = [] {
            std::string text;
            for (uint16_t drive : {4, 5}) {
                SendByHand(drive, 3, 6, 5);
                // The status is in bytes 1 to 4, low byte first: 15 02 00 00 gives 00000215h. The
                // top byte is widened first, so that the shift by 24 can't run into the sign bit
                // of an int.
                text += sim::HexDigits(block[1] | block[2] << 8 | block[3] << 16 | uint32_t{block[4]} << 24, 8) + " ";
            }
            return text;
        };
        harness::Note(bits());
        // The two doors move in opposite directions, so a request handed to the wrong drive would
        // show: F: goes from 215h to 214h, E: from A14h to A15h.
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
    for (const sim::LogEntry& request : harness::DeviceRequests(result))
        if (request.in.cx != 6) {
            // Drive 6 is left out above because its request is meant to be refused; none of the
            // others may be.
            EXPECT_EQ(request.detail.find("refused"), std::string::npos) << request.detail;
        }
}

// Unlike a block that is too short, an unknown command or control code gets no driver error. The
// run ends, and the failure names both codes.
TEST(SimulatedCdromExtension, ARequestNoDriverKnowsStopsTheRun) {
    struct Case {
        uint8_t command, control;
    } cases[] = {{3, 7}, {12, 1}, {4, 0}};
    for (const Case& c : cases) {
        // Static so that the lambda can use it without a capture; assigned afresh for each case.
        static Case sent;
        sent = c;
        Pc pc;
        // The drive exists and the count covers the whole block, so only the two codes can be the
        // cause.
        sim::RunResult result = test::RunInProgram(pc.scenario, [] { SendByHand(4, sent.command, sent.control, 16); });
        EXPECT_NE(result.failure.find("command code " + std::to_string(c.command) + " and control code " +
                                      std::to_string(c.control)),
                  std::string::npos)
            << result.failure;
    }
}

}  // namespace

// The absolute read (1508h): the disc's volume descriptors as a pressed
// disc holds them, the errors of a drive that cannot read, and a buffer
// that must be the program's.
uint8_t sectors[2 * 2048];

// Sector number in SI:DI with the high word in SI, count in DX, buffer at ES:BX; sector 16 is
// SI=0, DI=10h. The buffer is refilled with EEh each time, so unwritten bytes can be told from
// read ones. It holds two sectors, so count must not be above 2.
pc::Registers ReadByHand(uint16_t drive, uint32_t sector, uint16_t count) {
    for (uint8_t& b : sectors) b = 0xEE;
    pc::Registers regs{};
    regs.ax = 0x1508;
    regs.cx = drive;
    regs.si = static_cast<uint16_t>(sector >> 16);
    regs.di = static_cast<uint16_t>(sector);
    regs.dx = count;
    regs.SetEsBx(pc::AddressOf(sectors));
    pc::Interrupt(0x2F, regs);
    return regs;
}

// Takes exactly size bytes, since the fields on the disc have no terminating zero. at + size must
// stay within the buffer.
std::string Field(size_t at, size_t size) { return std::string(reinterpret_cast<const char*>(sectors) + at, size); }

struct ReadCase {
    const char* what;
    std::function<void(Pc&)> setUp;
    uint16_t drive;
    uint32_t sector;
    std::string answer;  // AX and the carry flag
};

// The name is shorter than the 32 characters of its field, so the padding is tested too. The time
// is year to second plus hundredths: 12 October 1995, 14:30:00.00.
void WithVolume(Pc& pc) { pc.scenario.cdDrives['E'].volume = sim::CdVolume{"SPIELE_1", "1995101214300000"}; }

TEST(SimulatedCdromExtension, AnAbsoluteReadFindsTheDiscsVolumeOrSaysWhyNot) {
    const ReadCase cases[] = {
        {"sector 16 of a disc with a volume", WithVolume, 4, 16, "0000 NC"},
        {"sector 17, the terminator", WithVolume, 4, 17, "0000 NC"},
        {"a disc without a volume", [](Pc&) {}, 4, 16, "0015 CF"},
        {"no disc", [](Pc& pc) { WithVolume(pc.EmptyCdDrive()); }, 4, 16, "0015 CF"},
        {"the door open",
         [](Pc& pc) {
             WithVolume(pc);
             pc.scenario.cdDrives['E'].doorOpen = true;
         },
         4, 16, "0015 CF"},
        {"a drive that is not the extension's", WithVolume, 3, 16, "000F CF"},
        {"a failing call",
         [](Pc& pc) {
             WithVolume(pc);
             // The disc is readable here, so the 0015h can only come from the fault, set for the
             // first call. The faultFired check below tells it from the other cases with the same
             // answer.
             pc.scenario.faults = sim::FaultPlan{sim::FaultSource::CdromExtension, 1, false, 0x15};
         },
         4, 16, "0015 CF"},
    };
    for (const ReadCase& c : cases) {
        static const ReadCase* current;
        current = &c;
        Pc pc;
        c.setUp(pc);
        sim::RunResult result = test::RunInProgram(pc.scenario, [] {
            pc::Registers regs = ReadByHand(current->drive, current->sector, 1);
            harness::Note(sim::HexDigits(regs.ax, 4) + (regs.Carry() ? " CF" : " NC"));
            // A volume descriptor starts with its type, then CD001 and the version 01. Type 01 is
            // the primary descriptor, FF the terminator that closes the list.
            harness::Note(sim::HexDigits(sectors[0], 2) + " " + Field(1, 5) + " " + sim::HexDigits(sectors[6], 2));
            // In the primary descriptor the volume name is at offset 40, and the 16 digits of the
            // creation time are at 813.
            harness::Note(Field(40, 32) + "|" + Field(813, 16));
            // The first byte of the second sector: one sector was asked for, so it must still be
            // EEh.
            harness::Note(sim::HexDigits(sectors[2048], 2));
        });
        // A read that fails is an ordinary answer to the program, so the run itself must end
        // without a failure in every case.
        ASSERT_EQ(result.failure, "") << c.what;
        ASSERT_EQ(result.notes.size(), 4u) << c.what;
        EXPECT_EQ(result.notes[0], c.answer) << c.what;
        EXPECT_EQ(result.notes[3], "EE") << c.what << ": one sector read, not more";
        if (c.answer != "0000 NC") {
            // The space before the last EE also ends the escape; without it the letters would be
            // taken as more hex digits.
            EXPECT_EQ(result.notes[1], "EE \xEE\xEE\xEE\xEE\xEE EE") << c.what << ": nothing written";
        } else if (c.sector == 16) {
            EXPECT_EQ(result.notes[1], "01 CD001 01") << c.what;
            EXPECT_EQ(result.notes[2], "SPIELE_1                        |1995101214300000") << c.what;
        } else {
            EXPECT_EQ(result.notes[1], "FF CD001 01") << c.what;
        }
        EXPECT_EQ(harness::DeviceRequests(result).size(), 1u) << c.what << ": each read is a logged request";
        // nth is 0 in the cases without a fault plan, and there no fault may fire.
        EXPECT_EQ(result.faultFired, pc.scenario.faults.nth != 0) << c.what;
    }
}

TEST(SimulatedCdromExtension, AnAbsoluteReadIntoMemoryTheProgramDoesNotOwnStopsTheRun) {
    Pc pc;
    WithVolume(pc);
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        pc::Registers regs{};
        regs.ax = 0x1508;
        regs.cx = 4;
        // Drive, sector and count are those of a read that succeeds in the test above, which
        // leaves the buffer as the only reason to stop.
        regs.di = 16;
        regs.dx = 1;
        regs.SetEsBx(pc::FarPtr{0x0000, 0xB800});  // video memory, nobody's block
        pc::Interrupt(0x2F, regs);
    });
    EXPECT_NE(result.failure.find("the read buffer"), std::string::npos) << result.failure;
}
