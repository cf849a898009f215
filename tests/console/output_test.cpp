// The console text device's output: the character rules on the
// video-memory path and on the BIOS path, the window, scrolling, the
// hardware cursor, the retrace wait and what a write statement costs.
#include <gtest/gtest.h>

#include "console/console.h"
#include "harness/run.h"
#include "rt/cp437.h"
#include "rt/text_file.h"
#include "sim/machine.h"
#include "support/console_program.h"
#include "support/scenario_builder.h"

namespace {

using rt::operator""_cp437;
using console::Console;

// Text is written through the console's output device on a simulated PC, and the resulting cells,
// attributes, cursor, port writes and BIOS calls are compared with what is expected. A table of
// character cases runs through RunOutput on both output paths, direct video memory and BIOS, and
// the two must agree. Other tests read the machine's log to see what a write statement costs, how
// cells wait for the retrace on a CGA, and how other adapters, modes and pages are handled. The
// programs are captureless lambdas, so settings that vary are passed in static locals assigned
// before the run.
struct OutputCase {
    const char* what;
    // May be null. It runs after the attribute is set and before the output path is chosen, so
    // anything it writes itself still takes the console's initial path.
    std::function<void()> prepare;  // window, attribute, position
    std::string text;               // one write statement, code page 437
    std::vector<std::string> rows;  // from row 0, trailing blanks left out; the rest blank
    // Counted from 0 on the whole screen even when a window is set: the fifth w in the second row
    // of a window starting at column 10 leaves the cursor at column 15.
    uint8_t column, row;            // the cursor afterwards
};

// Both output paths on the same case: the same screen, the same cursor.
sim::RunResult RunOutput(const OutputCase& c, bool videoMemory, sim::Adapter adapter = sim::Adapter::Vga) {
    // Holds just the address of the case. That is enough because the run is over before RunOutput
    // returns, while the caller's reference is still valid.
    static const OutputCase* current;
    static bool direct;
    current = &c;
    direct = videoMemory;
    test::Pc pc;
    pc.scenario.video.adapter = adapter;
    return test::RunWithConsole(pc.scenario, console::Revision300, [] {
        Console.TextAttribute = 0x07;
        if (current->prepare) current->prepare();
        Console.WriteToVideoMemory = direct;
        // The whole text goes out as one item, so that wrapping and scrolling happen inside a
        // single statement. It is taken as a C string, so a case cannot contain a zero byte.
        rt::Write(rt::Output) << rt::ShortString(current->text.c_str());
    });
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// The order matters: the bell test picks its case by index 5, so a new case belongs after that
// one. SetWindow counts from 1 and the rows and cursor from 0: SetWindow(11, 6, 30, 10) covers
// columns 10 to 29 from row 5 on. The 25 w's therefore fill 20 cells and wrap 5 onto row 6.
const OutputCase OutputCases[] = {
    {"lines", nullptr, "eins\r\nzwei\r\n", {"eins", "zwei"}, 0, 2},
    {"BS at the window's left edge stays, elsewhere it moves without erasing", nullptr, "\bAB\bC", {"AC"}, 2, 0},
    {"CR and text overwrite the start of the row", nullptr, "Hallo Welt\rJa", {"Jallo Welt"}, 2, 0},
    {"LF keeps the column", nullptr, "ab\ncd", {"ab", "  cd"}, 4, 1},
    {"TAB and the other control codes are glyphs", nullptr, "a\tb\x1B\x01", {"a○b←☺"}, 5, 0},
    {"BEL moves nothing", nullptr, "a\ab", {"ab"}, 2, 0},
    {"the last column wraps", nullptr, Repeat('x', 85), {Repeat('x', 80), "xxxxx"}, 5, 1},
    {"a full bottom row scrolls at once",
     nullptr,
     Repeat('\n', 24) + Repeat('y', 80),
     {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", Repeat('y', 80)},
     0,
     24},
    {"scrolling moves the screen up",
     nullptr,
     "oben\r\n" + Repeat('\n', 24) + "unten",
     {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "unten"},
     5,
     24},
    {"a window wraps at its own edge",
     [] { console::SetWindow(11, 6, 30, 10); },
     Repeat('w', 25),
     {"", "", "", "", "", "          wwwwwwwwwwwwwwwwwwww", "          wwwww"},
     15,
     6},
    {"CR goes to the window's left edge",
     [] { console::SetWindow(11, 6, 30, 10); },
     "abc\rX",
     {"", "", "", "", "", "          Xbc"},
     11,
     5},
    {"BS stops at the window's left edge",
     [] { console::SetWindow(11, 6, 30, 10); },
     "a\b\b\bZ",
     {"", "", "", "", "", "          Z"},
     11,
     5},
    {"a window scrolls on its own",
     [] {
         // Fills rows 0 and 1 with # so that any cell changed outside the window shows. The
         // temporary strings live until the end of the statement, so their c_str pointers stay
         // valid while it writes.
         rt::Write(rt::Output) << Repeat('#', 80).c_str() << Repeat('#', 80).c_str();
         // Columns 2 to 5 of rows 0 and 1. The third line scrolls the 1 out and moves the 2 up to
         // row 0, and the new bottom row is blanked inside the window before the 3 is written,
         // which gives "##3   ".
         console::SetWindow(3, 1, 6, 2);
     },
     "1\r\n2\r\n3",
     {"##2###" + Repeat('#', 74), "##3   " + Repeat('#', 74)},
     3,
     1},
};

TEST(ConsoleOutput, BothPathsFollowTheCharacterRules) {
    for (const OutputCase& c : OutputCases)
        for (bool videoMemory : {true, false}) {
            sim::RunResult result = RunOutput(c, videoMemory);
            std::string label = std::string(c.what) + (videoMemory ? ", video memory" : ", BIOS");
            // Checked first, because after a failed run the screen comparisons below would mean
            // nothing.
            ASSERT_EQ(result.failure, "") << label;
            // Goes through all rows, not just those listed in the case, so that output in a wrong
            // place is noticed as well.
            for (int row = 0; row < 25; ++row) {
                std::string expected = row < int(c.rows.size()) ? c.rows[row] : "";
                // FullRow gives text that compares with plain source strings, which lets the table
                // write its glyphs directly.
                std::string shown = test::FullRow(result, row);
                // In a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the
                // result is the empty string expected for it.
                shown = shown.substr(0, shown.find_last_not_of(' ') + 1);
                EXPECT_EQ(shown, expected) << label << ", row " << row;
            }
            EXPECT_EQ(result.cursorColumn, c.column) << label;
            EXPECT_EQ(result.cursorRow, c.row) << label;
            // The controller counts cells from the top left corner, so row 6, column 15 is 6 * 80
            // + 15 = 495. It is checked apart from the row and column because the video-memory
            // path programs these registers itself.
            EXPECT_EQ(result.hardwareCursor, c.row * 80 + c.column) << label << ": the CRT controller's cursor";
            // Each cell is a character byte followed by its attribute, so the odd offsets hold the
            // attributes. All must be 07h, the blanked cells included.
            for (size_t at = 1; at < result.screen.size(); at += 2)
                ASSERT_EQ(result.screen[at], 0x07) << label << ": attribute of cell " << at / 2;
        }
}

TEST(ConsoleOutput, TheBellRingsThroughTheBiosTeletypeOnBothPaths) {
    // The BEL case of the table, "a", BEL, "b", found by its position there.
    const OutputCase& bell = OutputCases[5];
    for (bool videoMemory : {true, false}) {
        sim::RunResult result = RunOutput(bell, videoMemory);
        std::vector<sim::LogEntry> teletype = harness::Calls(result, 0x10, 0x0E);
        // Exactly one call, so the letters on either side of the bell do not go through the
        // teletype function, not even on the BIOS path.
        ASSERT_EQ(teletype.size(), 1u) << videoMemory;
        EXPECT_EQ(teletype[0].in.al(), 0x07);
    }
}

TEST(ConsoleOutput, CharactersAndScrolledInRowsTakeTheTextAttribute) {
    for (bool videoMemory : {true, false}) {
        static bool direct;
        direct = videoMemory;
        test::Pc pc;
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision308, [] {
            Console.WriteToVideoMemory = direct;
            Console.TextAttribute = 0x07;
            // From row 0, 24 line ends bring the cursor to the bottom row without scrolling. Each
            // of the two texts below is then written on row 24 and moved up by its own line end,
            // so "grau" ends on row 22 and the yellow line on row 23.
            for (int i = 0; i < 24; ++i) rt::Write(rt::Output) << rt::LineEnd;
            rt::Write(rt::Output) << "grau" << rt::LineEnd;
            Console.TextAttribute = 0x1E;
            rt::Write(rt::Output) << "gelb auf blau" << rt::LineEnd;
        });
        EXPECT_EQ(harness::ScreenRow(result, 22), "grau") << videoMemory;
        EXPECT_EQ(test::AttributeAt(result, 0, 22), 0x07) << videoMemory;
        EXPECT_EQ(harness::ScreenRow(result, 23), "gelb auf blau") << videoMemory;
        EXPECT_EQ(test::AttributeAt(result, 0, 23), 0x1E) << videoMemory;
        // The text is 13 characters long and fills columns 0 to 12. Column 13 was blanked by the
        // scroll after "grau", when the attribute was still 07h, and later output must leave it
        // that way.
        EXPECT_EQ(test::AttributeAt(result, 13, 23), 0x07) << videoMemory << ": blanked before, never written";
        EXPECT_EQ(test::AttributeAt(result, 40, 24), 0x1E) << videoMemory << ": blanked by the last scroll";
    }
}

// What a write statement of plain text costs on the video-memory path: no
// BIOS call but the scroll, and one programming of the cursor registers.
TEST(ConsoleOutput, PlainTextCostsNoBiosCallAndOneCursorProgrammingPerStatement) {
    test::Pc pc;
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision308, [] {
        test::NoteLogPosition();
        rt::Write(rt::Output) << "Zeile eins" << rt::LineEnd;
        // Three items in one statement. The cursor must be programmed once at its end, not after
        // each item.
        rt::Write(rt::Output) << "Zeile zwei" << rt::LineEnd << "und drei";
        test::NoteLogPosition();
        // The cursor stands on row 2, so 22 of the line ends bring it to row 24 and the last one
        // scrolls.
        for (int i = 0; i < 23; ++i) rt::Write(rt::Output) << rt::LineEnd;
        test::NoteLogPosition();
    });
    // The first two positions enclose the plain text alone, which keeps the console's start and
    // the scrolling that follows out of the counts.
    size_t from = test::LoggedPosition(result, 0), until = test::LoggedPosition(result, 1);
    std::vector<std::string> ports;
    size_t interrupts = 0;
    for (size_t i = from; i < until; ++i) {
        const sim::LogEntry& entry = result.log[i];
        if (entry.kind == sim::LogEntry::Kind::Interrupt) ++interrupts;
        if (entry.kind == sim::LogEntry::Kind::PortWrite)
            ports.push_back(test::Hex4(entry.port) + "=" + test::Hex4(entry.value).substr(2));
    }
    // The writes below go in pairs: port 3D4h selects a register and 3D5h takes its value, with
    // the high byte of the cell number in register 0Eh and the low byte in 0Fh.
    EXPECT_EQ(interrupts, 0u);
    // Row 1, column 0 (cell 80 = 0050h), then row 2, column 8 (cell 168 = 00A8h).
    EXPECT_EQ(ports, (std::vector<std::string>{"03D4=0E", "03D5=00", "03D4=0F", "03D5=50", "03D4=0E", "03D5=00",
                                               "03D4=0F", "03D5=A8"}));
    // 23 line ends from row 2: one scroll of the whole screen.
    std::vector<std::string> calls = test::InterruptTrail(result, until);
    size_t scrolls = 0;
    for (size_t i = until; i < test::LoggedPosition(result, 2); ++i) {
        const sim::LogEntry& entry = result.log[i];
        if (entry.kind != sim::LogEntry::Kind::Interrupt) continue;
        // AH = 06h scrolls up and AL = 01h by one line. CX and DX give the corners, and 184Fh is
        // row 24, column 79, so the whole screen moves; BH is the attribute of the blanked row.
        EXPECT_EQ(test::Hex4(entry.in.ax), "0601");
        EXPECT_EQ(entry.in.cx, 0x0000);
        EXPECT_EQ(entry.in.dx, 0x184F);
        EXPECT_EQ(entry.in.bh(), 0x07);
        ++scrolls;
    }
    EXPECT_EQ(scrolls, 1u);
}

// The retrace waits among the reads of the CRT status port: each waits
// with interrupts on while a retrace lasts (bit 0 set), then with them off
// from its end until the next one begins, so that no interrupt eats up the
// short retrace before the cell is written. Returns the waits; a read
// against that order is a failure.
size_t RetraceWaits(const sim::RunResult& result, uint16_t status, const std::string& label) {
    // Follows the two loops of a wait as two states. Status bits 1, 0, 0, 1 make one wait: the
    // first two reads belong to the first loop and need interrupts on, the last two belong to the
    // second and need them off.
    size_t waits = 0;
    bool secondLoop = false;
    for (const sim::LogEntry& read : harness::PortAccesses(result, sim::LogEntry::Kind::PortRead, status)) {
        bool retrace = (read.value & 1) != 0;
        // Tested before the state changes, since the read that ends a loop is still part of that
        // loop.
        EXPECT_EQ(read.interruptsEnabled, !secondLoop)
            << label << ": wait " << waits + 1 << ", " << (secondLoop ? "second" : "first") << " loop";
        if (!secondLoop && !retrace) {
            secondLoop = true;
        } else if (secondLoop && retrace) {
            secondLoop = false;
            ++waits;
        }
    }
    // The last wait must have seen its retrace begin; otherwise a cell was written without one, or
    // status was read for no cell.
    EXPECT_FALSE(secondLoop) << label << ": a wait left unfinished";
    return waits;
}

// On a CGA in a colour text mode every cell waits for a horizontal retrace
// (no snow); an adapter with the font service needs no wait.
TEST(ConsoleOutput, WaitsForTheRetraceOnACgaInItsColourTextModes) {
    struct Case {
        sim::Adapter adapter;
        uint8_t mode;
        bool waits;
    } cases[] = {
        {sim::Adapter::Cga, 3, true},  {sim::Adapter::Cga, 1, true},  {sim::Adapter::Vga, 3, false},
        {sim::Adapter::Ega, 3, false}, {sim::Adapter::Mda, 7, false},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.scenario.video.adapter = c.adapter;
        pc.scenario.video.mode = c.mode;
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision308,
                                                     [] { rt::Write(rt::Output) << "Schnee?" << rt::LineEnd; });
        std::string label = std::to_string(int(c.adapter)) + " mode " + std::to_string(c.mode);
        ASSERT_EQ(result.failure, "") << label;
        EXPECT_EQ(harness::ScreenRow(result, 0), "Schnee?") << label;
        EXPECT_EQ(result.snowyWrites, 0u) << label;
        // The monochrome adapter in mode 7 has its status register at 3BAh, the colour adapters at
        // 3DAh. Counting at the wrong port would give 0 and let the cases without a wait pass for
        // no reason.
        uint16_t status = c.mode == 7 ? 0x3BA : 0x3DA;
        size_t reads = harness::PortAccesses(result, sim::LogEntry::Kind::PortRead, status).size();
        if (c.waits) {
            // "Schnee?" has 7 characters and the line end writes no cell. A wait takes at least
            // two reads, one that sees no retrace and one that sees the next begin, hence 2 * 7.
            EXPECT_GE(reads, 2u * 7) << label << ": at least two status reads a cell";
            EXPECT_EQ(RetraceWaits(result, status, label), 7u) << label << ": one wait a cell";
        } else
            EXPECT_EQ(reads, 0u) << label;
        // The cursor registers are programmed at the adapter's own port.
        uint16_t address = c.mode == 7 ? 0x3B4 : 0x3D4;
        // Two selections, one for each half of the cursor position, so the statement programmed
        // the cursor once on every adapter.
        EXPECT_EQ(harness::PortAccesses(result, sim::LogEntry::Kind::PortWrite, address).size(), 2u) << label;
        // The first cell of row 1 has the number of columns as its number: 80 in the wide modes,
        // 40 in mode 1.
        EXPECT_EQ(result.hardwareCursor, result.screenColumns) << label << ": row 1, column 0";
    }
}

// Without the wait a CGA shows snow: the simulated CGA counts the cells
// written outside a retrace, which is how the wait above is known to work.
TEST(ConsoleOutput, WithoutTheRetraceWaitACgaWouldShowSnow) {
    test::Pc pc;
    pc.scenario.video.adapter = sim::Adapter::Cga;
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision308, [] {
        // Switched off in the program, after the console has started with its own choice for the
        // adapter.
        Console.RetraceWait = false;
        rt::Write(rt::Output) << std::string(80, '*').c_str();
    });
    // Asks just for more than none, because how many of the 80 cells happen to fall into a retrace
    // depends on the timing.
    EXPECT_GT(result.snowyWrites, 0u);
}

TEST(ConsoleOutput, ForeignAdaptersAndModesGetTheirOwnMemoryAndWidth) {
    struct Case {
        sim::Adapter adapter;
        uint8_t mode;
        uint8_t rows;
        std::vector<std::string> screen;
        uint8_t column, row;
    } cases[] = {
        {sim::Adapter::Mda, 7, 25, {"Monochrom", "x"}, 1, 1},
        {sim::Adapter::Cga, 1, 25, {"Monochrom", "x"}, 1, 1},
        {sim::Adapter::Vga, 3, 50, {"Monochrom", "x"}, 1, 1},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.scenario.video.adapter = c.adapter;
        pc.scenario.video.mode = c.mode;
        pc.scenario.video.rows = c.rows;
        sim::RunResult result = test::RunWithConsole(
            pc.scenario, console::Revision308, [] { rt::Write(rt::Output) << "Monochrom" << rt::LineEnd << "x"; });
        ASSERT_EQ(result.failure, "") << int(c.adapter);
        EXPECT_EQ(harness::ScreenRow(result, 0), c.screen[0]) << int(c.adapter);
        EXPECT_EQ(harness::ScreenRow(result, 1), c.screen[1]) << int(c.adapter);
        EXPECT_EQ(result.cursorColumn, c.column);
        EXPECT_EQ(result.cursorRow, c.row);
        // Row 1, column 1 is one cell past a full row, so 81 with 80 columns and 41 with 40.
        EXPECT_EQ(result.hardwareCursor, result.screenColumns + 1) << int(c.adapter);
    }
    // 40 columns wrap at column 39.
    test::Pc pc;
    pc.scenario.video.adapter = sim::Adapter::Cga;
    pc.scenario.video.mode = 1;
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300,
                                                 [] { rt::Write(rt::Output) << std::string(45, 'v').c_str(); });
    EXPECT_EQ(harness::ScreenRow(result, 0), std::string(40, 'v'));
    EXPECT_EQ(harness::ScreenRow(result, 1), std::string(5, 'v'));
    // 40 cells for the full first row plus the 5 that wrapped; with a fixed width of 80 this would
    // come out as 85.
    EXPECT_EQ(result.hardwareCursor, 45);
    // 50 rows scroll at the 50th.
    pc.scenario.video = sim::VideoSetup{};
    pc.scenario.video.rows = 50;
    result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
        for (int i = 1; i <= 51; ++i) rt::Write(rt::Output) << "Zeile " << int32_t(i) << rt::LineEnd;
    });
    ASSERT_EQ(result.screenRows, 50);
    EXPECT_EQ(harness::ScreenRow(result, 0), "Zeile 3");
    EXPECT_EQ(harness::ScreenRow(result, 48), "Zeile 51");
    EXPECT_EQ(result.cursorRow, 49);
}

// Started with another page shown, the console shows page 0, where its
// output goes, so the user sees it.
TEST(ConsoleOutput, AnotherPageShownAtStartGivesWayToPageZero) {
    for (int revision : {308, 300}) {
        test::Pc pc;
        pc.scenario.video.activePage = 2;
        // A cursor away from the corner shows whether the other page's position is carried over.
        // It must not be: the text is expected at row 0 of page 0.
        pc.scenario.video.cursorColumn = 30;
        pc.scenario.video.cursorRow = 12;
        sim::RunResult result =
            test::RunWithConsole(pc.scenario, revision == 308 ? console::Revision308 : console::Revision300,
                                 [] { rt::Write(rt::Output) << "sichtbar" << rt::LineEnd; });
        EXPECT_EQ(result.activePage, 0) << revision;
        EXPECT_EQ(harness::ScreenRow(result, 0), "sichtbar") << revision;
        EXPECT_EQ(result.cursorRow, 1) << revision;
        // Row 1, column 0 counted from the start of page 0, so no offset of another page may
        // remain in the controller's cursor.
        EXPECT_EQ(result.hardwareCursor, 80) << revision;
    }
}

TEST(ConsoleOutput, AnEmptyWriteStatementStillActsOnAPendingBreak) {
    for (bool videoMemory : {true, false}) {
        static bool direct;
        direct = videoMemory;
        test::Pc pc;
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision308, [] {
            Console.WriteToVideoMemory = direct;
            rt::Write(rt::Output) << "Arbeit";
            // Typed from inside the program, between the two statements, so that the break is
            // already pending when the empty one begins.
            sim::Current().Keyboard().Type(sim::Keystroke::Break());
            // Has no items and so no characters to put out; the break has to be noticed all the
            // same, or the note after it would be made.
            rt::Write(rt::Output);
            harness::Note("not reached");
        });
        EXPECT_TRUE(result.notes.empty()) << videoMemory;
        EXPECT_EQ(result.exitCode, 255) << videoMemory;
        EXPECT_SCREEN(result, (std::vector<std::string>{"Arbeit^C"}));
    }
}

// The device routines as the run time calls them.
TEST(ConsoleDevice, BindsTheStandardStreamsAndOpensAppendingAsOutput) {
    test::Pc pc;
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
        // Puts a file's mode, buffer size and routines into one line of text, so that a single
        // comparison covers the whole binding and a mismatch shows which part differs.
        auto describe = [](const rt::TextFile& file) {
            return test::Hex4(file.Mode) + " " + std::to_string(file.BufferSize) + " " +
                   (file.TransferRoutine == console::ConsoleWrite      ? "write"
                    : file.TransferRoutine == console::ConsoleReadLine ? "read"
                                                                       : "?") +
                   (file.FlushRoutine == console::ConsoleIgnore ? " ignore" : "") +
                   (file.CloseRoutine == console::ConsoleIgnore ? " close-ignore" : "") +
                   (file.BufferPtr == pc::AddressOf(file.OwnBuffer) ? " own" : " foreign") +
                   (file.Name[0] == '\0' ? "" : " named");
        };
        harness::Note(describe(rt::Input));
        harness::Note(describe(rt::Output));
        static rt::TextFile other;
        console::AssignConsole(other);
        other.Mode = rt::ModeInOut;  // what opening for appending hands the device
        // Calls the routine directly, as the run time would when opening. It returns 0, and the
        // description afterwards must equal that of rt::Output, with the mode changed from in-out
        // to output.
        uint16_t opened = other.OpenRoutine(other);
        harness::Note(std::to_string(opened) + " " + describe(other));
        rt::Write(other) << "angehängt"_cp437;
        // Done after the text has been written, so the check of row 0 at the end also shows that
        // closing left it in place.
        rt::Close(rt::Output);  // closing changes nothing on the screen
        harness::Note(rt::IsOpen(rt::Output) ? "open" : "closed");
    });
    // Input ignores a flush while the outputs do not, so "ignore" appears in the first line alone.
    // No line ends in "named", since the console's files have an empty name.
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{"D7B1 128 read ignore close-ignore own", "D7B2 128 write close-ignore own",
                                        "0 D7B2 128 write close-ignore own", "closed"}));
    EXPECT_EQ(harness::ScreenRow(result, 0), "angehängt"_cp437);
}

}  // namespace
