// The run time: text files, standard output, the pending I/O result, memory
// blocks, module start-up and the one halt path.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness/run.h"
#include "rt/cp437.h"
#include "rt/program.h"
#include "rt/text_file.h"
#include "sim/machine.h"
#include "support/fault_sweep.h"
#include "support/scenario_builder.h"

namespace {

using rt::operator""_cp437;
using rt::ShortString;

struct LineCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
};

// Defined ahead of LineCases, whose initializer uses it: within one source file such objects are
// initialized in the order of their definitions.
const std::string Long300 = std::string(300, 'x');

const LineCase LineCases[] = {
    {"CR LF", "A\r\nB\r\n", {"A", "B"}},
    {"CR alone", "A\rB\r", {"A", "B"}},
    {"lone LF", "A\nB\n", {"A", "B"}},
    {"CR, CR LF and LF mixed", "A\rB\r\nC\nD", {"A", "B", "C", "D"}},
    {"LF CR is two line ends", "A\n\rB", {"A", "", "B"}},
    {"no line end at the end", "A\r\nB", {"A", "B"}},
    {"Ctrl-Z ends the file",
     "A\r\n\x1A"
     "B\r\n",
     {"A"}},
    {"text in front of Ctrl-Z is a line", "A\x1A", {"A"}},
    {"empty file", "", {}},
    {"empty lines", "\r\n\r\n", {"", ""}},
    {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
    {"LF after CR only once", "A\r\n\nB", {"A", "", "B"}},
    {"long line cut, rest skipped", Long300 + "\r\nY", {std::string(255, 'x'), "Y"}},
    {"line of exactly 255", std::string(255, 'y') + "\r\nZ", {std::string(255, 'y'), "Z"}},
    {"LF-only file", "L1\nL2\nL3\n", {"L1", "L2", "L3"}},
    {"long line cut at an LF, rest skipped", Long300 + "\nY", {std::string(255, 'x'), "Y"}},
    {"code page 437 bytes",
     "größe\r\n"_cp437,
     {"größe"_cp437}},
};

// Reads the file C:\LIST.TXT line by line through a buffer of `bufferSize`
// bytes (0: the record's own 128 bytes) in a DOS memory block.
sim::RunResult ReadLines(const std::string& bytes, uint16_t bufferSize) {
    test::Pc pc;
    pc.disk.Write("LIST.TXT", bytes);
    return test::RunInProgram(pc.scenario, [bufferSize] {
        static rt::TextFile list;
        rt::Assign(list, "C:\\LIST.TXT");
        if (bufferSize != 0) {
            // Rounds up to whole paragraphs of 16 bytes: 1 to 3 bytes take one paragraph, 63000
            // bytes take 3938, which is 63008 bytes.
            uint16_t segment = rt::AllocateParagraphs(static_cast<uint16_t>((bufferSize + 15) / 16));
            rt::SetTextBuffer(list, pc::FarPtr{0, segment}, bufferSize);
        }
        rt::Reset(list);
        // The guard turns an AtEnd that does not become true into a failed comparison instead of
        // an endless loop. It lies above the longest input, the 3100 lines of the 62000-byte list.
        for (int guard = 0; guard < 5000 && !rt::AtEnd(list); ++guard) {
            ShortString line;
            rt::ReadLine(list, line);
            harness::Note(std::string(line.Data(), line.Length()));
        }
        harness::Note("result " + std::to_string(rt::IoResult()));
    });
}

TEST(TextFileInput, LineEndsCtrlZAndLongLinesWithEveryBufferSize) {
    // The small buffers put a buffer edge between CR and LF, before a Ctrl-Z and inside the
    // skipped part of a long line; the lines must be the same as with the whole file in one
    // buffer.
    for (uint16_t bufferSize : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(3), uint16_t(63000)}) {
        for (const LineCase& c : LineCases) {
            sim::RunResult result = ReadLines(c.bytes, bufferSize);
            std::vector<std::string> expected = c.lines;
            expected.push_back("result 0");
            EXPECT_EQ(result.notes, expected) << c.what << " with a buffer of " << bufferSize << ": " << result.failure;
        }
    }
}

TEST(TextFileInput, A63000ByteBufferReadsTheWholeListAtOnce) {
    // A read that comes short has found the end: no second read follows.
    // Only a list that fills the buffer exactly needs the read that finds
    // nothing more.
    struct Case {
        size_t bytes;
        std::vector<uint16_t> counts;  // what each read of the list gives
    } cases[] = {
        {0, {0}},
        {20, {20}},
        {62000, {62000}},
        {62999, {62999}},
        {63000, {63000, 0}},
        {63001, {63000, 1}},
    };
    for (const Case& c : cases) {
        std::string list;
        while (list.size() < c.bytes) list += "KEY=\\SOME\\FILE.EXT\r\n";
        list.resize(c.bytes);
        sim::RunResult result = ReadLines(list, 63000);
        std::vector<uint16_t> counts;
        for (const sim::LogEntry& read : harness::Calls(result, 0x21, 0x3F))
            if (read.in.bx >= 5) {
                EXPECT_EQ(read.in.cx, 63000) << c.bytes << " bytes";
                counts.push_back(read.out.ax);
            }
        EXPECT_EQ(counts, c.counts) << c.bytes << " bytes";
        // Every line of 20 bytes, and the start of one that the end cuts.
        ASSERT_EQ(result.notes.size(), (c.bytes + 19) / 20 + 1) << c.bytes << " bytes: " << result.failure;
        if (c.bytes % 20 == 1) {
            EXPECT_EQ(result.notes[result.notes.size() - 2], "K");
        }
        EXPECT_EQ(result.notes.back(), "result 0") << c.bytes << " bytes";
    }
}

TEST(TextFileInput, AMissingFileLeavesItsErrorPendingAndReadsAsEnded) {
    test::Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static rt::TextFile list;
        rt::Assign(list, "C:\\MISSING.TXT");
        rt::Reset(list);
        // Given a value beforehand, so that the note "[]" proves that ReadLine empties the line
        // even when nothing can be read.
        ShortString line = "old";
        harness::Note(rt::AtEnd(list) ? "ended" : "more");
        rt::ReadLine(list, line);
        harness::Note("[" + std::string(line.Data(), line.Length()) + "]");
        // IoResult returns the pending error and clears it: first 2 (file not found) from Reset,
        // then 0. The ReadLine before it ran with that error pending and did not replace it with
        // its own.
        uint16_t first = rt::IoResult();
        uint16_t then = rt::IoResult();
        harness::Note("first error " + std::to_string(first) + ", then " + std::to_string(then));
        rt::ReadLine(list, line);
        // With the error cleared, reading is tried again and reports 103, file not open.
        harness::Note("not open " + std::to_string(rt::IoResult()));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"ended", "[]", "first error 2, then 0", "not open 103"}));
}

// The number of the failable DOS call (in the order of the fault plan) that
// is the `nth` read of a file handle in a run without faults.
unsigned FailableCallOfRead(const sim::RunResult& clean, unsigned nth) {
    // Positions are counted from 0 here, hence nth - 1; the handle check leaves out reads from the
    // standard handles.
    return test::FailableDosCall(
        clean, [](const sim::LogEntry& call) { return call.in.ah() == 0x3F && call.in.bx >= 5; }, nth - 1);
}

// A read that fails ends the file: a later read is not tried, so the line
// that the failure cut stays cut and no line from further on follows. The
// error stays pending.
TEST(TextFileInput, AFailedReadEndsTheFile) {
    // A buffer of 4 bytes reads "AAAA", "\r\nBB", "BB\r\n", "CCCC", "\r\n".
    const std::string bytes = "AAAA\r\nBBBB\r\nCCCC\r\n";
    // If read 2 fails, "AAAA" is already in hand and stays a line. If read 3 fails, the line holds
    // just the "BB" of the second buffer. If read 4 fails, the line end of "BBBB" has been used
    // up, so no empty line follows.
    struct Case {
        unsigned failingRead;
        std::vector<std::string> lines;
    } cases[] = {
        {1, {}}, {2, {"AAAA"}}, {3, {"AAAA", "BB"}}, {4, {"AAAA", "BBBB"}}, {5, {"AAAA", "BBBB", "CCCC"}},
    };
    // The faultless run supplies the call numbers for the faulty ones, so both must make the same
    // DOS calls up to the failing read: the same buffer of 4 bytes, and one paragraph from (4 +
    // 15) / 16. A change to the calls in ReadLines has to be made in the body below as well.
    sim::RunResult clean = ReadLines(bytes, 4);
    ASSERT_EQ(clean.notes, (std::vector<std::string>{"AAAA", "BBBB", "CCCC", "result 0"}));
    for (const Case& c : cases) {
        // With a fault that strikes once, a later read would succeed and bring in text from
        // further on; that is how a retry would be noticed.
        for (bool persistent : {false, true}) {
            test::Pc pc;
            pc.disk.Write("LIST.TXT", bytes);
            pc.scenario.faults = sim::FaultPlan{sim::FaultSource::Dos, FailableCallOfRead(clean, c.failingRead),
                                                persistent, 0x1E};  // read fault
            ASSERT_NE(pc.scenario.faults.nth, 0u);
            sim::RunResult result = test::RunInProgram(pc.scenario, [] {
                static rt::TextFile list;
                rt::Assign(list, "C:\\LIST.TXT");
                uint16_t segment = rt::AllocateParagraphs(1);
                rt::SetTextBuffer(list, pc::FarPtr{0, segment}, 4);
                rt::Reset(list);
                for (int guard = 0; guard < 20 && !rt::AtEnd(list); ++guard) {
                    ShortString line;
                    rt::ReadLine(list, line);
                    harness::Note(std::string(line.Data(), line.Length()));
                }
                harness::Note("result " + std::to_string(rt::IoResult()));
                // IoResult has just cleared the error, so the end must be remembered in the file's
                // state and not be derived from the pending error.
                harness::Note(rt::AtEnd(list) ? "still ended" : "more");
            });
            std::vector<std::string> expected = c.lines;
            // 30 is the 0x1E of the fault plan, passed on unchanged.
            expected.push_back("result 30");
            expected.push_back("still ended");
            EXPECT_TRUE(result.faultFired);
            EXPECT_EQ(result.notes, expected) << "read " << c.failingRead << (persistent ? ", persistent" : "");
            size_t reads = 0;
            for (const sim::LogEntry& read : harness::Calls(result, 0x21, 0x3F))
                if (read.in.bx >= 5) ++reads;
            EXPECT_EQ(reads, c.failingRead) << "no read after the failed one";
        }
    }
}

// A DOS path as the disk's folders are written.
std::string HostPath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// The record holds names of up to 79 characters. A longer name is refused,
// never cut: the cut name could open another file.
TEST(TextFileAssign, ANameLongerThanTheRecordHoldsIsRefused) {
    // Folders of DOS names (8 characters each), 70 and 71 characters long.
    const std::string eight = "DDDDDDDD\\";
    // Seven times 9 characters and 7 more make 70, so C:\, the folder and \F.TXT come to 79, the
    // longest name that fits.
    const std::string folder = eight + eight + eight + eight + eight + eight + eight + "DDDDDDD";
    const std::string longer = folder + "D";  // C:\ + 71 + \F.TXT: 80, cut to ...\F.TX
    struct Case {
        std::string name;
        std::string notes;
    } cases[] = {
        {"C:\\" + folder + "\\F.TXT", "open 0, [fits]"},
        {"C:\\" + longer + "\\F.TXT", "open 3, []"},
        {"C:\\" + longer + "\\F.TXTX", "open 3, []"},
        {"C:\\" + std::string(240, 'L') + "\\F.TXT", "open 3, []"},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.disk.Write(HostPath(folder) + "/F.TXT", "fits\r\n");
        pc.disk.Write(HostPath(longer) + "/F.TXT", "whole name\r\n");
        // Both the whole name and the cut one exist on the disk, so opening either would show up
        // as text in the note. F.TXT and F.TXTX in this folder would both be cut to F.TX at 79
        // characters.
        pc.disk.Write(HostPath(longer) + "/F.TX", "cut name\r\n");
        static std::string name;
        name = c.name;
        sim::RunResult result = test::RunInProgram(pc.scenario, [] {
            static rt::TextFile file;
            rt::Assign(file, name.c_str());
            rt::Reset(file);
            std::string notes = "open " + std::to_string(rt::IoResult()) + ", [";
            ShortString line;
            if (!rt::AtEnd(file)) rt::ReadLine(file, line);
            harness::Note(notes + std::string(line.Data(), line.Length()) + "]");
            // Writing under the refused name creates nothing either.
            rt::Rewrite(file);
            rt::Write(file) << "x";
            if (rt::IsOpen(file)) rt::Close(file);
        });
        ASSERT_EQ(result.notes.size(), 1u) << result.failure;
        EXPECT_EQ(result.notes[0], c.notes) << c.name.size() << " characters";
        EXPECT_EQ(pc.disk.Read(HostPath(longer) + "/F.TX"), "cut name\r\n");
    }
}

TEST(TextFileOutput, DiskFilesAreWrittenWhenTheBufferIsFullOrTheFileIsClosed) {
    test::Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static rt::TextFile file;
        rt::Assign(file, "C:\\OUT.TXT");
        rt::Rewrite(file);
        for (int i = 0; i < 30; ++i) rt::Write(file) << "Zeile " << int32_t(i) << rt::LineEnd;
        // Covers zero, a negative number and both ends of the 32-bit range. The smallest value is
        // written as a difference because 2147483648 does not fit in a 32-bit int.
        rt::Write(file) << int32_t(0) << ' ' << int32_t(-1) << ' ' << int32_t(2147483647) << ' '
                        << int32_t(-2147483647 - 1) << rt::LineEnd;
        rt::Close(file);
        harness::Note("result " + std::to_string(rt::IoResult()));
    });
    std::string expected;
    for (int i = 0; i < 30; ++i) expected += "Zeile " + std::to_string(i) + "\r\n";
    expected += "0 -1 2147483647 -2147483648\r\n";
    EXPECT_EQ(pc.disk.Read("OUT.TXT"), expected);
    EXPECT_EQ(result.notes, std::vector<std::string>{"result 0"});
    size_t writes = 0;
    for (const sim::LogEntry& write : harness::Calls(result, 0x21, 0x40))
        if (write.in.bx >= 5) ++writes;
    // Division rounded up: 319 bytes give (319 + 127) / 128 = 3 writes, of 128, 128 and 63 bytes.
    EXPECT_EQ(writes, (expected.size() + 127) / 128) << "one write per full buffer and one at the close";
}

TEST(TextFileOutput, RewriteNewCreatesOnlyWhatIsNotThere) {
    test::Pc pc;
    pc.disk.Write("OLD.TXT", "keep me");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        for (const char* name : {"C:\\OLD.TXT", "C:\\NEW.TXT"}) {
            static rt::TextFile file;
            rt::Assign(file, name);
            // For OLD.TXT this fails with 80, file exists. The Write that follows does not replace
            // that error, and IoResult at the end of the turn clears it before the next name.
            rt::RewriteNew(file);
            rt::Write(file) << "new";
            if (rt::IsOpen(file)) rt::Close(file);
            harness::Note(std::to_string(rt::IoResult()));
        }
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"80", "0"}));
    EXPECT_EQ(pc.disk.Read("OLD.TXT"), "keep me");
    EXPECT_EQ(pc.disk.Read("NEW.TXT"), "new");
}

// A full disk takes what fits and DOS reports fewer bytes without an
// error: the close keeps that as a write error, and Erase takes away what
// was written; erasing what is not there keeps DOS's error.
TEST(TextFileOutput, AShortWriteIsAnErrorAndEraseRemovesTheFile) {
    test::Pc pc;
    pc.scenario.freeBytes['C'] = 100;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static rt::TextFile file;
        rt::Assign(file, "C:\\CUT.TXT");
        rt::Rewrite(file);
        for (int i = 0; i < 30; ++i) rt::Write(file) << "1234567";  // 210 bytes, written at the close
        rt::Close(file);
        harness::Note(std::to_string(rt::IoResult()));
        rt::Erase(file);
        harness::Note(std::to_string(rt::IoResult()));
        rt::Erase(file);
        harness::Note(std::to_string(rt::IoResult()));
    });
    // 101 is the run time's disk write error, 0 the successful Erase, 2 DOS's file not found for
    // the second Erase.
    EXPECT_EQ(result.notes, (std::vector<std::string>{"101", "0", "2"}));
    EXPECT_FALSE(pc.disk.Exists("CUT.TXT"));
}

TEST(TextFileOutput, ACdIsReadOnly) {
    test::Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static rt::TextFile file;
        rt::Assign(file, "E:\\OUT.TXT");
        rt::Rewrite(file);
        rt::Write(file) << "x";
        harness::Note(std::to_string(rt::IoResult()) + (rt::IsOpen(file) ? " open" : " closed"));
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"5 closed"});
    EXPECT_FALSE(pc.disc.Exists("OUT.TXT"));
}

TEST(StandardOutput, EachWriteStatementReachesDosHandleOneWhenItEnds) {
    test::Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        rt::Write(rt::Output) << "eins " << int32_t(42) << rt::LineEnd;
        rt::Write(rt::Output);  // an empty write statement writes nothing
        rt::Write(rt::Output) << std::string(130, '-').c_str();
    });
    EXPECT_EQ(result.standardOutput, "eins 42\r\n" + std::string(130, '-'));
    std::vector<size_t> sizes;
    for (const sim::LogEntry& write : harness::Calls(result, 0x21, 0x40)) {
        EXPECT_EQ(write.in.bx, 1);
        sizes.push_back(write.in.cx);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{9, 128, 2})) << "the long text goes out when the buffer fills";
}

std::vector<std::string> ChainOrder;

TEST(Halt, RunsTheExitChainNewestFirstAndReturnsTheCode) {
    test::Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        // Static, so that the exit routines can reach them: those are lambdas without captures.
        static rt::ExitRoutine savedByFirst, savedBySecond;
        savedByFirst = rt::ExitProcedure;
        // A routine saves the previous ExitProcedure when it is installed and puts it back when it
        // runs, which hands Halt the next one to call. "second" was installed last and therefore
        // runs first.
        rt::ExitProcedure = [] {
            rt::ExitProcedure = savedByFirst;
            harness::Note("first");
        };
        savedBySecond = rt::ExitProcedure;
        rt::ExitProcedure = [] {
            rt::ExitProcedure = savedBySecond;
            harness::Note("second");
            rt::Write(rt::Output) << "still shown";
        };
        rt::Halt(7);
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_EQ(result.standardOutput, "still shown");
}

TEST(Halt, CtrlCEndsWith255ThroughTheSameExitPath) {
    test::Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static rt::ExitRoutine saved;
        saved = rt::ExitProcedure;
        rt::ExitProcedure = [] {
            rt::ExitProcedure = saved;
            harness::Note("exit chain");
        };
        // DOS noticed Ctrl-C during a call and raises INT 23h.
        pc::Registers regs{};
        // The handler ends the program with 255 instead of returning, so the note behind this call
        // must not appear.
        sim::Current().InvokeVector(0x23, regs);
        harness::Note("not reached");
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"exit chain"});
    EXPECT_EQ(result.exitCode, 255);
    // Function 25h sets an interrupt vector, with its number in AL. The last of these calls is
    // expected to be for 24h, so the order in which the vectors are put back matters here.
    std::vector<sim::LogEntry> sets = harness::Calls(result, 0x21, 0x25);
    ASSERT_GE(sets.size(), 3u);
    EXPECT_EQ(sets.back().in.al(), 0x24);
    EXPECT_EQ(sets.back().in.DsDx(), sim::Machine::DefaultVector(0x24)) << "vectors put back";
}

TEST(RunProgram, StartsModulesInOrderAfterTheRunTimeAndBeforeTheBody) {
    test::Pc pc;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        static constexpr rt::ModuleStart modules[] = {
            [] { harness::Note("tools " + std::to_string(rt::IsOpen(rt::Output))); },
            [] { harness::Note("console"); },
            [] { harness::Note("cdrom"); },
        };
        rt::RunProgram(modules, 3, [] { harness::Note("body"); });
    });
    // "tools 1" means that Output was already open when the first module started.
    EXPECT_EQ(result.notes, (std::vector<std::string>{"tools 1", "console", "cdrom", "body"}));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    // The program keeps 64 KiB and gives the rest back for memory blocks.
    std::vector<sim::LogEntry> resizes = harness::Calls(result, 0x21, 0x4A);
    ASSERT_EQ(resizes.size(), 1u);
    // 0x1000 paragraphs of 16 bytes are the 64 KiB; ES names the memory block to be resized.
    EXPECT_EQ(resizes[0].in.bx, 0x1000);
    EXPECT_EQ(resizes[0].in.es, sim::layout::PrefixSegment);
}

// The run time opens standard input and output on DOS's handles, unless the
// program leaves them to a module (the console binds them to its device):
// then they stay unopened until one does, and nothing reaches DOS's handle.
TEST(RunProgram, OpensTheStandardStreamsUnlessAModuleBindsThem) {
    struct Case {
        rt::StandardStreams streams;
        std::vector<std::string> notes;
        size_t writes;  // of "x" on handle 1
    } cases[] = {
        {rt::StandardStreams::OnDosHandles, {"input 1, output 1", "result 0"}, 1},
        {rt::StandardStreams::BoundByModule, {"input 0, output 0", "result 103"}, 0},
    };
    for (const Case& c : cases) {
        static rt::StandardStreams streams;
        streams = c.streams;
        test::Pc pc;
        sim::RunResult result = harness::Run(pc.scenario, [] {
            static constexpr rt::ModuleStart modules[] = {[] {
                harness::Note("input " + std::to_string(rt::IsOpen(rt::Input)) + ", output " +
                              std::to_string(rt::IsOpen(rt::Output)));
            }};
            rt::RunProgram(
                modules, 1,
                [] {
                    rt::Write(rt::Output) << "x";
                    harness::Note("result " + std::to_string(rt::IoResult()));
                },
                streams);
        });
        EXPECT_EQ(result.notes, c.notes) << result.failure;
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 0);
        size_t writes = 0;
        for (const sim::LogEntry& write : harness::Calls(result, 0x21, 0x40))
            if (write.in.bx == 1 && write.in.cx == 1) ++writes;
        EXPECT_EQ(writes, c.writes);
    }
}

TEST(AllocateParagraphs, GivesBlocksAboveTheProgramUntilMemoryRunsOut) {
    test::Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        uint16_t list = rt::AllocateParagraphs(63000 / 16 + 1);
        harness::Note(std::to_string(list >= sim::layout::PrefixSegment + 0x1000));
        // 0xF000 paragraphs are 960 KiB, more than conventional memory can hold. The failure shows
        // as segment 0.
        harness::Note(std::to_string(rt::AllocateParagraphs(0xF000)));
        // Offset 62999 is the last byte of the 63000; 0x5A reads back as 90.
        pc::WriteByte(pc::FarPtr{62999, list}, 0x5A);
        harness::Note(std::to_string(pc::ReadByte(pc::FarPtr{62999, list})));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"1", "0", "90"}));
}

}  // namespace

namespace {

TEST(Halt, ACtrlCDuringTheExitChainStillPutsTheVectorsBack) {
    test::Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        // This routine does not put an earlier one back. The Ctrl-C inside it starts a second
        // halt, which must not call the same routine again, or the program would not end.
        rt::ExitProcedure = [] {
            // DOS noticed Ctrl-C while the exit chain wrote something.
            pc::Registers regs{};
            sim::Current().InvokeVector(0x23, regs);
            harness::Note("not reached");
        };
        rt::Halt(0);
    });
    EXPECT_TRUE(result.notes.empty());
    // The code of the second halt wins over the 0 passed first.
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.vectorsAtEnd, result.vectorsAtStart);
}

}  // namespace
