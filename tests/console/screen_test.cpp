// The console's line, window, cursor and colour operations, the text mode
// switch, and the delay and the speaker.
#include <gtest/gtest.h>

#include "console/console.h"
#include "harness/run.h"
#include "rt/text_file.h"
#include "sim/machine.h"
#include "support/console_program.h"
#include "support/scenario_builder.h"

namespace {

using console::Console;
using test::Hex4;

// The programs rewrite a status line: CR, text, ClearToLineEnd.
TEST(ConsoleScreen, ClearToLineEndBlanksFromTheCursorToTheWindowsEdge) {
    // The expected column is the screen's and counts from 0, while MoveCursor and SetWindow count
    // from 1: MoveCursor(80, 1) ends in column 79. row0 leaves out trailing blanks, so a fully
    // cleared row is the empty string.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string row0;
        uint8_t column;
    } cases[] = {
        {"after a CR the whole row",
         [] {
             // The CR moves the cursor to column 0 and erases nothing; the old text stays until
             // the clear.
             rt::Write(rt::Output) << "Bitte warten ...\r";
             console::ClearToLineEnd();
         },
         "", 0},
        {"after new text the rest of the row",
         [] {
             rt::Write(rt::Output) << "Bitte warten ...\rFertig";
             console::ClearToLineEnd();
         },
         "Fertig", 6},
        {"in the last column that one cell",
         [] {
             // Eighty characters fill the row to its last cell. MoveCursor then names that cell
             // explicitly, wherever the cursor went after the last character, and the clear must
             // leave the 79 dashes before it.
             rt::Write(rt::Output) << std::string(80, '-').c_str();
             console::MoveCursor(80, 1);
             console::ClearToLineEnd();
         },
         std::string(79, '-'), 79},
        {"in a window only the window's part",
         [] {
             rt::Write(rt::Output) << std::string(80, '#').c_str();
             // A new window puts the cursor in its top left cell, so the clear starts in column 0
             // and must stop at column 39. The 40 '#' to the right are outside the window.
             console::SetWindow(1, 1, 40, 25);
             console::ClearToLineEnd();
         },
         std::string(40, ' ') + std::string(40, '#'), 0},
    };
    for (const auto& c : cases) {
        // The body passed to RunWithConsole captures nothing, so the case reaches it through a
        // static. The assignment stands apart from the declaration because a static's initializer
        // would run for the first case alone.
        static const std::function<void()>* act;
        act = &c.act;
        test::Pc pc;
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
            Console.TextAttribute = 0x1F;
            (*act)();
        });
        EXPECT_EQ(harness::ScreenRow(result, 0), c.row0) << c.what;
        EXPECT_EQ(result.cursorColumn, c.column) << c.what << ": the cursor stays";
        EXPECT_EQ(result.cursorRow, 0) << c.what;
        // INT 10h function 06h scrolls a rectangle; AL = 0 blanks it whole and BH is the attribute
        // of the blanked cells. The last such call is the one checked, and the ASSERT keeps back()
        // off an empty list.
        std::vector<sim::LogEntry> clears = harness::Calls(result, 0x10, 0x06);
        ASSERT_FALSE(clears.empty()) << c.what;
        EXPECT_EQ(clears.back().in.al(), 0) << c.what;
        EXPECT_EQ(clears.back().in.bh(), 0x1F) << c.what;
    }
}

TEST(ConsoleScreen, ClearToLineEndBlanksInTheTextAttribute) {
    test::Pc pc;
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision308, [] {
        // "neu" overwrites "alt" and leaves the cursor in column 3, with " und lang" still to its
        // right.
        rt::Write(rt::Output) << "alt und lang\rneu";
        Console.TextAttribute = 0x4E;
        console::ClearToLineEnd();
    });
    EXPECT_EQ(harness::ScreenRow(result, 0), "neu");
    // Column 2 holds the last letter of "neu", written before the attribute changed. It must keep
    // 07h: the clear starts at the cursor, not before it.
    EXPECT_EQ(test::AttributeAt(result, 2, 0), 0x07);
    for (int column = 3; column < 80; ++column) EXPECT_EQ(test::AttributeAt(result, column, 0), 0x4E) << column;
    EXPECT_EQ(result.cursorColumn, 3);
}

// Each step of a window sequence: the window after it and the cursor.
std::string WindowState() {
    // Window edges are screen cells counted from 0, both ends included. The console's cursor
    // counts from 1 within the window, and the pair in parentheses is the simulated screen's own
    // cursor, from 0. In a window at 10,5 the console's 20,5 is therefore screen cell 10 + 20 - 1
    // = 29, 5 + 5 - 1 = 9.
    return std::to_string(Console.WindowLeft) + "," + std::to_string(Console.WindowTop) + "-" +
           std::to_string(Console.WindowRight) + "," + std::to_string(Console.WindowBottom) + " at " +
           std::to_string(console::CursorColumn()) + "," + std::to_string(console::CursorRow()) + " (" +
           std::to_string(sim::Current().Screen().CursorColumn()) + "," +
           std::to_string(sim::Current().Screen().CursorRow()) + ")";
}

TEST(ConsoleScreen, SetWindowAndMoveCursorTakeOnlyWhatFitsTheScreenAndTheWindow) {
    test::Pc pc;
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
        console::SetWindow(1, 1, 80, 25);
        harness::Note(WindowState());
        // A call that does not fit is ignored as a whole, with nothing clamped to the edge. The
        // note after these six must equal the one before them, for the window and for both
        // cursors.
        console::SetWindow(1, 1, 81, 25);  // one column too many
        console::SetWindow(1, 1, 80, 26);
        console::SetWindow(0, 1, 10, 10);  // not 1-based
        console::SetWindow(1, 0, 10, 10);
        console::SetWindow(10, 1, 9, 10);  // left of its left edge
        console::SetWindow(1, 10, 10, 9);
        harness::Note(WindowState());
        // Columns 11 to 30 and rows 6 to 10 become 10-29 and 5-9 counted from 0: a window of 20 by
        // 5 cells, whose last cell is 20,5 in its own coordinates.
        console::SetWindow(11, 6, 30, 10);
        harness::Note(WindowState());
        console::MoveCursor(20, 5);
        harness::Note(WindowState());
        console::MoveCursor(1, 1);
        harness::Note(WindowState());
        console::MoveCursor(21, 1);  // past the right edge
        console::MoveCursor(1, 6);   // past the bottom
        console::MoveCursor(0, 1);   // 0 is outside
        console::MoveCursor(1, 0);
        // Added to the left edge, 10 + 250 = 260 would be 4 in 8 bits and pass a comparison with
        // the right edge 29. The check has to be made on the wider sum.
        console::MoveCursor(250, 1);  // the sum passes 8 bits
        harness::Note(WindowState());
        // The smallest window, a single cell in the screen's last corner: 1,1 is valid there and
        // 2,1 is already outside.
        console::SetWindow(80, 25, 80, 25);
        harness::Note(WindowState());
        console::MoveCursor(1, 1);
        console::MoveCursor(2, 1);
        harness::Note(WindowState());
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{
                                "0,0-79,24 at 1,1 (0,0)",
                                "0,0-79,24 at 1,1 (0,0)",
                                "10,5-29,9 at 1,1 (10,5)",
                                "10,5-29,9 at 20,5 (29,9)",
                                "10,5-29,9 at 1,1 (10,5)",
                                "10,5-29,9 at 1,1 (10,5)",
                                "79,24-79,24 at 1,1 (79,24)",
                                "79,24-79,24 at 1,1 (79,24)",
                            }));
}

TEST(ConsoleScreen, ClearWindowInsertLineAndDeleteLineStayInTheWindow) {
    // In the expected rows a space is a cell the operation blanked, and a digit is the row the
    // text came from. "322222333" in row 3 is thus row 2's text moved down one line inside the
    // window. Cursor values are screen cells from 0.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> rows;  // rows 0 to 5
        uint8_t column, row;
    } cases[] = {
        {"clear",
         [] { console::ClearWindow(); },
         {"000000000", "1     111", "2     222", "3     333", "444444444", "555555555"},
         1,
         1},
        {"insert on row 2",
         [] { console::InsertLine(); },
         {"000000000", "111111111", "2     222", "322222333", "444444444", "555555555"},
         4,
         2},
        {"delete on row 2",
         [] { console::DeleteLine(); },
         {"000000000", "111111111", "233333222", "3     333", "444444444", "555555555"},
         4,
         2},
        {"insert on the bottom row",
         [] {
             // Row 3 of the window is its bottom row. Nothing below it can move, so inserting just
             // blanks the row's five window cells and the old text is lost.
             console::MoveCursor(2, 3);
             console::InsertLine();
         },
         {"000000000", "111111111", "222222222", "3     333", "444444444", "555555555"},
         2,
         3},
        {"delete on the bottom row",
         [] {
             // Deleting here gives the same picture as inserting: no row of the window lies below
             // to move up, and row 4 of the screen must not be pulled in.
             console::MoveCursor(2, 3);
             console::DeleteLine();
         },
         {"000000000", "111111111", "222222222", "3     333", "444444444", "555555555"},
         2,
         3},
    };
    for (const auto& c : cases) {
        static const std::function<void()>* act;
        act = &c.act;
        test::Pc pc;
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
            // Nine equal digits a row let a moved cell show its origin, and they reach past both
            // sides of the window, so a spill to the left or right would show.
            for (char digit = '0'; digit <= '5'; ++digit)
                rt::Write(rt::Output) << std::string(9, digit).c_str() << rt::LineEnd;
            // Columns 1 to 5 of rows 1 to 3.
            console::SetWindow(2, 2, 6, 4);
            // Window position 4,2 is screen cell 4,2 here, since the window starts at 1,1 counted
            // from 0. Insert and delete leave the cursor there; ClearWindow moves it to the
            // window's first cell.
            console::MoveCursor(4, 2);
            // Set after the text is written, so that blanked cells (30h) can be told from cells
            // that were moved or left alone (07h).
            Console.TextAttribute = 0x30;
            (*act)();
        });
        for (int row = 0; row < 6; ++row) EXPECT_EQ(test::FullRow(result, row).substr(0, 9), c.rows[row]) << c.what;
        EXPECT_EQ(result.cursorColumn, c.column) << c.what;
        EXPECT_EQ(result.cursorRow, c.row) << c.what;
        // Moved text must bring its own attribute along: 30h is expected exactly where the row has
        // a space, and 07h elsewhere.
        for (int row = 0; row < 6; ++row)
            for (int column = 0; column < 9; ++column)
                EXPECT_EQ(test::AttributeAt(result, column, row), c.rows[row][column] == ' ' ? 0x30 : 0x07)
                    << c.what << ": cell " << column << "," << row;
    }
}

TEST(ConsoleScreen, AttributeOperationsSetTheirBits) {
    // Bits 0 to 3 are the foreground, 4 to 6 the background, 7 the blink. SetForeground(14 + 128)
    // on 17h keeps background 1, puts in 0Eh and sets bit 7: 9Eh. SetBackground(9) on 8Eh takes 9
    // & 7 = 1 and keeps blink and foreground: 9Eh. DimText and BrightText change bit 3 alone.
    struct Case {
        const char* what;
        uint8_t start;
        std::function<void()> act;
        uint8_t attribute;
    } cases[] = {
        {"yellow and blinking", 0x17, [] { console::SetForeground(14 + 128); }, 0x9E},
        {"colour 16 and above blinks", 0x07, [] { console::SetForeground(0x1C); }, 0x8C},
        {"a plain colour drops the blink", 0x87, [] { console::SetForeground(2); }, 0x02},
        {"the background takes three bits", 0x8E, [] { console::SetBackground(9); }, 0x9E},
        {"dim", 0x1F, [] { console::DimText(); }, 0x17},
        {"bright", 0x17, [] { console::BrightText(); }, 0x1F},
        {"normal", 0x4E, [] { console::NormalText(); }, 0x07},
    };
    for (const auto& c : cases) {
        static const std::function<void()>* act;
        static uint8_t start;
        act = &c.act;
        start = c.start;
        test::Pc pc;
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
            Console.TextAttribute = start;
            (*act)();
            harness::Note(Hex4(Console.TextAttribute));
        });
        EXPECT_EQ(result.notes, std::vector<std::string>{Hex4(c.attribute)}) << c.what;
    }
}

TEST(ConsoleScreen, SetTextModeSetsATextModeAndMeasuresTheScreenAgain) {
    // Adding 256 to the mode asks for the 8-line font: 350 scan lines give 43 rows on an EGA, 400
    // give 50 on a VGA, and a CGA stays at 25. Graphics modes 4 and 13h are replaced by text mode
    // 3.
    struct Case {
        sim::Adapter adapter;
        uint16_t mode;
        uint8_t modeAfter, rows;
        bool emulationOff;  // 0040:0087h bit 0, and the cursor shape 0600h
    } cases[] = {
        {sim::Adapter::Vga, 4, 3, 25, false},       {sim::Adapter::Vga, 0x13, 3, 25, false},
        {sim::Adapter::Vga, 7, 7, 25, false},       {sim::Adapter::Vga, 1, 1, 25, false},
        {sim::Adapter::Ega, 3 + 256, 3, 43, true},  {sim::Adapter::Vga, 3 + 256, 3, 50, false},
        {sim::Adapter::Cga, 3 + 256, 3, 25, false}, {sim::Adapter::Cga, 2, 2, 25, false},
    };
    for (const Case& c : cases) {
        static uint16_t mode;
        mode = c.mode;
        test::Pc pc;
        pc.scenario.video.adapter = c.adapter;
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
            // Attribute and window edge start with values that a mode switch must not keep; the
            // note expects 07h and 0 again.
            Console.TextAttribute = 0x5A;
            Console.WindowLeft = 7;
            // Cursor emulation off, as a program before may have left it.
            pc::WriteByte(pc::FarPtr{0x87, 0x40}, 0x69);
            console::SetTextMode(mode);
            harness::Note(std::to_string(Console.ScreenLastColumn) + "x" + std::to_string(Console.ScreenLastRow) +
                      " window " + std::to_string(Console.WindowLeft) + "-" + std::to_string(Console.WindowBottom) +
                      " " + Hex4(Console.TextAttribute) + " " +
                      std::to_string(pc::ReadByte(pc::FarPtr{0x87, 0x40}) & 1));
            // Noted while the program runs, because its end puts back the cursor shape found at
            // the start.
            harness::Note(Hex4(sim::Current().Screen().CursorShape()));
        });
        std::string label = std::to_string(int(c.adapter)) + " mode " + Hex4(c.mode);
        ASSERT_EQ(result.failure, "") << label;
        EXPECT_EQ(result.videoMode, c.modeAfter) << label;
        // Modes 0 and 1 have 40 columns, the other text modes used here 80.
        uint8_t columns = c.modeAfter <= 1 ? 40 : 80;
        ASSERT_EQ(result.notes.size(), 2u) << label;
        EXPECT_EQ(result.notes[0], std::to_string(columns - 1) + "x" + std::to_string(c.rows - 1) + " window 0-" +
                                       std::to_string(c.rows - 1) + " 0007 " + (c.emulationOff ? "1" : "0"))
            << label;
        EXPECT_EQ(result.screenRows, c.rows) << label;
        // The BIOS rewrites the byte as it sets the mode; what it found
        // there is the program's: emulation on, the other bits kept.
        std::vector<sim::LogEntry> modeSets = harness::Calls(result, 0x10, 0x00);
        ASSERT_EQ(modeSets.size(), 1u) << label;
        // 69h with bit 0 cleared is 68h.
        EXPECT_EQ(modeSets[0].detail, "0040:0087h = 68h") << label;
        if (c.emulationOff) {
            EXPECT_EQ(result.notes[1], "0600") << label;
            // Comparing the vectors at the end works because revision 3.00 leaves the alternate
            // routine in place when the program ends.
            EXPECT_NE(harness::VectorIn(result.vectorsAtEnd, 0x05),
                      harness::VectorIn(result.vectorsAtStart, 0x05))
                << label << ": the alternate print-screen routine";
        }
    }
}

// Port writes of the speaker (61h) and timer (42h, 43h) as "PORT=VALUE".
std::vector<std::string> SoundWrites(const sim::RunResult& result, size_t from) {
    // Writes stay in log order, so a comparison also checks the sequence. Entries before `from`
    // belong to the start-up, and substr(2) keeps the low two of Hex4's four digits.
    std::vector<std::string> writes;
    for (size_t i = from; i < result.log.size(); ++i)
        if (result.log[i].kind == sim::LogEntry::Kind::PortWrite)
            writes.push_back(Hex4(result.log[i].port).substr(2) + "=" + Hex4(result.log[i].value).substr(2));
    return writes;
}

TEST(ConsoleSound, SpeakerOnProgramsChannelTwoAndStartsTheSpeakerOnce) {
    // The divisor is 1193181 / Hz rounded down, sent low byte first: 1000 Hz gives 1193 = 04A9h,
    // hence A9 then 04. At 19 Hz it is 62799, which still fits 16 bits; at 18 Hz it would be
    // 66287, so the call does nothing. B6h selects channel 2, both bytes, square wave.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> writes;
        bool sounding;
        uint16_t divisor;
    } cases[] = {
        {"1000 Hz", [] { console::SpeakerOn(1000); }, {"61=33", "43=B6", "42=A9", "42=04"}, true, 1193},
        {"19 Hz, the lowest", [] { console::SpeakerOn(19); }, {"61=33", "43=B6", "42=4F", "42=F5"}, true, 62799},
        {"18 Hz does nothing", [] { console::SpeakerOn(18); }, {}, false, 0},
        {"0 Hz does nothing", [] { console::SpeakerOn(0); }, {}, false, 0},
        {"a new tone while one sounds",
         [] {
             // With the speaker already on, the second call sends the new divisor alone, 2711 =
             // 0A97h, without the control word or port 61h.
             console::SpeakerOn(1000);
             console::SpeakerOn(440);
         },
         {"61=33", "43=B6", "42=A9", "42=04", "42=97", "42=0A"},
         true,
         2711},
        {"18 Hz leaves a sounding tone",
         [] {
             console::SpeakerOn(1000);
             console::SpeakerOn(18);
         },
         {"61=33", "43=B6", "42=A9", "42=04"},
         true,
         1193},
        {"off",
         [] {
             // Off clears the low two bits of port 61h, 33h to 30h. The timer is not touched and
             // keeps its divisor of 1193.
             console::SpeakerOn(1000);
             console::SpeakerOff();
         },
         {"61=33", "43=B6", "42=A9", "42=04", "61=30"},
         false,
         1193},
        {"off when off writes the same value back", [] { console::SpeakerOff(); }, {"61=30"}, false, 0},
        // Either bit set counts as on: the tone changes, the channel is not
        // restarted and port 61h stays as it is.
        {"only the gate already on",
         [] {
             // This write is the test's own and heads the expected list. Bit 0 is the timer gate,
             // bit 1 the speaker's data line; with one of them missing the simulated speaker stays
             // silent although the divisor arrives.
             pc::OutPort(0x61, 0x31);
             console::SpeakerOn(1000);
         },
         {"61=31", "42=A9", "42=04"},
         false,
         1193},
        {"only the speaker already connected",
         [] {
             pc::OutPort(0x61, 0x32);
             console::SpeakerOn(440);
         },
         {"61=32", "42=97", "42=0A"},
         false,
         2711},
        {"on again after off",
         [] {
             // Off leaves both bits clear, so the next tone goes through the full sequence again,
             // control word included.
             console::SpeakerOn(1000);
             console::SpeakerOff();
             console::SpeakerOn(2000);
         },
         {"61=33", "43=B6", "42=A9", "42=04", "61=30", "61=33", "43=B6", "42=54", "42=02"},
         true,
         596},
    };
    for (const auto& c : cases) {
        static const std::function<void()>* act;
        act = &c.act;
        test::Pc pc;
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
            // Marks the log before the operation, so that the start-up's port writes are not
            // counted as the case's.
            test::NoteLogPosition();
            (*act)();
        });
        EXPECT_EQ(SoundWrites(result, test::LoggedPosition(result)), c.writes) << c.what;
        EXPECT_EQ(result.speakerOn, c.sounding) << c.what;
        EXPECT_EQ(result.speakerDivisor, c.divisor) << c.what;
    }
}

// The delay loop compares a byte that never changes, so each round ends
// after LoopsPerMillisecond + 1 passes, the last of which borrows and
// compares nothing; each compare costs a poll, and one more remembers the
// byte.
TEST(ConsoleSound, DelayMsRunsTheCalibratedLoop) {
    test::Pc pc;
    pc.scenario.clock.perPoll = 16;
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
        // The expected times are built from this measured count, not from a constant, so they
        // follow the calibration.
        harness::Note(std::to_string(Console.LoopsPerMillisecond));
        for (uint16_t ms : {0, 1, 7, 1000}) {
            uint64_t before = sim::Current().Time().Elapsed();
            console::DelayMs(ms);
            harness::Note(std::to_string(sim::Current().Time().Elapsed() - before));
        }
    });
    ASSERT_EQ(result.notes.size(), 5u) << result.failure;
    // With 16 clocks a poll, a tick of 65536 clocks holds 4096 passes; (4096 + 27) / 55 gives 74
    // loops, or 74 * 16 = 1184 clocks a millisecond.
    uint64_t perMillisecond = std::stoull(result.notes[0]) * 16;
    EXPECT_EQ(result.notes[1], "0") << "no pass for 0 ms";
    EXPECT_EQ(result.notes[2], std::to_string(16 + perMillisecond));
    // The poll that remembers the byte is paid once a call, not once a millisecond.
    EXPECT_EQ(result.notes[3], std::to_string(16 + 7 * perMillisecond));
    // A second: 1193182 clocks, give or take the calibration's rounding.
    uint64_t second = std::stoull(result.notes[4]);
    // At 74 loops the second comes to 16 + 1000 * 1184 = 1184016 clocks, under 1193182 because the
    // count is a whole number. The 2 percent either way leaves room for that.
    EXPECT_GT(second, 1193182u * 98 / 100);
    EXPECT_LT(second, 1193182u * 102 / 100);
}

}  // namespace
