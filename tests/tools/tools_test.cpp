// Switches on the command tail and the text helpers.
#include "tools/tools.h"

#include <gtest/gtest.h>

#include "harness/cp437.h"
#include "harness/run.h"
#include "rt/program.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

using rt::ShortString;

// Converts to code page 437 before filling the string, so that a letter such as ä, two bytes in
// UTF-8, counts as one character. Text beyond 255 characters is cut, as ShortString holds no more.
ShortString S(const std::string& utf8) {
    std::string bytes = harness::Utf8ToCp437(utf8);
    ShortString text;
    for (char c : bytes) text.Append(c);
    return text;
}

// Passes the length along with the bytes, so a zero byte inside the text does not end it before
// the conversion.
std::string U(const ShortString& text) { return harness::Cp437ToUtf8(std::string(text.Data(), text.Length()), true); }

// What stands between a slash and the next slash or the end must equal the name once blanks and
// tabs at its end are gone: "/OFF/EJECT" holds both switches, "/OFF X" does not hold OFF. A longer
// switch that starts with the same letters hides the exact one behind it, so "/OFFICE /OFF" counts
// as absent.
TEST(SwitchGiven, OnTheCommandTailAsDosPassesIt) {
    struct Case {
        const char* tail;
        const char* name;
        bool caseSensitive;
        bool given;
    } cases[] = {
        {"", "OFF", false, false},
        {" /off", "OFF", false, true},
        {" /OFFX", "OFF", false, false},
        {" /OFF X", "OFF", false, false},
        {" /OFF/EJECT", "OFF", false, true},
        {" /OFF/EJECT", "EJECT", false, true},
        {" /OFF /EJECT", "OFF", false, true},
        {" /OFFICE /OFF", "OFF", false, false},
        {" A/OFF", "OFF", false, true},
        {" /OFF \t", "OFF", false, true},
        {" /?", "?", true, true},
        {" /nl", "NL", false, true},
        {" /nl", "NL", true, false},
        {" /NL", "NL", true, true},
        {" OFF", "OFF", false, false},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.Tail(c.tail);
        const char* name = c.name;
        bool caseSensitive = c.caseSensitive;
        sim::RunResult result = test::RunInProgram(
            pc.scenario, [=] { harness::Note(tools::SwitchGiven(name, caseSensitive) ? "given" : "absent"); });
        // A run that ended early leaves no note; stopping here keeps notes[0] from reading an
        // empty list and shows the run's own failure text.
        ASSERT_EQ(result.notes.size(), 1u) << result.failure;
        EXPECT_EQ(result.notes[0], c.given ? "given" : "absent") << "'" << c.tail << "' asking for " << c.name;
    }
}

// A tail that holds anything beyond the known switches (each once) and
// blanks; "ADD" takes a value behind a blank, and Lidra's text in front of
// the first switch is its drive.
TEST(UnknownSwitch, EveryPartOfTheTailMustBeAKnownSwitch) {
    // Three names in one array, each ended by a zero byte; the literal itself supplies the last
    // one. It must stay an array, as a std::string made from it would end behind "?". A name that
    // begins with a digit from 0 to 7 could not follow "\0" directly, because the digit would
    // become part of the octal escape.
    static constexpr char Names[] = "?\0OFF\0ADD";
    struct Case {
        const char* tail;
        bool textInFront;
        bool unknown;
    } cases[] = {
        {"", false, false},
        {"   ", false, false},
        {" /off", false, false},
        {" /OFF /?", false, false},
        {"/OFF/?", false, false},
        {" /OFF \t", false, false},
        {" /ADD", false, false},
        {" /ADD Spiele 1", false, false},
        {" /add Spiele/OFF", false, false},
        {" /OF", false, true},
        {" OFF", false, true},
        {" -OFF", false, true},
        {" /OFFX", false, true},
        {" /OFF X", false, true},
        {" /", false, true},
        {" /OFF /", false, true},
        {" /OFF /OFF", false, true},
        {" /OFFICE /OFF", false, true},
        {" / OFF", false, true},
        {" /ADDSpiele", false, true},
        {" /ADD A /ADD B", false, true},
        {" x/OFF", false, true},
        {" F: /OFF", true, false},
        {" EF", true, false},
        {" F: /X", true, true},
    };
    // A value may hold blanks and ends at the next slash: "/add Spiele/OFF" is ADD with "Spiele",
    // then OFF. Allowing text in front excuses only what stands before the first slash, so " EF"
    // passes whole while the X in " F: /X" is still unknown.
    for (const Case& c : cases) {
        test::Pc pc;
        pc.Tail(c.tail);
        bool textInFront = c.textInFront;
        sim::RunResult result = test::RunInProgram(pc.scenario, [=] {
            harness::Note(tools::UnknownSwitch(Names, 3, 2, textInFront) ? "unknown" : "known");
        });
        ASSERT_EQ(result.notes.size(), 1u) << result.failure;
        EXPECT_EQ(result.notes[0], c.unknown ? "unknown" : "known") << "'" << c.tail << "'";
    }
}

// The text behind a switch, up to the next one, in the tail's own case
// and untrimmed; a switch that does not stand there gives none.
TEST(SwitchText, TheTextBehindASwitchUpToTheNext) {
    // Letters directly behind the name count as its text here: "/ADDX" asked for ADD gives "X",
    // where SwitchGiven wants the whole name and UnknownSwitch refuses "/ADDSpiele".
    struct Case {
        const char* tail;
        const char* name;
        bool caseSensitive;
        const char* value;  // null: absent
    } cases[] = {
        {"", "ADD", false, nullptr},
        {" /add Meine Spiele", "ADD", false, " Meine Spiele"},
        {" /ADD", "ADD", false, ""},
        {" /ADDX", "ADD", false, "X"},
        {" /ADD Spiele /CHANGE", "ADD", false, " Spiele "},
        {" /CHANGE /ADD Spiele", "CHANGE", false, " "},
        {" /add x", "ADD", true, nullptr},
        {" ADD x", "ADD", false, nullptr},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.Tail(c.tail);
        const char* name = c.name;
        bool caseSensitive = c.caseSensitive;
        sim::RunResult result = test::RunInProgram(pc.scenario, [=] {
            static rt::ShortString value;
            bool given = tools::SwitchText(name, caseSensitive, value);
            // The brackets keep a switch without text, "[]", apart from an absent one, and show
            // the blanks that must survive, as in "[ Spiele ]".
            harness::Note(given ? "[" + std::string(value.Data(), value.Length()) + "]" : "absent");
        });
        ASSERT_EQ(result.notes.size(), 1u) << result.failure;
        // The null check comes first because std::string must not be built from a null pointer.
        EXPECT_EQ(result.notes[0], c.value ? "[" + std::string(c.value) + "]" : "absent") << "'" << c.tail << "'";
    }
}

TEST(CommandTail, IsCopiedWholeAsTheProgramSegmentPrefixHoldsIt) {
    // The prefix is written here directly: what DOS itself keeps of a long
    // command line is the simulated DOS's business (SimulatedDos tests).
    for (size_t length : {0u, 1u, 125u, 126u}) {
        // Length 0 needs its own branch: length - 1 would wrap around to the largest size_t.
        // Otherwise the blank counts as one character, so 126 gives a blank and 125 times x.
        std::string tail = length == 0 ? "" : " " + std::string(length - 1, 'x');
        // Static, so that the lambda below can read it without a capture.
        static std::string written;
        written = tail;
        test::Pc pc;
        sim::RunResult result = harness::Run(pc.scenario, [] {
            // A segment counts in units of 16 bytes, so this is the linear address of the prefix.
            // The length byte goes to 80h, the text from 81h on and a carriage return behind it;
            // with 126 characters that return lands on FFh, the last byte of the prefix.
            uint32_t prefix = sim::layout::PrefixSegment * 16u;
            sim::Current().Poke(prefix + 0x80, static_cast<uint8_t>(written.size()));
            for (size_t i = 0; i < written.size(); ++i)
                sim::Current().Poke(prefix + 0x81 + static_cast<uint32_t>(i), static_cast<uint8_t>(written[i]));
            sim::Current().Poke(prefix + 0x81 + static_cast<uint32_t>(written.size()), '\r');
            static constexpr rt::ModuleStart modules[] = {tools::StartTools};
            // The prefix must be complete before this call, since the tail is taken over while the
            // program starts and the body sees only the copy.
            rt::RunProgram(modules, 1,
                           [] { harness::Note(std::string(tools::CommandTail.Data(), tools::CommandTail.Length())); });
        });
        ASSERT_EQ(result.notes.size(), 1u) << result.failure;
        EXPECT_EQ(result.notes[0], tail) << "length " << length;
    }
}

TEST(CommandTail, ALengthByteBeyondThePrefixIsReadAsItsLast127Bytes) {
    // A damaged prefix: its length byte claims 255 characters. The copy
    // stops at the prefix's end, 81h to FFh.
    test::Pc pc;
    pc.Tail(" /OFF");
    sim::RunResult result = harness::Run(pc.scenario, [] {
        uint32_t prefix = sim::layout::PrefixSegment * 16u;
        sim::Current().Poke(prefix + 0x80, 0xFF);
        // " /OFF" fills 81h to 85h and its carriage return 86h, so the filler starts at 87h and
        // runs to FFh, 121 bytes.
        for (uint32_t at = prefix + 0x87; at < prefix + 0x100; ++at) sim::Current().Poke(at, 'y');
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, [] {
            harness::Note(std::string(tools::CommandTail.Data(), tools::CommandTail.Length()));
            harness::Note(tools::SwitchGiven("OFF", false) ? "off" : "no");
        });
    });
    ASSERT_EQ(result.notes.size(), 2u) << result.failure;
    // 5 characters, the carriage return and 121 times y make the 127 bytes from 81h to FFh.
    EXPECT_EQ(result.notes[0], " /OFF\ry" + std::string(120, 'y'));
    // The length byte, not the carriage return, ends the tail, so the text behind the slash is
    // longer than "OFF" and no longer matches.
    EXPECT_EQ(result.notes[1], "no");
}

TEST(SwitchValue, TakesTheTextUpToTheNextSwitchUntrimmed) {
    tools::FillUpperCaseTable();  // StartTools builds it in a program run
    ShortString line = " /X 12 /Y";
    // The second argument is the answer for a switch that is missing, as Z is here. Y stands at
    // the end of the line with nothing behind it, which is an empty text and not the default.
    EXPECT_EQ(U(tools::SwitchValue("X", "none", line, false)), " 12 ");
    EXPECT_EQ(U(tools::SwitchValue("Z", "none", line, false)), "none");
    EXPECT_EQ(U(tools::SwitchValue("x", "none", line, true)), "none");
    EXPECT_EQ(U(tools::SwitchValue("Y", "none", line, false)), "");
    EXPECT_EQ(U(tools::SwitchValue("", "none", line, false)), " ");
    EXPECT_EQ(U(tools::SwitchValue("", "none", "no switch", false)), "no switch");
    EXPECT_EQ(U(tools::SwitchValue(S("ä"), "none", S(" /Ärger"), false)), "rger") << "upper-casing through the table";
}

TEST(TextHelpers, Table) {
    tools::FillUpperCaseTable();  // StartTools builds it in a program run
    EXPECT_EQ(U(tools::UpperCase(S("größe"))), "GRÖßE");
    EXPECT_EQ(U(tools::UpperCase(S("été"))), "ÉTÉ");
    // Code page 437 has no capital À or Ô, so these letters lose their accent; É exists and keeps
    // it.
    EXPECT_EQ(U(tools::UpperCase(S("àô"))), "AO");
    EXPECT_EQ(U(tools::UpperCase(S("{a-z}"))), "{A-Z}");

    ShortString blanks = S(" \t ");
    // A zero byte counts as a blank for TrimBlanks, like the space and the tab. It goes from the
    // ends only: the space in "AB CD" stays.
    blanks.Append('\0');
    tools::TrimBlanks(blanks);
    EXPECT_EQ(U(blanks), "");
    ShortString inner = S("\tAB CD");
    inner.Append('\0');
    tools::TrimBlanks(inner);
    EXPECT_EQ(U(inner), "AB CD");

    EXPECT_EQ(U(tools::LeftPart("ABC", 0)), "");
    EXPECT_EQ(U(tools::LeftPart("ABC", 2)), "AB");
    // Counts beyond the text are clipped: LeftPart then gives the whole text, RestAfter nothing.
    // PadToLength also shortens, so its result has exactly the length asked for.
    EXPECT_EQ(U(tools::LeftPart("ABC", 9)), "ABC");
    EXPECT_EQ(U(tools::RestAfter("ABC", 3)), "");
    EXPECT_EQ(U(tools::RestAfter("ABC", 1)), "BC");
    EXPECT_EQ(U(tools::RestAfter("ABC", 255)), "");
    EXPECT_EQ(U(tools::PadToLength("AB", 4, '.')), "AB..");
    EXPECT_EQ(U(tools::PadToLength("ABCDEF", 4, '.')), "ABCD");
    EXPECT_EQ(U(tools::PadToLength("AB", 0, '.')), "");
    EXPECT_EQ(tools::PadToLength("", 255, '-').Length(), 255);

    EXPECT_TRUE(tools::TestBit(0, 1));
    EXPECT_TRUE(tools::TestBit(31, 0x80000000u));
    // This mask has every bit set but bit 11 (800h), so a test of a neighbouring bit would show.
    EXPECT_FALSE(tools::TestBit(11, 0xFFFFF7FFu));
    // A shift of a 32-bit value by 32 or more is undefined in C++, and x86 uses only the low five
    // bits of the count, which would turn bit 32 into bit 0. Such numbers must give false even
    // with all bits set.
    for (uint8_t bit : {32, 33, 255}) EXPECT_FALSE(tools::TestBit(bit, 0xFFFFFFFFu)) << int(bit);
}

TEST(UpperCaseTable, MapsExactlyTheLettersAndLeavesEverythingElse) {
    tools::FillUpperCaseTable();  // StartTools builds it in a program run
    std::map<int, int> mapped;
    for (int c = 'a'; c <= 'z'; ++c) mapped[c] = c - 'a' + 'A';
    // Each pair is a code and the code expected in its place. Several may share a target: 83h, 85h
    // and A0h all become 41h. With a to z that makes 51 changed entries; the other 205 must map to
    // themselves.
    const int national[][2] = {{0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41},
                               {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45},
                               {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F},
                               {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
                               {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5}};
    EXPECT_EQ(std::size(national), 25u);
    for (const auto& pair : national) mapped[pair[0]] = pair[1];
    for (int c = 0; c < 256; ++c) {
        // Asks count first, because mapped[c] on a missing key would insert a 0 and expect that in
        // place of c.
        int expected = mapped.count(c) ? mapped[c] : c;
        EXPECT_EQ(tools::UpperCaseTable[c], expected) << std::hex << "entry " << c;
    }
}

TEST(ShortString, CutsAt255Characters) {
    ShortString text(std::string(300, 'a').c_str());
    EXPECT_EQ(text.Length(), 255);
    // The string is full, so none of these adds anything, not even the string appended to itself;
    // the last character is still an a from the constructor.
    text.Append('b').Append("cd").Append(text);
    EXPECT_EQ(text.Length(), 255);
    EXPECT_EQ(text.Last(), 'a');
    EXPECT_EQ(text[255], '\0') << "reading past the end gives 0, not a byte beyond";
}

}  // namespace
