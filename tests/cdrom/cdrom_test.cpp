// The cdrom module: detection and its bounds, the device requests byte for
// byte as the extension received them, DeviceStatus and the status texts.
#include "cdrom/cdrom.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "harness/cp437.h"
#include "harness/run.h"
#include "lidra/lidra.h"
#include "rt/program.h"
#include "sim/hex.h"
#include "sim/machine.h"
#include "support/fault_sweep.h"
#include "support/scenario_builder.h"
#include "tools/tools.h"
#include "torvi/torvi.h"

namespace {

using test::Pc;

// The body of the program run in the child; set just before the fork.
std::function<void()> programBody;
// Bridges the std::function to the plain function that RunProgram is given as its main body, so a
// test's body may capture, as the one in the StatusText test does. Calling it while programBody is
// still empty would throw std::bad_function_call.
void CallBody() { programBody(); }

// Runs `body` as the main body of a program that starts its modules as both
// programs do, the cdrom module last.
sim::RunResult RunStarted(const sim::Scenario& scenario, std::function<void()> body) {
    // Stored at namespace scope because the lambda below captures nothing. The assignment has to
    // come before harness::Run, since the child sees the value that the variable holds at the
    // fork.
    programBody = std::move(body);
    return harness::Run(scenario, [] {
        // The order matters: the entries are started as listed. The 2 in the call below is this
        // array's length and has to change with it.
        static constexpr rt::ModuleStart modules[] = {tools::StartTools, cdrom::DetectExtension};
        rt::RunProgram(modules, 2, CallBody);
    });
}

// DeviceStatus as "code E B D", each flag 0 or 1.
std::string StatusNote() {
    // "128 EB-" reads as code 128 with Error and Busy set and Done clear. A dash holds the place
    // of a clear flag, so a letter's position is fixed and whole strings can be compared.
    const cdrom::Status& s = cdrom::DeviceStatus;
    return std::to_string(s.ErrorCode) + " " + (s.Error ? "E" : "-") + (s.Busy ? "B" : "-") + (s.Done ? "D" : "-");
}

std::string Text() {
    // The module's texts are in code page 437, while the expected literals here are UTF-8, hence
    // the conversion. The string is built from pointer and length rather than from a terminated
    // pointer.
    rt::ShortString text = cdrom::StatusText();
    return harness::Cp437ToUtf8(std::string(text.Data(), text.Length()));
}

// The version has the major number in the high byte and the minor number, in binary, in the low
// byte: 0x0217 is 2.23, recent enough to pass detection. Passing std::nullopt sets up an extension
// that does not know the version function at all.
sim::CdromExtensionSetup Extension(uint16_t count, uint16_t first, std::optional<uint16_t> version = 0x0217) {
    sim::CdromExtensionSetup setup;
    setup.driveCount = count;
    setup.firstDrive = first;
    setup.version = version;
    return setup;
}

// A start succeeds with 1 to 26 drives, a first drive of 0 to 25 and a version of at least 0x0214.
// Count and first drive are checked separately, so 26 drives from Z: pass although their sum runs
// past the alphabet.
TEST(DetectExtension, BoundsOfTheDriveRangeAndTheVersion) {
    struct Case {
        const char* what;
        std::optional<sim::CdromExtensionSetup> extension;
        std::string status;  // after the start
        // Stays 0xFFFF after a failed start, also when the drives were acceptable and only the
        // version was too old; A: is 0, so zero could not mean "none".
        uint16_t cdDrive;
        // The version is asked for only once the drive range has passed, so the rows that end in
        // 128 expect false and those that end in 131 expect true.
        bool versionAsked;
    } cases[] = {
        {"no extension", std::nullopt, "128 EB-", 0xFFFF, false},
        {"no drive", Extension(0, 4), "128 EB-", 0xFFFF, false},
        {"one drive E:", Extension(1, 4), "0 --D", 4, true},
        {"26 drives from A:", Extension(26, 0), "0 --D", 0, true},
        {"one drive Z:", Extension(1, 25), "0 --D", 25, true},
        {"26 drives from Z: (the range is not checked)", Extension(26, 25), "0 --D", 25, true},
        {"27 drives", Extension(27, 0), "128 EB-", 0xFFFF, false},
        {"first drive past Z:", Extension(1, 26), "128 EB-", 0xFFFF, false},
        {"65535 drives", Extension(0xFFFF, 0), "128 EB-", 0xFFFF, false},
        {"first drive 65535", Extension(1, 0xFFFF), "128 EB-", 0xFFFF, false},
        {"version 2.10", Extension(1, 4, 0x020A), "131 EB-", 0xFFFF, true},
        {"version 2.19", Extension(1, 4, 0x0213), "131 EB-", 0xFFFF, true},
        {"version 2.20", Extension(1, 4, 0x0214), "0 --D", 4, true},
        {"version 2.21", Extension(1, 4, 0x0215), "0 --D", 4, true},
        {"version 3.00", Extension(1, 4, 0x0300), "0 --D", 4, true},
        {"version FFFFh", Extension(1, 4, 0xFFFF), "0 --D", 4, true},
        {"version 0 (read as 1.00)", Extension(1, 4, 0), "131 EB-", 0xFFFF, true},
        {"version function unknown", Extension(1, 4, std::nullopt), "131 EB-", 0xFFFF, true},
        {"version 1.00", Extension(1, 4, 0x0100), "131 EB-", 0xFFFF, true},
    };
    for (const Case& c : cases) {
        Pc pc;
        pc.scenario.cdromExtension = c.extension;
        sim::RunResult result = RunStarted(pc.scenario, [] {
            harness::Note(StatusNote());
            harness::Note(std::to_string(cdrom::CdDrive) + " " + std::to_string(cdrom::CdDriveCount));
            harness::Note(Text());
            // Called whatever the start's outcome was: after a good start it sends one request,
            // after a failed one it must send none and leave DeviceStatus as detection set it.
            uint32_t bits = cdrom::GetDriveStatus();
            harness::Note(StatusNote() + " " + sim::HexDigits(bits, 8));
        });
        // Guards the indexing below: a child that ended early leaves fewer notes, and its failure
        // text then explains why.
        ASSERT_EQ(result.notes.size(), 4u) << c.what << ": " << result.failure;
        EXPECT_EQ(result.notes[0], c.status) << c.what;
        // CdDriveCount keeps the number the extension reported even if detection rejects it: the
        // row with 27 drives notes "65535 27". Without an extension it is 0.
        uint16_t count = c.extension ? c.extension->driveCount : 0;
        EXPECT_EQ(result.notes[1], std::to_string(c.cdDrive) + " " + std::to_string(count)) << c.what;
        bool ok = c.status == "0 --D";
        // The expected text follows from the status string: success gives O.K., a string that
        // begins with 128 the "not found" text, and what remains in this table is 131, the
        // outdated version.
        const char* text = ok                              ? "O.K."
                           : c.status.rfind("128", 0) == 0 ? "CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden"
                                                           : "Zu alte Version der CD-ROM Extension (MSCDEX/NWCDEX)";
        EXPECT_EQ(result.notes[2], text) << c.what;

        // Selects the interrupt 2Fh calls with AH = 15h. Device requests use AX = 1510h and are
        // therefore in this list too, behind the detection's own queries.
        std::vector<sim::LogEntry> queries = harness::Calls(result, 0x2F, 0x15);
        ASSERT_GE(queries.size(), 1u) << c.what;
        EXPECT_EQ(queries[0].in.ax, 0x1500) << c.what;
        EXPECT_EQ(queries[0].in.bx, 0) << c.what;
        // One drive query, one more call if the version was asked for, and one for the request
        // after a good start. "one drive E:" gives 3, "version 2.10" gives 2 and "27 drives" gives
        // 1.
        ASSERT_EQ(queries.size(), (c.versionAsked ? 2u : 1u) + (ok ? 1u : 0u)) << c.what;
        if (c.versionAsked) {
            EXPECT_EQ(queries[1].in.ax, 0x150C) << c.what;
            // BX goes in as zero so that an unanswered call reads as version 0, which counts as
            // 1.00 and is refused with 131. With a leftover value in BX, an extension without this
            // function could pass as recent.
            EXPECT_EQ(queries[1].in.bx, 0) << c.what;
        }
        // A request after a failed start reaches nobody and changes nothing.
        EXPECT_EQ(harness::DeviceRequests(result).size(), ok ? 1u : 0u) << c.what;
        if (!ok) {
            // 00000800 is the result without a request. By the bits in DoorAndDiscInTheStatusBits
            // it means door closed and no disc, so a caller that looks only at the bits finds an
            // empty drive.
            EXPECT_EQ(result.notes[3], c.status + " 00000800") << c.what;
        }
    }
}

// Covers three ways to fail: no extension, a drive count out of range and a version that is too
// old. The five operations must then keep away from the header, the buffer and the extension.
TEST(DetectExtension, AfterAFailedStartTheRequestsSendAndWriteNothing) {
    for (std::optional<sim::CdromExtensionSetup> extension :
         {std::optional<sim::CdromExtensionSetup>(), std::optional(Extension(27, 0)),
          std::optional(Extension(1, 4, 0x020A))}) {
        Pc pc;
        pc.scenario.cdromExtension = extension;
        sim::RunResult result = RunStarted(pc.scenario, [] {
            std::string before = StatusNote();
            // The two fill patterns are non-zero, so even clearing the header or the buffer ahead
            // of a request that is then not sent would show as "written".
            for (uint8_t& b : cdrom::RequestHeader) b = 0xAA;
            for (uint8_t& b : cdrom::TransferBuffer) b = 0xBB;
            // Starting from 7 proves that GetAudioDiskInfo sets its three results to zero itself
            // after a failed start, instead of leaving the caller's values in place.
            uint8_t low = 7, high = 7;
            uint32_t leadOut = 7;
            cdrom::GetAudioDiskInfo(low, high, leadOut);
            uint32_t bits = cdrom::GetDriveStatus();
            cdrom::EjectDisk();
            cdrom::ResetDrive();
            cdrom::CloseTray();
            bool untouched = true;
            for (uint8_t b : cdrom::RequestHeader) untouched = untouched && b == 0xAA;
            for (uint8_t b : cdrom::TransferBuffer) untouched = untouched && b == 0xBB;
            harness::Note(before + " " + StatusNote() + " " + sim::HexDigits(bits, 8) + " " + std::to_string(low) +
                          " " + std::to_string(high) + " " + std::to_string(leadOut) +
                          (untouched ? " untouched" : " written"));
        });
        // No extension and 27 drives both give 128; the remaining case, version 2.10, gives 131.
        // The note holds this status twice, before and after the operations, to show that none of
        // them altered it.
        std::string code = !extension || extension->driveCount == 27 ? "128" : "131";
        EXPECT_EQ(result.notes, std::vector<std::string>{code + " EB- " + code + " EB- 00000800 0 0 0 untouched"})
            << result.failure;
        EXPECT_TRUE(harness::DeviceRequests(result).empty());
        // Looks through the raw interrupt log for the request function as well, so the check does
        // not rest on DeviceRequests alone.
        for (const sim::LogEntry& call : harness::Calls(result, 0x2F)) EXPECT_NE(call.in.ax, 0x1510);
    }
}

TEST(DetectExtension, AnswersPassedOnWithoutAnExtension) {
    // DOS's multiplex handler leaves the registers alone: no drives, and
    // QueryDrives and GetExtensionVersion read the zeros they sent.
    Pc pc;
    pc.scenario.cdromExtension.reset();
    sim::RunResult result = RunStarted(pc.scenario, [] {
        // The 7s make sure that the zeros noted below were written by QueryDrives and were not
        // there before.
        uint16_t count = 7, first = 7;
        cdrom::QueryDrives(count, first);
        harness::Note(std::to_string(count) + " " + std::to_string(first) + " " +
                      sim::HexDigits(cdrom::GetExtensionVersion(), 4));
        harness::Note(StatusNote());
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"0 0 0100", "128 EB-"})) << result.failure;
}

// The log is in order of time, so comparing indexes compares moments: the run time's memory
// resize, then the two detection calls, then the first console output.
TEST(DetectExtension, BothProgramsDetectAtStartAfterTheRunTimeAndBeforeTheirOwnCode) {
    struct Case {
        const char* program;
        void (*entry)();
    } cases[] = {{"TORVI.COM", TorviProgram}, {"LIDRA.COM", LidraProgram}};
    for (const Case& c : cases) {
        Pc pc;
        pc.Tail(" /?").Program(c.program);
        sim::RunResult result = harness::Run(pc.scenario, c.entry);
        ASSERT_EQ(result.failure, "") << c.program;
        int resize = -1, firstWrite = -1;
        std::vector<int> multiplex;
        for (size_t i = 0; i < result.log.size(); ++i) {
            // Only the first write to the port is kept; later output would move the mark and
            // weaken the comparison with the version query.
            const sim::LogEntry& e = result.log[i];
            // The console ends the banner's write statement at the CRT controller.
            if (e.kind == sim::LogEntry::Kind::PortWrite && e.port == 0x3D4 && firstWrite < 0) firstWrite = int(i);
            if (e.kind != sim::LogEntry::Kind::Interrupt) continue;
            // Interrupt 21h with AH = 4Ah is DOS's resize of a memory block, taken here as the
            // mark of the run time's start.
            if (e.number == 0x21 && e.in.ah() == 0x4A && resize < 0) resize = int(i);
            if (e.number == 0x2F) multiplex.push_back(int(i));
        }
        // Has to be an ASSERT, since the two entries are indexed directly below. It also shows
        // that neither program sends a device request on this run.
        ASSERT_EQ(multiplex.size(), 2u) << c.program << ": the drive query and the version, nothing more";
        EXPECT_EQ(result.log[multiplex[0]].in.ax, 0x1500) << c.program;
        EXPECT_EQ(result.log[multiplex[1]].in.ax, 0x150C) << c.program;
        EXPECT_GT(multiplex[0], resize) << c.program << ": after the run time's start";
        EXPECT_LT(multiplex[1], firstWrite) << c.program << ": before the banner";
    }
}

// The control block that each operation sends, and its header fields.
struct Sent {
    uint8_t command;
    // Its size is also the count expected in the header, so a block that is one byte too long or
    // too short fails twice.
    std::string controlBlock;
};

TEST(Requests, HeadersAndControlBlocksByteForByte) {
    Pc pc;
    // The drive answers with data in the control block, so that a request
    // that does not clear what it sends shows the previous answer.
    pc.scenario.cdDrives['E'].audio = sim::CdAudioInfo{3, 17, 0x11223344};
    // Sets the bits other than 0 and 11, which the simulated drive fills in from door and disc.
    // With the door closed and a disc in, both stay clear and the value comes back unchanged.
    pc.scenario.cdDrives['E'].otherStatusBits = 0xFFFFF7FE;
    sim::RunResult result = RunStarted(pc.scenario, [] {
        // The addresses exist only in the child, so they travel to the parent as notes: five hex
        // digits hold a 20-bit linear address. The parent then compares them with the pointers
        // found in the requests.
        harness::Note(sim::HexDigits(pc::AddressOf(cdrom::RequestHeader).Linear(), 5));
        harness::Note(sim::HexDigits(pc::AddressOf(cdrom::TransferBuffer).Linear(), 5));
        uint8_t low = 0, high = 0;
        uint32_t leadOut = 0;
        // The order of the calls from here on is the order of the expected array below. Audio and
        // status requests are repeated after answers have filled the buffer, which is what shows
        // that each block is built afresh.
        cdrom::GetAudioDiskInfo(low, high, leadOut);
        harness::Note(std::to_string(low) + " " + std::to_string(high) + " " + sim::HexDigits(leadOut, 8));
        harness::Note(sim::HexDigits(cdrom::GetDriveStatus(), 8));
        cdrom::GetAudioDiskInfo(low, high, leadOut);
        cdrom::EjectDisk();
        cdrom::ResetDrive();
        cdrom::CloseTray();
        cdrom::GetDriveStatus();
        std::string rest;
        // RequestHeaderSize is 28, so the loop notes 8 bytes as 16 hex digits. The count sent in
        // byte 0 is only 20; the module's array is longer than the header it declares.
        for (uint16_t i = 20; i < cdrom::RequestHeaderSize; ++i) rest += sim::HexDigits(cdrom::RequestHeader[i], 2);
        harness::Note(rest);
    });
    ASSERT_EQ(result.notes.size(), 5u) << result.failure;
    EXPECT_EQ(result.notes[2], "3 17 11223344");
    EXPECT_EQ(result.notes[3], "FFFFF7FE") << "door closed, a disc in, every other bit as the drive gave it";
    EXPECT_EQ(result.notes[4], "0000000000000000") << "bytes 20 to 27 stay zero";
    uint32_t header = std::stoul(result.notes[0], nullptr, 16);
    uint32_t block = std::stoul(result.notes[1], nullptr, 16);

    // The lengths are given explicitly because a std::string made from the bare literal would end
    // at the first zero byte. Both blocks start with the query's code and leave zeros for the
    // answer: 1 + 1 + 1 + 4 = 7 bytes for the tracks and the lead-out, 1 + 4 = 5 for the status
    // bits.
    const std::string audio("\x0A\0\0\0\0\0\0", 7), status("\x06\0\0\0\0", 5);
    // Command 3 reads from the device and command 12 writes to it. For the writes the single byte
    // selects the action: 0 ejects, 2 resets and 5 closes the tray.
    const Sent expected[] = {{3, audio},
                             {3, status},
                             {3, audio},
                             {12, std::string(1, '\0')},
                             {12, std::string(1, '\2')},
                             {12, std::string(1, '\5')},
                             {3, status}};
    std::vector<sim::LogEntry> requests = harness::DeviceRequests(result);
    ASSERT_EQ(requests.size(), std::size(expected));
    // The 2 are the drive and version queries of the start; with the seven requests that makes
    // nine calls.
    ASSERT_EQ(harness::Calls(result, 0x2F, 0x15).size(), 2 + std::size(expected)) << "one multiplex call per request";
    // The first request goes out with the zero the header starts with. Each later one must still
    // carry the status word that the request before it received, here 0x0100.
    uint16_t previousStatus = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        const sim::LogEntry& r = requests[i];
        SCOPED_TRACE("request " + std::to_string(i));
        EXPECT_EQ(r.in.ax, 0x1510);
        // Drives count from A: = 0, so 4 is E:, the drive that the scenario's cdDrives entry
        // describes.
        EXPECT_EQ(r.in.cx, 4) << "the first drive";
        EXPECT_EQ(r.in.EsBx().Linear(), header) << "the module's own header";
        ASSERT_EQ(r.header.size(), 20u);
        auto byte = [&](size_t at) { return static_cast<uint8_t>(r.header[at]); };
        // Words are stored low byte first: bytes 00 01 at offset 3 give 0x0100. The byte helper
        // casts to unsigned so that values from 80h up are not sign-extended before the shift.
        auto word = [&](size_t at) { return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8); };
        EXPECT_EQ(byte(0), 20);
        EXPECT_EQ(byte(1), 0) << "subunit";
        EXPECT_EQ(byte(2), expected[i].command);
        EXPECT_EQ(word(3), previousStatus) << "the status word is not cleared before a request";
        for (size_t at = 5; at < 14; ++at) EXPECT_EQ(byte(at), 0) << "reserved and media descriptor, byte " << at;
        // The offset is at byte 14 and the segment at byte 16. Different pairs can name the same
        // address, so the linear values are compared and the segment is checked on its own below.
        EXPECT_EQ(pc::FarPtr({word(14), word(16)}).Linear(), block) << "the transfer address";
        EXPECT_EQ(word(16), sim::layout::PrefixSegment);
        EXPECT_EQ(word(18), expected[i].controlBlock.size()) << "count";
        EXPECT_EQ(test::Shown(r.controlBlock), test::Shown(expected[i].controlBlock));
        // Only bit 8, Done, is set: the request finished without an error.
        EXPECT_EQ(r.status, 0x0100);
        previousStatus = r.status;
    }
}

// Bit 15 is Error, bit 9 Busy, bit 8 Done and the low byte the code. 0x830C has all three flags
// and code 12, so it reads "12 EBD". The text depends on the error flag first: 0x7CFF carries code
// 255 but still gives O.K.
TEST(Requests, StatusWordDecoding) {
    struct Case {
        uint16_t word;
        std::string status;
        const char* text;
    } cases[] = {
        {0x0100, "0 --D", "O.K."},
        {0x0000, "0 ---", "O.K."},
        {0x8102, "2 E-D", "Laufwerk nicht bereit"},
        {0x8115, "21 E-D", "Laufwerk nicht bereit"},
        {0x810F, "15 E-D", "Ungültiger Medienwechsel"},
        {0x0300, "0 -BD", "O.K."},
        {0x0200, "0 -B-", "O.K."},
        {0x7C00, "0 ---", "O.K."},  // bits 10 to 14 mean nothing
        {0x7CFF, "255 ---", "O.K."},
        {0x8000, "0 E--", "Schreibgeschützt"},
        {0x0103, "3 --D", "O.K."},  // DOSBox's answer to a close tray request
        {0x830C, "12 EBD", "Genereller Fehler"},
        {0xFFFF, "255 EBD", "Unbekannter Fehlercode"},
        {0x8180, "128 E-D", "CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden"},
    };
    for (const Case& c : cases) {
        Pc pc;
        // The scripted word stands in for the drive's own answer, so flag combinations that a
        // working drive would not give can be decoded as well.
        pc.scenario.cdDrives['E'].answers[sim::CdRequest::DriveStatus] = {sim::CdAnswer::Word(c.word)};
        sim::RunResult result = RunStarted(pc.scenario, [] {
            cdrom::GetDriveStatus();
            harness::Note(StatusNote());
            harness::Note(Text());
        });
        EXPECT_EQ(result.notes, (std::vector<std::string>{c.status, c.text}))
            << sim::HexDigits(c.word, 4) << result.failure;
    }
}

TEST(Requests, EachOutcomeIsTheLastRequestsOnly) {
    Pc pc;
    // Answers are used up in order, one per request of that kind, and the last one goes on
    // applying: Eject has a single entry here, and both ejects below end with 0x8303.
    pc.scenario.cdDrives['E'].answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(2), sim::CdAnswer::Own()};
    pc.scenario.cdDrives['E'].answers[sim::CdRequest::Eject] = {sim::CdAnswer::Word(0x8303)};
    sim::RunResult result = RunStarted(pc.scenario, [] {
        // Seeding with 9 shows that the failed request does overwrite the caller's variables.
        uint8_t low = 9, high = 9;
        uint32_t leadOut = 9;
        cdrom::GetAudioDiskInfo(low, high, leadOut);
        // A failed request's results are the zeros the module sent.
        harness::Note(StatusNote() + " " + std::to_string(low) + " " + std::to_string(high) + " " +
                      sim::HexDigits(leadOut, 8));
        cdrom::GetAudioDiskInfo(low, high, leadOut);
        harness::Note(StatusNote() + " " + std::to_string(low) + " " + std::to_string(high) + " " +
                      sim::HexDigits(leadOut, 8));
        // Eject fails and the reset after it succeeds, so the notes "3 EBD" and "0 --D" show that
        // neither the code nor a flag lingers from one request to the next.
        cdrom::EjectDisk();
        harness::Note(StatusNote());
        cdrom::ResetDrive();
        harness::Note(StatusNote());
        // The extension's own queries leave DeviceStatus alone.
        cdrom::EjectDisk();
        uint16_t count, first;
        cdrom::QueryDrives(count, first);
        cdrom::GetExtensionVersion();
        harness::Note(StatusNote() + " " + std::to_string(count) + " " + std::to_string(first));
    });
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{"2 E-D 0 0 00000000", "0 --D 1 1 003C0000", "3 EBD", "0 --D", "3 EBD 1 4"}))
        << result.failure;
}

TEST(Requests, ARefusedCallRepeatsThePreviousOutcome) {
    // The module does not look at the interrupt's carry flag, and the
    // extension writes nothing into a header it refuses.
    Pc pc;
    // The refusal comes both first and last. The first finds the header's initial zero status and
    // decodes as "0 ---", without Done; the last finds the 12 of the request before it and decodes
    // as the same error again.
    pc.scenario.cdDrives['E'].answers[sim::CdRequest::DriveStatus] = {
        sim::CdAnswer::Refused(), sim::CdAnswer::Error(12), sim::CdAnswer::Refused()};
    sim::RunResult result = RunStarted(pc.scenario, [] {
        cdrom::GetDriveStatus();
        harness::Note(StatusNote());
        cdrom::GetDriveStatus();
        harness::Note(StatusNote());
        cdrom::GetDriveStatus();
        harness::Note(StatusNote());
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"0 ---", "12 E-D", "12 E-D"})) << result.failure;
    std::vector<sim::LogEntry> requests = harness::DeviceRequests(result);
    ASSERT_EQ(requests.size(), 3u);
    // The refusal is visible in the registers, through the carry flag and an error code in AX, yet
    // DeviceStatus is decoded from the header's status word alone.
    EXPECT_TRUE(requests[0].out.Carry());
    EXPECT_EQ(requests[0].out.ax, 0x000F);
    EXPECT_FALSE(requests[1].out.Carry());
}

// Bit 0 reports an open door and bit 11 a missing disc, on top of the drive's other bits 0x214.
// Both together give 0x214 + 0x001 + 0x800 = 0xA15.
TEST(Requests, DoorAndDiscInTheStatusBits) {
    struct Case {
        const char* what;
        bool doorOpen;
        bool emptyDrive;
        uint32_t bits;
        // The status request itself succeeds in all four states, while reading the disc
        // information needs a closed door and a disc and otherwise ends with code 2, "not ready".
        std::string audio;  // DeviceStatus after the audio disk information
    } cases[] = {
        {"door closed, disc in", false, false, 0x214, "0 --D"},
        {"door open, disc in", true, false, 0x215, "2 E-D"},
        {"door closed, no disc", false, true, 0xA14, "2 E-D"},
        {"door open, no disc", true, true, 0xA15, "2 E-D"},
    };
    for (const Case& c : cases) {
        Pc pc;
        if (c.emptyDrive) pc.EmptyCdDrive();
        pc.scenario.cdDrives['E'].doorOpen = c.doorOpen;
        sim::RunResult result = RunStarted(pc.scenario, [] {
            uint32_t bits = cdrom::GetDriveStatus();
            harness::Note(sim::HexDigits(bits, 8) + " " + StatusNote());
            // Left without a start value because only DeviceStatus is noted after the call.
            uint8_t low, high;
            uint32_t leadOut;
            cdrom::GetAudioDiskInfo(low, high, leadOut);
            harness::Note(StatusNote());
        });
        EXPECT_EQ(result.notes, (std::vector<std::string>{sim::HexDigits(c.bits, 8) + " 0 --D", c.audio}))
            << c.what << result.failure;
    }
}

TEST(StatusText, EveryCodeInBothLanguages) {
    struct Texts {
        const char* german;
        const char* english;
    };
    // Indexed directly by the error code, 0 to 15, so the position of an entry is its meaning and
    // an insertion would shift the codes behind it.
    const Texts driver[] = {
        {"Schreibgeschützt", "Write protected"},
        {"Unbekanntes Laufwerk", "unknown drive"},
        {"Laufwerk nicht bereit", "drive not ready"},
        {"Ungültiges Kommando", "invalid command"},
        {"CRC-Fehler", "CRC error"},
        {"Kommandoblocklänge ungültig", "invalid command block length"},
        {"Seek-Fehler", "seek error"},
        {"Unbekanntes Medium", "unknown media"},
        {"Sektor bzw. UPC/EAN nicht gefunden", "sector/UPC/EAN not found"},
        {"Kein Papier mehr (CD-ROM !)", "out of paper (CD-ROM !)"},
        {"Schreibfehler", "write error"},
        {"Lesefehler", "read error"},
        {"Genereller Fehler", "general error"},
        {"Fehler 13", "error 13"},
        {"Kein Medium eingelegt", "no media inside"},
        {"Ungültiger Medienwechsel", "invalid media change"},
    };
    // Gives the texts for a code with the error flag set. Code 21 shares the text of code 2; 129
    // lies between two known codes but has no text of its own and falls through to the unknown
    // one.
    auto expected = [&](int code) -> Texts {
        if (code < 16) return driver[code];
        if (code == 21) return driver[2];
        if (code == 128)
            return {"CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden", "CD-ROM extensions (MSCDEX/NWCDEX) not found"};
        if (code == 130) return {"Kein Audio-Track", "not an audio track"};
        if (code == 131)
            return {"Zu alte Version der CD-ROM Extension (MSCDEX/NWCDEX)",
                    "version of CD-ROM extension (MSCDEX/NWCDEX) is too old"};
        return {"Unbekannter Fehlercode", "unknown error"};
    };
    // Language 1 is German (the start value), 0 English; other values are
    // read as German, the programs' language.
    const uint8_t languages[] = {1, 0, 2, 255};
    // The body captures by reference, which holds because RunStarted returns only after the child
    // has run. The temporary Pc lives until the end of this statement for the same reason.
    sim::RunResult result = RunStarted(Pc().scenario, [&] {
        harness::Note(std::to_string(cdrom::Language));
        for (uint8_t language : languages) {
            cdrom::Language = language;
            for (int code = 0; code < 256; ++code) {
                // Busy and Done vary with the code, set for multiples of 2 and of 3, so that a
                // text which depended on them would differ from the expected one for some codes.
                cdrom::DeviceStatus = cdrom::Status{static_cast<uint8_t>(code), true, code % 2 == 0, code % 3 == 0};
                rt::ShortString text = cdrom::StatusText();
                harness::Note(std::string(text.Data(), text.Length()));
                // Only the error flag changes between the two notes, which pins O.K. to that flag
                // for all 256 codes.
                cdrom::DeviceStatus.Error = false;
                text = cdrom::StatusText();
                harness::Note(std::string(text.Data(), text.Length()));
            }
        }
    });
    // One note for the start language and two per code and language: 1 + 4 * 256 * 2 = 2049. The
    // check keeps the running index below inside the vector.
    ASSERT_EQ(result.notes.size(), 1 + std::size(languages) * 256 * 2) << result.failure;
    EXPECT_EQ(result.notes[0], "1");
    // Walks through the notes in the order the child wrote them, so both loops must nest as they
    // do there: language outside, code inside, the error text before O.K.
    size_t at = 1;
    for (uint8_t language : languages)
        for (int code = 0; code < 256; ++code) {
            Texts texts = expected(code);
            EXPECT_EQ(result.notes[at++], harness::Utf8ToCp437(language == 0 ? texts.english : texts.german))
                << "code " << code << ", language " << int(language);
            EXPECT_EQ(result.notes[at++], "O.K.") << "code " << code << " without the error flag";
        }
}

// Starts as the programs do, sends every request once and notes each
// outcome; ends through DOS.
void EveryRequestProgram() {
    // Does its own start instead of going through RunStarted, because the sweep takes the program
    // as a plain function and runs it itself, once for each failed call.
    static constexpr rt::ModuleStart modules[] = {tools::StartTools, cdrom::DetectExtension};
    rt::RunProgram(modules, 2, [] {
        uint8_t low, high;
        uint32_t leadOut;
        // The position of a request here is its number in the sweep: status 1, audio 2, eject 3,
        // close 4, reset 5. Adding one means changing the fives in the sweep's checks too.
        cdrom::GetDriveStatus();
        harness::Note(StatusNote() + " " + Text());
        cdrom::GetAudioDiskInfo(low, high, leadOut);
        harness::Note(StatusNote() + " " + Text());
        cdrom::EjectDisk();
        harness::Note(StatusNote() + " " + Text());
        cdrom::CloseTray();
        harness::Note(StatusNote() + " " + Text());
        cdrom::ResetDrive();
        harness::Note(StatusNote() + " " + Text());
    });
}

// The program goes on after a failure, so all five notes are expected in each run, and only the
// failed requests may differ from a normal one.
TEST(CdromFaultSweep, EachFailedRequestShowsTheExtensionsErrorAndNothingElse) {
    struct Case {
        uint16_t error;
        std::string note;
    } cases[] = {
        {2, "2 E-D Laufwerk nicht bereit"}, {12, "12 E-D Genereller Fehler"}, {0x1F, "31 E-D Unbekannter Fehlercode"}};
    for (const Case& c : cases)
        for (bool persistent : {false, true}) {
            test::FaultSweep sweep;
            sweep.label = "error " + std::to_string(c.error);
            sweep.program = EveryRequestProgram;
            sweep.source = sim::FaultSource::CdromExtension;
            sweep.persistent = persistent;
            sweep.error = c.error;
            sweep.check = [&](const sim::RunResult& result, unsigned n) {
                ASSERT_EQ(result.notes.size(), 5u) << sweep.label << ", call " << n;
                for (unsigned request = 1; request <= 5; ++request) {
                    // With n = 3, a transient fault hits request 3 alone and the two after it
                    // succeed again; a persistent one hits 3, 4 and 5.
                    bool failed = persistent ? request >= n : request == n;
                    EXPECT_EQ(result.notes[request - 1], failed ? c.note : "0 --D O.K.")
                        << sweep.label << (persistent ? ", persistent" : ", transient") << " from call " << n
                        << ", request " << request;
                }
                for (const sim::LogEntry& r : harness::DeviceRequests(result))
                    if (r.detail == "fault injected") {
                        // An injected error comes back as Error and Done plus the low byte of the
                        // code: 0x1F gives 0x811F, which the module shows as "31 E-D".
                        EXPECT_EQ(r.status, 0x8100 | (c.error & 0xFF));
                    }
            };
            // Five equals the number of device requests, so the start's two queries are not
            // counted as calls to fail, and n = 1 is the first request rather than the drive
            // query.
            EXPECT_EQ(test::RunFaultSweep(sweep), 5u) << "every request was failed once: " << sweep.label;
        }
}

}  // namespace
