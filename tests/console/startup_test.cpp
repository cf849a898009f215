// The console's start-up and termination in both revisions: the order of
// the steps, the screen geometry on each adapter, the attributes, the
// keyboard services, the calibration, and what the end of the program puts
// back.
#include <gtest/gtest.h>

#include <set>

#include "console/console.h"
#include "harness/run.h"
#include "pc/machine.h"
#include "rt/program.h"
#include "sim/machine.h"
#include "support/console_program.h"
#include "support/scenario_builder.h"

namespace {

using console::Console;
using test::Hex4;

const console::Revision& RevisionOf(int number) { return number == 308 ? console::Revision308 : console::Revision300; }

// The start-up's calls: from the first call after the run time's memory
// resize to the body's start, as "INT:AX" (the alternate-function call
// with its BX).
std::vector<std::string> StartupCalls(const sim::RunResult& result) {
    size_t body = test::LoggedPosition(result);
    size_t from = 0;
    for (size_t i = 0; i < body; ++i)
        if (result.log[i].kind == sim::LogEntry::Kind::Interrupt && result.log[i].number == 0x21 &&
            result.log[i].in.ah() == 0x4A)
            from = i + 1;
    std::vector<std::string> calls;
    for (size_t i = from; i < body; ++i) {
        const sim::LogEntry& entry = result.log[i];
        if (entry.kind != sim::LogEntry::Kind::Interrupt) continue;
        std::string call = Hex4(entry.number).substr(2) + ":" + Hex4(entry.in.ax);
        if (entry.number == 0x10 && entry.in.ah() == 0x12) call += "/" + Hex4(entry.in.bx);
        calls.push_back(call);
    }
    return calls;
}

struct StartupCase {
    const char* what;
    int revision;
    std::function<void(sim::Scenario&)> machine;
    std::vector<std::string> calls;
};

TEST(ConsoleStartup, EachRevisionTakesItsStepsInItsOrder) {
    const StartupCase cases[] = {
        {"3.08 on an AT with a VGA",
         308,
         [](sim::Scenario&) {},
         {"16:1200", "21:3505", "10:1200/0020", "10:0F00", "10:1130", "10:0800", "21:251B", "10:0300"}},
        // No enhanced keyboard test on another model.
        {"3.08 on a PC/XT",
         308,
         [](sim::Scenario& s) { s.modelByte = 0xFE; },
         {"21:3505", "10:1200/0020", "10:0F00", "10:1130", "10:0800", "21:251B", "10:0300"}},
        // Another page than 0 at start: page 0 is made the one shown.
        {"3.08 with page 1 shown",
         308,
         [](sim::Scenario& s) { s.video.activePage = 1; },
         {"16:1200", "21:3505", "10:1200/0020", "10:0F00", "10:0500", "10:1130", "10:0800", "21:251B", "10:0300"}},
        {"3.00 on an AT with a VGA",
         300,
         [](sim::Scenario&) {},
         {"10:0F00", "10:0F00", "10:1130", "10:0800", "21:251B", "10:0F00", "10:0300", "16:1200"}},
        {"3.00 on a PC/XT",
         300,
         [](sim::Scenario& s) { s.modelByte = 0xFE; },
         {"10:0F00", "10:0F00", "10:1130", "10:0800", "21:251B", "10:0F00", "10:0300", "16:1200"}},
        // A graphics mode at start: 3.00 sets text mode 3 first.
        {"3.00 in mode 13h",
         300,
         [](sim::Scenario& s) { s.video.mode = 0x13; },
         {"10:0F00", "10:0003", "10:0F00", "10:1130", "10:0800", "21:251B", "10:0F00", "10:0300", "16:1200"}},
        // 3.08 keeps it: the BIOS reads the cell under the cursor by its glyph.
        {"3.08 in mode 13h",
         308,
         [](sim::Scenario& s) { s.video.mode = 0x13; },
         {"16:1200", "21:3505", "10:1200/0020", "10:0F00", "10:1130", "10:0800", "21:251B", "10:0300"}},
        {"3.00 in mode 7 on a VGA",
         300,
         [](sim::Scenario& s) { s.video.mode = 7; },
         {"10:0F00", "10:0F00", "10:1130", "10:0800", "21:251B", "10:0F00", "10:0300", "16:1200"}},
    };
    for (const StartupCase& c : cases) {
        test::Pc pc;
        c.machine(pc.scenario);
        sim::RunResult result = test::RunWithConsole(pc.scenario, RevisionOf(c.revision), test::NoteLogPosition);
        ASSERT_EQ(result.failure, "") << c.what;
        EXPECT_EQ(StartupCalls(result), c.calls) << c.what;
        // The standard streams are the console's: nothing of the start-up
        // went through DOS's handles.
        EXPECT_TRUE(harness::Calls(result, 0x21, 0x40).empty()) << c.what;
    }
}

TEST(ConsoleStartup, SwitchesAGraphicsModeToTextInRevision300Only) {
    struct Case {
        int revision;
        sim::Adapter adapter;
        uint8_t mode;
        uint8_t modeAfter;
    } cases[] = {
        {300, sim::Adapter::Vga, 0x13, 3}, {300, sim::Adapter::Cga, 0x04, 3}, {300, sim::Adapter::Ega, 0x10, 3},
        {300, sim::Adapter::Vga, 0x07, 7}, {300, sim::Adapter::Cga, 0x01, 1}, {300, sim::Adapter::Mda, 0x07, 7},
        {308, sim::Adapter::Vga, 0x07, 7}, {308, sim::Adapter::Cga, 0x02, 2},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.scenario.video.adapter = c.adapter;
        pc.scenario.video.mode = c.mode;
        sim::RunResult result = test::RunWithConsole(pc.scenario, RevisionOf(c.revision), [] {});
        EXPECT_EQ(result.videoMode, c.modeAfter) << c.revision << " from mode " << int(c.mode);
        EXPECT_EQ(harness::Calls(result, 0x10, 0x00).size(), c.mode == c.modeAfter ? 0u : 1u);
    }
}

// The console's view of the screen after start-up.
void NoteGeometry() {
    harness::Note(std::to_string(Console.ScreenLastColumn) + "x" + std::to_string(Console.ScreenLastRow) + " window " +
              std::to_string(Console.WindowLeft) + "," + std::to_string(Console.WindowTop) + "-" +
              std::to_string(Console.WindowRight) + "," + std::to_string(Console.WindowBottom) +
              (Console.RetraceWait ? " retrace wait" : "") + (Console.WriteToVideoMemory ? " video memory" : " BIOS"));
}

TEST(ConsoleStartup, MeasuresTheScreenOfEachAdapter) {
    struct Case {
        sim::Adapter adapter;
        uint8_t mode;
        uint8_t rows;
        const char* geometry;
    } cases[] = {
        {sim::Adapter::Mda, 7, 25, "79x24 window 0,0-79,24 video memory"},
        {sim::Adapter::Cga, 3, 25, "79x24 window 0,0-79,24 retrace wait video memory"},
        {sim::Adapter::Cga, 2, 25, "79x24 window 0,0-79,24 retrace wait video memory"},
        {sim::Adapter::Cga, 1, 25, "39x24 window 0,0-39,24 retrace wait video memory"},
        {sim::Adapter::Cga, 0, 25, "39x24 window 0,0-39,24 retrace wait video memory"},
        {sim::Adapter::Ega, 3, 25, "79x24 window 0,0-79,24 video memory"},
        {sim::Adapter::Ega, 3, 43, "79x42 window 0,0-79,42 video memory"},
        {sim::Adapter::Ega, 7, 25, "79x24 window 0,0-79,24 video memory"},
        {sim::Adapter::Vga, 3, 25, "79x24 window 0,0-79,24 video memory"},
        {sim::Adapter::Vga, 3, 50, "79x49 window 0,0-79,49 video memory"},
        {sim::Adapter::Vga, 1, 25, "39x24 window 0,0-39,24 video memory"},
    };
    for (int revision : {308, 300})
        for (const Case& c : cases) {
            test::Pc pc;
            pc.scenario.video.adapter = c.adapter;
            pc.scenario.video.mode = c.mode;
            pc.scenario.video.rows = c.rows;
            sim::RunResult result = test::RunWithConsole(pc.scenario, RevisionOf(revision), NoteGeometry);
            EXPECT_EQ(result.notes, std::vector<std::string>{c.geometry})
                << revision << " " << int(c.adapter) << " mode " << int(c.mode) << " " << int(c.rows) << " rows "
                << result.failure;
        }
}

TEST(ConsoleStartup, TakesTheAttributeUnderTheCursorWithoutItsBlinkBit) {
    struct Case {
        uint8_t found;
        uint8_t normal;
    } cases[] = {{0x8F, 0x0F}, {0x07, 0x07}, {0x1E, 0x1E}, {0xF0, 0x70}};
    for (int revision : {308, 300})
        for (const Case& c : cases) {
            test::Pc pc;
            pc.scenario.video.attribute = c.found;
            pc.scenario.video.cursorColumn = 10;
            pc.scenario.video.cursorRow = 3;
            sim::RunResult result = test::RunWithConsole(pc.scenario, RevisionOf(revision), [] {
                harness::Note(Hex4(Console.NormalAttribute) + " " + Hex4(Console.TextAttribute));
            });
            EXPECT_EQ(result.notes, std::vector<std::string>{Hex4(c.normal) + " " + Hex4(c.normal)})
                << revision << " " << Hex4(c.found);
            // It was read at the cursor of page 0.
            std::vector<sim::LogEntry> reads = harness::Calls(result, 0x10, 0x08);
            ASSERT_EQ(reads.size(), 1u);
            EXPECT_EQ(reads[0].in.bh(), 0);
        }
}

TEST(ConsoleStartup, UsesTheEnhancedKeyboardServicesWhereTheRevisionFindsThem) {
    struct Case {
        int revision;
        uint8_t model;
        bool enhanced;
        uint8_t base;
    } cases[] = {
        {308, 0xFC, true, 0x10}, {308, 0xFC, false, 0x00}, {308, 0xFE, true, 0x00},  {308, 0xFF, true, 0x00},
        {300, 0xFC, true, 0x10}, {300, 0xFE, true, 0x10},  {300, 0xFC, false, 0x00}, {300, 0xFE, false, 0x00},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.scenario.modelByte = c.model;
        pc.scenario.keyboard.enhanced = c.enhanced;
        sim::RunResult result = test::RunWithConsole(pc.scenario, RevisionOf(c.revision), [] {
            harness::Note(Hex4(Console.KeyboardFunctionBase));
            console::KeyWaiting();
        });
        std::string label = std::to_string(c.revision) + " model " + Hex4(c.model) + (c.enhanced ? " enhanced" : "");
        ASSERT_EQ(result.failure, "") << label;
        EXPECT_EQ(result.notes, std::vector<std::string>{Hex4(c.base)}) << label;
        std::vector<sim::LogEntry> checks = harness::Calls(result, 0x16, c.base + 1);
        EXPECT_EQ(checks.size(), 1u) << label << ": KeyWaiting uses function " << Hex4(c.base + 1);
    }
}

// The tick byte is polled on every pass of the calibration loop: with a
// poll of `perPoll` clocks, a tick (65536 clocks) holds 65536 / perPoll
// passes, and the calibration gives (passes + 27) / 55.
TEST(ConsoleStartup, CalibratesTheDelayLoopAgainstTheTimerTick) {
    struct Case {
        uint32_t perPoll;
        uint32_t pollsPerClock;
    } cases[] = {{16, 0}, {64, 0}, {1024, 0}, {0, 54}};
    for (const Case& c : cases) {
        test::Pc pc;
        pc.scenario.clock.perPoll = c.perPoll;
        pc.scenario.clock.pollsPerClock = c.pollsPerClock;
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300,
                                                     [] { harness::Note(std::to_string(Console.LoopsPerMillisecond)); });
        uint64_t passes = c.pollsPerClock ? 65536ull * c.pollsPerClock : 65536 / c.perPoll;
        ASSERT_EQ(result.notes.size(), 1u) << result.failure;
        uint64_t found = std::stoull(result.notes[0]);
        // The edge can fall inside a poll: one pass more or less.
        EXPECT_GE(found, (passes - 1 + 27) / 55) << c.perPoll << " " << c.pollsPerClock;
        EXPECT_LE(found, (passes + 1 + 27) / 55) << c.perPoll << " " << c.pollsPerClock;
    }
}

// A machine that makes 55 x 65536 - 27 passes or more in one tick would
// overflow the 16-bit quotient (a divide fault on a real processor): the
// calibration keeps the largest 16-bit value there.
TEST(ConsoleStartup, CalibrationOnAFastMachineKeepsTheLargest16BitValue) {
    for (uint32_t pollsPerClock : {55u, 64u}) {
        test::Pc pc;
        pc.scenario.clock.pollsPerClock = pollsPerClock;
        for (int revision : {308, 300}) {
            sim::RunResult result = test::RunWithConsole(pc.scenario, RevisionOf(revision), [] {
                harness::Note(std::to_string(Console.LoopsPerMillisecond));
                uint64_t before = sim::Current().Time().Elapsed();
                console::DelayMs(1);
                harness::Note(std::to_string(sim::Current().Time().Elapsed() - before));
            });
            ASSERT_EQ(result.failure, "") << pollsPerClock;
            ASSERT_EQ(result.notes.size(), 2u);
            EXPECT_EQ(result.notes[0], "65535") << pollsPerClock << " polls a clock, revision " << revision;
            // A millisecond is 65535 compares (and the one that remembers
            // the byte): about 1193 clocks, as fast as the machine is.
            uint64_t clocks = std::stoull(result.notes[1]);
            EXPECT_GE(clocks, 65536 / pollsPerClock - 1) << pollsPerClock;
            EXPECT_LE(clocks, 65536 / pollsPerClock + 1) << pollsPerClock;
            EXPECT_TRUE(result.exited);
        }
    }
}

// Every end of the program puts back the cursor shape it found and, in
// revision 3.08, the print-screen vector that the video BIOS changed when
// the console selected its alternate routine.
TEST(ConsoleExit, PutsBackTheCursorShapeAndThePrintScreenVectorOnEveryEnd) {
    struct End {
        const char* what;
        std::function<void()> end;
        uint8_t exitCode;
    };
    const End ends[] = {
        {"the end of the body", [] {}, 0},
        {"a halt with an exit code", [] { rt::Halt(3); }, 3},
        {"Ctrl-Break while waiting for a key",
         [] {
             sim::Current().Keyboard().Type(sim::Keystroke::Break());
             console::ReadKeyCode();
         },
         255},
        {"Ctrl-C, the run time's handler",
         [] {
             pc::Registers regs{};
             sim::Current().InvokeVector(0x23, regs);
         },
         255},
    };
    for (int revision : {308, 300})
        for (sim::Adapter adapter : {sim::Adapter::Vga, sim::Adapter::Ega, sim::Adapter::Cga, sim::Adapter::Mda})
            for (const End& e : ends) {
                static std::function<void()> end;
                end = e.end;
                test::Pc pc;
                pc.scenario.video.adapter = adapter;
                sim::RunResult result = test::RunWithConsole(pc.scenario, RevisionOf(revision), [] {
                    // A program that hides the cursor.
                    pc::Registers regs{};
                    regs.ax = 0x0100;
                    regs.cx = 0x2000;
                    pc::Interrupt(0x10, regs);
                    harness::Note(Hex4(sim::Current().Screen().CursorShape()));
                    end();
                });
                std::string label = std::to_string(revision) + " " + std::to_string(int(adapter)) + ": " + e.what;
                ASSERT_TRUE(result.exited) << label << ": " << result.failure;
                EXPECT_EQ(result.exitCode, e.exitCode) << label;
                EXPECT_EQ(result.notes, std::vector<std::string>{"2000"}) << label;
                EXPECT_EQ(result.cursorShape, result.cursorShapeAtStart) << label;
                EXPECT_EQ(result.vectorsAtEnd, result.vectorsAtStart) << label;
                // The shape is set with AL = the mode, as some BIOSes need.
                std::vector<sim::LogEntry> shapes = harness::Calls(result, 0x10, 0x01);
                ASSERT_EQ(shapes.size(), 2u) << label;
                EXPECT_EQ(shapes[1].in.al(), result.videoMode) << label;
                EXPECT_EQ(shapes[1].in.cx, result.cursorShapeAtStart) << label;
                // Only 3.08 touches the print-screen vector, and only an EGA's
                // or VGA's BIOS moves it.
                std::set<uint8_t> set;
                for (const sim::LogEntry& call : harness::Calls(result, 0x21, 0x25)) set.insert(call.in.al());
                EXPECT_EQ(set.count(0x05), revision == 308 ? 1u : 0u) << label;
            }
}

TEST(ConsoleExit, TheAlternatePrintScreenRoutineIsInPlaceWhileTheProgramRuns) {
    for (sim::Adapter adapter : {sim::Adapter::Vga, sim::Adapter::Cga}) {
        test::Pc pc;
        pc.scenario.video.adapter = adapter;
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision308, [] {
            pc::FarPtr vector = sim::Current().Vector(0x05);
            harness::Note(Hex4(vector.segment) + ":" + Hex4(vector.offset));
        });
        pc::FarPtr found = harness::VectorIn(result.vectorsAtStart, 0x05);
        std::string atStart = Hex4(found.segment) + ":" + Hex4(found.offset);
        ASSERT_EQ(result.notes.size(), 1u);
        if (adapter == sim::Adapter::Vga)
            EXPECT_NE(result.notes[0], atStart) << "the VGA's own routine";
        else
            EXPECT_EQ(result.notes[0], atStart) << "a CGA has none";
    }
}

}  // namespace
