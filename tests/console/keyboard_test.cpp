// The console's keyboard: key codes as the BIOS delivers them, the wait
// with its idle calls, Ctrl-Break, and line input with its template.
#include <gtest/gtest.h>

#include "console/console.h"
#include "harness/run.h"
#include "rt/cp437.h"
#include "rt/text_file.h"
#include "sim/keyboard_bios.h"
#include "sim/machine.h"
#include "support/console_program.h"
#include "support/scenario_builder.h"

namespace {

using rt::operator""_cp437;
using console::Console;
using test::Hex4;

// Scripted keystrokes are fed to a simulated PC, and what the console makes of them is checked:
// key codes, the polling while it waits, the break exit and the line editor. A test fills a
// scenario, hands RunWithConsole a lambda that plays the program, and then inspects the result's
// notes, interrupt log, screen, cursor and exit code. The lambdas capture nothing, so values from
// a case table reach them through static locals that are assigned before the run. Keys placed in
// the scenario's keyboard are there from the start, while keys sent as an event arrive when the
// program is already waiting.
struct KeyCase {
    const char* keys;
    bool enhancedBios;
    // Goes into Console.MapGreyKeys. On an enhanced BIOS it decides whether Grey-Up reads as 4800,
    // like the plain Up key, or keeps its own code 48E0.
    bool mapGreyKeys;
    // Four hex digits for each ReadKeyCode call. The size is also the number of calls made, so a
    // keystroke that delivers nothing, such as F11 on the standard services, must have no entry
    // here.
    std::vector<std::string> codes;
};

// Reads as many key codes as the case expects.
TEST(ConsoleKeyboard, ReadKeyCodeTurnsEachKeystrokeIntoItsCode) {
    const KeyCase cases[] = {
        {"{Enter}{Esc}{Backspace}a", true, true, {"000D", "001B", "0008", "0061"}},
        {"{F1}{Left}{Ctrl-Left}{Del}", true, true, {"3B00", "4B00", "7300", "5300"}},
        {"{Grey-Up}{Up}{Grey-Del}", true, true, {"4800", "4800", "5300"}},
        {"{Grey-Up}{Up}{Grey-Del}", true, false, {"48E0", "4800", "53E0"}},
        {"{Alt-224}{Alt-1}{Alt-132}", true, true, {"00E0", "0001", "0084"}},
        {"{Alt-224}", true, false, {"00E0"}},
        {"{F11}{F12}", true, true, {"8500", "8600"}},
        // The standard services (an older BIOS): grey keys come as the
        // other extended keys, F11 and F12 not at all.
        {"{Grey-Up}{F11}x{Up}", false, false, {"4800", "0078", "4800"}},
        {"{Alt-224}{Enter}", false, true, {"00E0", "000D"}},
    };
    for (const KeyCase& c : cases) {
        // Static so that the captureless lambda can reach them. They are assigned in separate
        // statements because a static's initializer would run for the first case alone.
        static size_t count;
        static bool map;
        count = c.codes.size();
        map = c.mapGreyKeys;
        test::Pc pc;
        pc.scenario.keyboard.enhanced = c.enhancedBios;
        pc.scenario.keyboard.keys = test::Keys(c.keys);
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision308, [] {
            Console.MapGreyKeys = map;
            // The loop stops at the expected number of codes, because another ReadKeyCode would
            // wait for a key the scenario never types.
            for (size_t i = 0; i < count; ++i) harness::Note(Hex4(console::ReadKeyCode()));
        });
        EXPECT_EQ(result.notes, c.codes) << c.keys << (c.enhancedBios ? " enhanced" : " standard")
                                         << (c.mapGreyKeys ? " mapped" : "") << " " << result.failure;
    }
}

TEST(ConsoleKeyboard, CtrlCIsAKeyLikeAnyOther) {
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("{Ctrl-C}x");
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
        harness::Note(Hex4(console::ReadKeyCode()));
        // Noted between the two reads: Ctrl-C has by then been delivered as 0003, and it must not
        // have left a break pending that would end the program at the x.
        harness::Note(Console.BreakPending ? "pending" : "no break");
        harness::Note(Hex4(console::ReadKeyCode()));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"0003", "no break", "0078"}));
    EXPECT_EQ(result.exitCode, 0);
}

TEST(ConsoleKeyboard, KeyWaitingLooksWithoutTakingWaitingOrIdling) {
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("z");
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision308, [] {
        static int idles;
        // The procedure just counts its calls. The count must stay 0, since neither a look with
        // KeyWaiting nor a read with the key already there is a wait.
        Console.IdleProcedure = [] { ++idles; };
        test::NoteLogPosition();
        harness::Note(console::KeyWaiting() ? "waiting" : "none");
        harness::Note(console::KeyWaiting() ? "waiting" : "none");
        harness::Note(Hex4(console::ReadKeyCode()));
        harness::Note(console::KeyWaiting() ? "waiting" : "none");
        test::NoteLogPosition();
        harness::Note(std::to_string(idles) + " idle");
    });
    // Five notes of the program's own plus the two log positions, which take up notes 0 and 5.
    // That is why the checks below skip these indexes.
    ASSERT_EQ(result.notes.size(), 7u) << result.failure;
    EXPECT_EQ(result.notes[1], "waiting");
    EXPECT_EQ(result.notes[2], "waiting");
    EXPECT_EQ(result.notes[3], "007A");
    EXPECT_EQ(result.notes[4], "none");
    EXPECT_EQ(result.notes[6], "0 idle");
    // Function 11h looks and 10h takes. The two KeyWaiting calls give one look each, ReadKeyCode
    // looks once more before it takes the z, and the last KeyWaiting finds nothing. An INT 28h
    // here would mean that something had idled.
    EXPECT_EQ(test::InterruptTrail(result, test::LoggedPosition(result, 0), test::LoggedPosition(result, 1)),
              (std::vector<std::string>{"16:1100", "16:1100", "16:1100", "16:1000", "16:1100"}));
}

// While ReadKeyCode waits, each empty poll calls IdleProcedure and then
// gives the time slice away (INT 28h); the DOS null function marks the
// idle calls in the log.
TEST(ConsoleKeyboard, EachEmptyPollCallsTheIdleProcedureBeforeTheDosIdleCall) {
    for (bool slices : {true, false}) {
        static bool idleSlices;
        idleSlices = slices;
        test::Pc pc;
        // The key comes at tick 3 and not at the start, so ReadKeyCode finds the buffer empty at
        // first and has to go through its idle calls.
        pc.scenario.events = {sim::Event::AtTick(3, "a key", test::Keys("k"))};
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision308, [] {
            Console.IdleSlices = idleSlices;
            Console.IdleProcedure = [] {
                pc::Registers regs{};
                regs.ax = 0x2000;
                pc::Interrupt(0x21, regs);
            };
            test::NoteLogPosition();
            harness::Note(Hex4(console::ReadKeyCode()));
            test::NoteLogPosition();
        });
        ASSERT_EQ(result.notes.size(), 3u) << result.failure;
        EXPECT_EQ(result.notes[1], "006B");
        std::vector<std::string> trail =
            test::InterruptTrail(result, test::LoggedPosition(result, 0), test::LoggedPosition(result, 1));
        // Empty polls, each followed by the idle procedure and the time
        // slice; then the poll that finds the key, and the read.
        ASSERT_GE(trail.size(), 4u);
        // The last two entries are the successful poll and the read; what is left divides into
        // rounds of three calls with time slices or two without. A trail of 11 with slices gives
        // (11 - 2) / 3 = 3 empty polls. The division rounds down, so the next check is needed to
        // catch a stray call: 12 entries also give 3, but 3 * 3 + 2 is 11.
        size_t step = slices ? 3 : 2, empty = (trail.size() - 2) / step;
        EXPECT_EQ(trail.size(), empty * step + 2) << slices;
        EXPECT_GT(empty, 0u);
        for (size_t i = 0; i < empty; ++i) {
            EXPECT_EQ(trail[i * step], "16:1100") << i;
            EXPECT_EQ(trail[i * step + 1], "21:2000") << i;
            if (slices) {
                // Just the interrupt number is compared, because what AX holds at the idle call is
                // of no interest here.
                EXPECT_EQ(trail[i * step + 2].substr(0, 3), "28:") << i;
            }
        }
        EXPECT_EQ(trail[trail.size() - 2], "16:1100");
        EXPECT_EQ(trail.back(), "16:1000");
        // Counted over the whole run and not just between the two positions, so a time slice given
        // away during start or exit would show up too.
        EXPECT_EQ(harness::Calls(result, 0x28).size(), slices ? empty : 0u) << slices;
    }
}

// Ctrl-Break while ReadKeyCode waits: what was typed goes, "^C" and a line
// break show, and the program ends with exit code 255.
TEST(ConsoleBreak, CtrlBreakWhileWaitingEndsTheProgramWith255) {
    for (int revision : {308, 300}) {
        test::Pc pc;
        pc.scenario.events = {sim::Event::AtTick(3, "Ctrl-Break and more keys", test::Keys("x{Ctrl-Break}ab"))};
        sim::RunResult result =
            test::RunWithConsole(pc.scenario, revision == 308 ? console::Revision308 : console::Revision300, [] {
                rt::Write(rt::Output) << "Taste:";
                harness::Note(Hex4(console::ReadKeyCode()));
            });
        // The program must have ended by exiting. With no note as well, this shows that
        // ReadKeyCode never returned to its caller.
        ASSERT_TRUE(result.exited) << result.failure;
        EXPECT_TRUE(result.notes.empty()) << revision;
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_SCREEN(result, (std::vector<std::string>{"Taste:^C"}));
        // The two keys behind the break were taken out of the buffer, the
        // x in front of it the BIOS dropped itself.
        std::vector<std::string> removed;
        // Function 00h returns the scan code in the high byte and the character in the low one, so
        // 1E61 is the a and 3062 the b. An x in this list would mean that it had outlived the
        // break.
        for (const sim::LogEntry& read : harness::Calls(result, 0x16, 0x00)) removed.push_back(Hex4(read.out.ax));
        EXPECT_EQ(removed, (std::vector<std::string>{"1E61", "3062"})) << revision;
        // "^" and "C" through the BIOS, whatever the output path.
        std::vector<sim::LogEntry> written = harness::Calls(result, 0x10, 0x09);
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[0].in.al(), '^');
        EXPECT_EQ(written[1].in.al(), 'C');
        // Leaving through the break must put back the cursor shape and the interrupt vectors just
        // as the program found them.
        EXPECT_EQ(result.cursorShape, result.cursorShapeAtStart);
        EXPECT_EQ(result.vectorsAtEnd, result.vectorsAtStart);
    }
}

TEST(ConsoleBreak, ABreakTypedAfterKeysComesWhenTheyHaveBeenRead) {
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("ab{Ctrl-Break}c");
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision308, [] {
        // Four reads are asked for but two return. The third meets the break and ends the program,
        // so the c is never delivered.
        for (int i = 0; i < 4; ++i) harness::Note(Hex4(console::ReadKeyCode()));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"0061", "0062"}));
    EXPECT_EQ(result.exitCode, 255);
}

TEST(ConsoleBreak, WithBreakDisabledTheZeroWordIsAKeyOfItsOwn) {
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("{Ctrl-Break}x{Ctrl-Break}");
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
        // Must be set before the first read, since the very first keystroke is a break and would
        // otherwise end the program.
        Console.BreakEnabled = false;
        harness::Note(Hex4(console::ReadKeyCode()));
        harness::Note(Hex4(console::ReadKeyCode()));
        // The second break is now at the front of the buffer. It has to count as a waiting key
        // although its code is zero, so zero cannot stand for "no key" here.
        harness::Note(console::KeyWaiting() ? "waiting" : "none");
        harness::Note(Hex4(console::ReadKeyCode()));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"0000", "0078", "waiting", "0000"}));
    EXPECT_EQ(result.exitCode, 0);
}

// One session at the keyboard: the keys, the number of ReadLine calls they feed, the strings these
// return and the rows left on the screen. The strings read are code page 437 bytes while the rows
// are ordinary source text, which is why the umlaut case spells its word once with the suffix and
// once without.
struct LineCase {
    const char* what;
    std::string keys;
    // Must match the number of Enter keys in keys, because each ReadLine uses up one.
    size_t lines;
    std::vector<std::string> read;
    std::vector<std::string> screen;
};

// Lines read through standard input: rt::ReadLine on the console device.
TEST(ConsoleLineInput, EditsEachLineWithItsTemplate) {
    // The template also holds what was typed in the current line: after abc and two Backspaces,
    // Ctrl-F brings back b and c. In the case with two Ctrl-F, the first copies the a, the second
    // adds nothing, and the b typed next makes "ab". Of 130 x's 126 are kept, which fill one row
    // of 80 and 46 cells of the next.
    const LineCase cases[] = {
        {"a line", "abc{Enter}", 1, {"abc"}, {"abc"}},
        {"Ctrl-F copies the rest of the template", "abc{Enter}{Ctrl-F}{Enter}", 2, {"abc", "abc"}, {"abc", "abc"}},
        {"Ctrl-D copies one character", "abc{Enter}{Ctrl-D}{Ctrl-D}X{Enter}", 2, {"abc", "abX"}, {"abc", "abX"}},
        {"BS erases on the screen too", "abc{Backspace}{Enter}", 1, {"ab"}, {"ab"}},
        {"Ctrl-S is BS", "abc{Ctrl-S}{Ctrl-S}{Enter}", 1, {"a"}, {"a"}},
        {"erased characters come back", "abc{Backspace}{Backspace}{Ctrl-F}{Enter}", 1, {"abc"}, {"abc"}},
        {"Esc erases the line", "abc{Esc}d{Enter}", 1, {"d"}, {"d"}},
        {"Ctrl-A is Esc", "abc{Ctrl-A}{Enter}", 1, {""}, {}},
        {"Esc on an empty line", "{Esc}{Enter}", 1, {""}, {}},
        {"a template character below a blank ends the copy",
         "a{Enter}{Ctrl-F}{Ctrl-F}b{Enter}",
         2,
         {"a", "ab"},
         {"a", "ab"}},
        {"Ctrl-Z without the EOF key", "a{Ctrl-Z}b{Enter}", 1, {"ab"}, {"ab"}},
        {"function and cursor keys do nothing", "a{F1}b{Left}{Grey-Right}c{Enter}", 1, {"abc"}, {"abc"}},
        {"other control characters do nothing", "a{Ctrl-C}{Ctrl-P}{Tab}b{Enter}", 1, {"ab"}, {"ab"}},
        {"126 characters at most",
         std::string(130, 'x') + "{Enter}",
         1,
         {std::string(126, 'x')},
         {std::string(80, 'x'), std::string(46, 'x')}},
        {"characters beyond ASCII", "Gr{Alt-129}n{Enter}", 1, {"Grün"_cp437}, {"Grün"}},
    };
    for (const LineCase& c : cases) {
        static size_t lines;
        lines = c.lines;
        test::Pc pc;
        pc.scenario.keyboard.keys = test::Keys(c.keys);
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
            for (size_t i = 0; i < lines; ++i) {
                rt::ShortString line;
                rt::ReadLine(rt::Input, line);
                harness::Note(std::string(line.Data(), line.Length()));
            }
        });
        EXPECT_EQ(result.notes, c.read) << c.what << " " << result.failure;
        // A copy, because the table is const and the rows may need padding. For a line erased with
        // Esc the table expects no rows but one line was read, so one empty row is added.
        std::vector<std::string> screen = c.screen;
        // The echo of Enter: the cursor below the last line.
        while (screen.size() < c.lines) screen.push_back("");
        EXPECT_SCREEN(result, screen) << c.what;
        // Keys through the standard read only; echo through the BIOS.
        EXPECT_TRUE(harness::Calls(result, 0x16, 0x10).empty()) << c.what;
        EXPECT_TRUE(harness::Calls(result, 0x16, 0x11).empty()) << c.what;
        // Port 3D4h selects the CRT controller's register, so no write to it means the echo does
        // not move the hardware cursor through the ports.
        EXPECT_TRUE(harness::PortAccesses(result, sim::LogEntry::Kind::PortWrite, 0x3D4).empty()) << c.what;
    }
}

// A program that never reads standard input starts the console without the
// line editor: standard input then reads as ended at once, takes no key
// and echoes nothing; with the editor the same keys make a line.
TEST(ConsoleLineInput, WithoutTheLineEditorStandardInputReadsAsEnded) {
    struct Case {
        const char* what;
        // Passed to RunWithConsole as its last argument; it is the one thing that differs between
        // the two runs.
        rt::DeviceRoutine lineInput;
        std::vector<std::string> notes;
        std::vector<std::string> screen;
    } cases[] = {
        {"line editor", console::ConsoleReadLine, {"more", "[ab]"}, {"ab"}},
        {"no line editor", console::ConsoleInputEnded, {"at end", "[]", "key waiting 1"}, {}},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.scenario.keyboard.keys = test::Keys("ab{Enter}");
        sim::RunResult result = test::RunWithConsole(
            pc.scenario, console::Revision308,
            [] {
                // Asked before anything is read. With the editor the answer must not lose the
                // line, as ReadLine still has to return "ab" afterwards.
                bool ended = rt::AtEnd(rt::Input);
                harness::Note(ended ? "at end" : "more");
                // Starts with text in it, so that "[]" proves ReadLine emptied the string at the
                // end of the input and did not just leave it alone.
                rt::ShortString line = "old";
                rt::ReadLine(rt::Input, line);
                harness::Note("[" + std::string(line.Data(), line.Length()) + "]");
                // Shows that the typed keys are still in the buffer. With the editor they have
                // gone into the line, so this note is made in the ended case alone.
                if (ended) harness::Note("key waiting " + std::to_string(console::KeyWaiting()));
            },
            c.lineInput);
        EXPECT_EQ(result.notes, c.notes) << c.what << " " << result.failure;
        EXPECT_SCREEN(result, c.screen) << c.what;
        EXPECT_EQ(result.exitCode, 0) << c.what;
    }
}

TEST(ConsoleLineInput, EscOnAnEmptyLineEchoesNothing) {
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("{Esc}{Backspace}{Enter}");
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision308, [] {
        rt::ShortString line;
        rt::ReadLine(rt::Input, line);
    });
    // Function 09h writes a character, so neither Esc nor Backspace may draw anything. Enter is
    // still echoed, which puts the cursor on row 1.
    EXPECT_TRUE(harness::Calls(result, 0x10, 0x09).empty());
    EXPECT_EQ(result.cursorRow, 1);
}

TEST(ConsoleLineInput, WithTheEofKeyCtrlZEndsTheInput) {
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("ab{Ctrl-Z}");
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
        // Without this switch Ctrl-Z is ignored, and as the scenario holds no Enter, nothing would
        // complete the line.
        Console.EofKeyEnabled = true;
        rt::ShortString line;
        rt::ReadLine(rt::Input, line);
        harness::Note(std::string(line.Data(), line.Length()));
        // The Ctrl-Z that ended the line must be remembered as the end of the input, and AtEnd
        // must not wait for more keys.
        harness::Note(rt::AtEnd(rt::Input) ? "at end" : "more");
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"ab", "at end"}));
    EXPECT_EQ(result.cursorRow, 0) << "no line end echoed";
    EXPECT_EQ(result.cursorColumn, 2);
}

TEST(ConsoleLineInput, CtrlBreakEndsTheProgramAndWithBreakDisabledIsIgnored) {
    for (bool enabled : {true, false}) {
        static bool breakEnabled;
        breakEnabled = enabled;
        test::Pc pc;
        pc.scenario.keyboard.keys = test::Keys("ab{Ctrl-Break}c{Enter}");
        sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
            Console.BreakEnabled = breakEnabled;
            rt::ShortString line;
            rt::ReadLine(rt::Input, line);
            harness::Note(std::string(line.Data(), line.Length()));
        });
        if (enabled) {
            // No note, because the break ends the program inside ReadLine, after "ab" has been
            // echoed and before a line can be returned.
            EXPECT_TRUE(result.notes.empty());
            EXPECT_EQ(result.exitCode, 255);
            EXPECT_SCREEN(result, (std::vector<std::string>{"ab^C"}));
        } else {
            // With the break disabled the keystroke leaves no trace in the line, and the c typed
            // after it follows the b.
            EXPECT_EQ(result.notes, std::vector<std::string>{"abc"});
            EXPECT_EQ(result.exitCode, 0);
        }
    }
}

}  // namespace
