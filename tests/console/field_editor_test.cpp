// Revision 3.00's field editor, run from scripted keys. Each Enter hands
// the text to the acceptance test, which records what the field shows at
// that moment: the field's cells and the cursor's cell within it.
#include "console/field_editor.h"

#include <gtest/gtest.h>

#include "harness/cp437.h"
#include "harness/run.h"
#include "rt/cp437.h"
#include "rt/text_file.h"
#include "sim/machine.h"
#include "support/console_program.h"
#include "support/scenario_builder.h"

namespace {

using rt::operator""_cp437;
using console::FieldEditorInstance;
using rt::ShortString;

// The length of the prompt that RunEdit writes; both must change together, as Field cuts the row
// and counts the cursor from here.
constexpr int FieldColumn = 6;  // behind "Name: "

// Shared through a global because Accept's signature, set by the editor, has no room for it.
// RunEdit sets it before the run starts.
uint8_t fieldWidth;
int refusals;  // how many Enters the acceptance test refuses first

std::string Text(const ShortString& text) { return std::string(text.Data(), text.Length()); }

// "cells|cursor": the field as shown, and where the cursor stands in it.
std::string Field() {
    // Reads the simulated screen while the program is still running, so it shows the field at the
    // moment of Enter and not the final drawing. The cursor may stand one past the last cell: 5 in
    // a field of width 5.
    sim::VideoBios& screen = sim::Current().Screen();
    std::string row = screen.TextRows()[0].substr(FieldColumn, fieldWidth);
    return harness::Cp437ToUtf8(row, true) + "|" + std::to_string(screen.CursorColumn() - FieldColumn);
}

// The editor has to hand through the two values given to Edit, 11 and 22; if either is lost, the
// note gets a suffix and no longer matches.
bool Accept(ShortString& result, uint16_t a, uint16_t b) {
    harness::Note(Field() + " " + harness::Cp437ToUtf8(Text(result), true) + (a == 11 && b == 22 ? "" : " (a, b lost)"));
    // The old value is compared and then lowered: with refusals = 1 the first Enter sees 1 and is
    // refused, the second sees 0 and is accepted.
    return refusals-- <= 0;
}

struct EditCase {
    const char* what;
    std::string initial;  // code page 437
    uint8_t width;
    std::string keys;
    std::vector<std::string> atEnter;  // what Accept recorded, Enter by Enter
    std::string result;                // code page 437
    // Each refused Enter leaves a note as well, so atEnter needs one entry more than this number.
    int refuse = 0;
};

sim::RunResult RunEdit(const EditCase& c) {
    // A static pointer lets the program's lambda reach the case without a capture. It points at
    // the caller's object, which outlives the run.
    static const EditCase* current;
    current = &c;
    fieldWidth = c.width;
    refusals = c.refuse;
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys(c.keys);
    return test::RunWithConsole(pc.scenario, console::Revision300, [] {
        // No position is passed to Edit: the field starts where the cursor stands, so this prompt
        // is what puts it in column 6.
        rt::Write(rt::Output) << "Name: ";
        ShortString result =
            FieldEditorInstance.Edit(ShortString(current->initial.c_str()), current->width, Accept, 11, 22);
        harness::Note("= " + Text(result));
    });
}

// Defined ahead of the table on purpose: objects of one source file are initialised in order, and
// EditCases copies this string while it is being built.
const std::string Twelve = "ABCDEFGHIJKL";

// An entry such as "Hallo     |5 Hallo" gives the ten visible cells, the cursor's cell and the
// whole text. In a scrolled view the first two cover only a part: End in twelve letters and width
// 5 shows HIJKL with the cursor behind L. One Left then shows GHIJK|5, so the cursor keeps its
// cell while the text moves. Editing begins in the overwrite state, with the cursor behind the
// text.
const EditCase EditCases[] = {
    {"the text, padded, the cursor behind it", "Hallo", 10, "{Enter}", {"Hallo     |5 Hallo"}, "Hallo"},
    {"a character as the first key replaces the text", "Hallo", 10, "x{Enter}", {"x         |1 x"}, "x"},
    {"insert state: the new character fifth", "Hallo", 10, "{Ins}{Left}x{Enter}", {"Hallxo    |5 Hallxo"}, "Hallxo"},
    {"overwrite state: the new character last", "Hallo", 10, "{Left}x{Enter}", {"Hallx     |5 Hallx"}, "Hallx"},
    {"PgUp brings the initial text back",
     "Hallo",
     10,
     "{Backspace}{Backspace}ab{PgUp}{Enter}",
     {"Hallo     |5 Hallo"},
     "Hallo"},
    {"PgDn too", "Hallo", 10, "{Home}{Del}{PgDn}{Enter}", {"Hallo     |5 Hallo"}, "Hallo"},
    {"Esc empties the text", "Hallo", 10, "{Esc}{Enter}", {"          |0 "}, ""},
    {"a scrolled view: the cursor right of the last visible character",
     Twelve,
     5,
     "{End}{Enter}",
     {"HIJKL|5 " + Twelve},
     Twelve},
    {"moving left scrolls back one at a time",
     Twelve,
     5,
     "{End}{Left}{Enter}{Left}{Left}{Enter}",
     {"GHIJK|5 " + Twelve, "EFGHI|5 " + Twelve},
     Twelve,
     1},
    {"Home shows the start", Twelve, 5, "{Home}{Enter}", {"ABCDE|0 " + Twelve}, Twelve},
    {"Right at the end and Left at the start do nothing", "ab", 5, "{Right}{Home}{Left}{Enter}", {"ab   |0 ab"}, "ab"},
    {"BS at the start and Del at the end do nothing",
     "Hallo",
     10,
     "{Home}{Backspace}{End}{Del}{Enter}",
     {"Hallo     |5 Hallo"},
     "Hallo"},
    {"Del and BS inside", "Hallo", 10, "{Home}{Del}{End}{Left}{Backspace}{Enter}", {"alo       |2 alo"}, "alo"},
    {"Ctrl-P takes the next key as a character", "", 10, "{Ctrl-P}{Ctrl-A}{Enter}", {"☺         |1 ☺"}, "\x01"},
    {"Ctrl-Q too", "a", 10, "{End}{Ctrl-Q}{Esc}{Enter}", {"a←        |2 a←"}, "a\x1B"},
    {"Ctrl-P and Enter: no CR stored, the edit goes on",
     "ab",
     10,
     "{End}{Ctrl-P}{Enter}{Enter}",
     {"ab        |2 ab"},
     "ab"},
    {"BEL, BS, TAB, LF and CR never go in",
     "",
     10,
     "{Right}a{Tab}{Ctrl-G}{Ctrl-J}{Ctrl-P}{Ctrl-H}{Ctrl-P}{Ctrl-M}b{Enter}",
     {"ab        |2 ab"},
     "ab"},
    {"a refused Enter goes on, without the first-key rule",
     "Hallo",
     10,
     "{Enter}y{Enter}",
     {"Hallo     |5 Hallo", "Halloy    |6 Halloy"},
     "Halloy",
     1},
    {"Ctrl-Left to the first character of the word before",
     "ab,cd",
     10,
     "{Home}{Right}{Right}{Right}{Ctrl-Left}{Enter}",
     {"ab,cd     |0 ab,cd"},
     "ab,cd"},
    {"Ctrl-Right to the first character of the next word",
     "ab,cd",
     10,
     "{Home}{Ctrl-Right}{Enter}",
     {"ab,cd     |3 ab,cd"},
     "ab,cd"},
    {"Ctrl-Left over non-word characters only ends at the start",
     ",,,a",
     10,
     "{End}{Left}{Ctrl-Left}{Enter}",
     {",,,a      |0 ,,,a"},
     ",,,a"},
    {"Ctrl-Right from the last word goes behind the text",
     "ab cd",
     10,
     "{Home}{Ctrl-Right}{Ctrl-Right}{Enter}",
     {"ab cd     |5 ab cd"},
     "ab cd"},
    {"Ctrl-Right from the last character too",
     "ab cd",
     10,
     "{End}{Left}{Ctrl-Right}{Enter}",
     {"ab cd     |5 ab cd"},
     "ab cd"},
    {"Ctrl-Right over trailing blanks too", "ab  ", 10, "{Home}{Ctrl-Right}{Enter}", {"ab        |4 ab  "}, "ab  "},
    {"national letters belong to words",
     "Grüße x"_cp437,
     10,
     "{Home}{Ctrl-Right}{Enter}",
     {"Grüße x   |6 Grüße x"},
     "Grüße x"_cp437},
    {"Ctrl-Right into a scrolled view",
     Twelve + " MN",
     5,
     "{Home}{Ctrl-Right}{Enter}",
     {"IJKL |5 " + Twelve + " MN"},
     Twelve + " MN"},
    // From a scrolled view to a word that starts inside the first field's
    // width: the view goes back to the text's start.
    {"Ctrl-Left out of a scrolled view",
     "abc defghijkl",
     5,
     "{End}{Enter}{Ctrl-Left}{Enter}{Ctrl-Left}{Enter}",
     {"hijkl|5 abc defghijkl", "abc d|4 abc defghijkl", "abc d|0 abc defghijkl"},
     "abc defghijkl",
     2},
    {"Ctrl-Left within a scrolled view",
     "abcdefgh ijklmnop",
     5,
     "{End}{Ctrl-Left}{Enter}",
     {"efgh |5 abcdefgh ijklmnop"},
     "abcdefgh ijklmnop"},
    {"extended keys without a meaning do nothing", "ab", 10, "{F1}{Up}{Grey-PgUp}{Enter}", {"ab        |2 ab"}, "ab"},
};

TEST(FieldEditor, EditsFromScriptedKeys) {
    for (const EditCase& c : EditCases) {
        sim::RunResult result = RunEdit(c);
        std::vector<std::string> expected = c.atEnter;
        // RunEdit notes the returned text last, behind the notes of the Enters, so a lost or extra
        // Enter also fails this comparison.
        expected.push_back("= " + c.result);
        EXPECT_EQ(result.notes, expected) << c.what << " " << result.failure;
        // At the end the field is drawn once more and the cursor goes to
        // its start.
        EXPECT_EQ(result.cursorColumn, FieldColumn) << c.what;
        EXPECT_EQ(result.cursorRow, 0) << c.what;
        EXPECT_EQ(result.exitCode, 0) << c.what;
    }
}

// The limit applies to the text and not to the field, which is only ten cells wide here. At the
// limit an insertion in front pushes out the last character: 255 a's and a b leave b and 254 a's.
// Overwriting needs no room and still works.
TEST(FieldEditor, KeepsAtMost255Characters) {
    std::string full(255, 'a');
    const EditCase cases[] = {
        {"inserting at the front drops the last",
         full,
         10,
         "{Ins}{Home}b{Enter}",
         {"baaaaaaaaa|1 b" + std::string(254, 'a')},
         "b" + std::string(254, 'a')},
        {"behind the 255th character nothing goes in", full, 10, "{End}b{Enter}", {"aaaaaaaaaa|10 " + full}, full},
        {"overwriting the 255th",
         full,
         10,
         "{End}{Left}b{Enter}",
         {"aaaaaaaaab|10 " + std::string(254, 'a') + "b"},
         std::string(254, 'a') + "b"},
    };
    for (const EditCase& c : cases) {
        sim::RunResult result = RunEdit(c);
        std::vector<std::string> expected = c.atEnter;
        expected.push_back("= " + c.result);
        EXPECT_EQ(result.notes, expected) << c.what << " " << result.failure;
    }
}

TEST(FieldEditor, TheAcceptanceTestMayChangeTheText) {
    fieldWidth = 8;
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("abc{Enter}");
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
        // The text is passed by reference, and what the test leaves in it is what Edit returns.
        // The values 4 and 2 become the digits appended to "abc", which also proves that they
        // arrive in the right order.
        ShortString edited = FieldEditorInstance.Edit(
            "", 8,
            [](ShortString& text, uint16_t a, uint16_t b) {
                text.Append(static_cast<char>('0' + a)).Append(static_cast<char>('0' + b));
                return true;
            },
            4, 2);
        harness::Note(Text(edited));
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"abc42"});
    EXPECT_EQ(harness::ScreenRow(result, 0), "abc42") << "the last drawing shows it";
}

TEST(FieldEditor, CtrlBreakEndsTheProgram) {
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("ab{Ctrl-Break}");
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
        // Edit does not return here: the break ends the program from inside it with exit code 255,
        // so the note that follows must be missing.
        FieldEditorInstance.Edit(
            "", 8, [](ShortString&, uint16_t, uint16_t) { return true; }, 0, 0);
        harness::Note("not reached");
    });
    EXPECT_TRUE(result.notes.empty());
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(harness::ScreenRow(result, 0), "ab^C") << "at the cursor, behind the b";
}

// Edit reaches the field's drawing, origin and cursor only through the
// virtual operations, so a derived editor puts them where it likes.
class FramedEditor : public console::FieldEditor {
public:
    // Records the arguments and then lets the base class draw, so both the calls and the screen
    // can be checked. The text arrives padded to the field's width, and active is false only for
    // the drawing at the end.
    void ShowField(uint16_t x, uint16_t y, const ShortString& text, uint8_t cursorColumn, uint8_t width,
                   bool active) override {
        harness::Note(std::string(active ? "draw " : "last ") + std::to_string(x) + "," + std::to_string(y) + " [" +
                  Text(text) + "] " + std::to_string(cursorColumn));
        FieldEditor::ShowField(x, y, text, cursorColumn, width, active);
    }
    // Ignores the cursor and names a fixed place. The coordinates count from 1, so 20,4 is column
    // 19 and row 3 on the zero-based screen.
    void GetFieldOrigin(uint16_t& x, uint16_t& y) override {
        x = 20;
        y = 4;
    }
    // Notes where the editor wanted the cursor but puts it in the top left corner; the final
    // cursor at 0,0 shows that this override, and not the base class, had the last word.
    void PlaceCursor(uint16_t x, uint16_t y) override {
        harness::Note("place " + std::to_string(x) + "," + std::to_string(y));
        console::MoveCursor(1, 1);
    }
};

// Right changes nothing at the end of the text but still causes a drawing, and it uses up the
// first-key rule: x is appended to "ab" instead of replacing it.
TEST(FieldEditor, ReachesTheOtherOperationsThroughTheVirtualTable) {
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("{Right}x{Enter}");
    sim::RunResult result = test::RunWithConsole(pc.scenario, console::Revision300, [] {
        static FramedEditor framed;
        // Edit is called through the base type, so the notes can only come from its own calls
        // being dispatched to the overrides.
        console::FieldEditor& editor = framed;
        harness::Note(Text(editor.Edit(
            "ab", 4, [](ShortString&, uint16_t, uint16_t) { return true; }, 0, 0)));
    });
    // One drawing at the start and one after each of the two keys, then the inactive drawing, the
    // cursor's placement and finally the returned text without its padding.
    EXPECT_EQ(result.notes, (std::vector<std::string>{"draw 20,4 [ab  ] 2", "draw 20,4 [ab  ] 2", "draw 20,4 [abx ] 3",
                                                      "last 20,4 [abx ] 3", "place 20,4", "abx"}));
    // Nineteen blanks stand in front because the origin's column 20 counts from 1.
    EXPECT_EQ(harness::ScreenRow(result, 3), std::string(19, ' ') + "abx");
    EXPECT_EQ(result.cursorColumn, 0);
    EXPECT_EQ(result.cursorRow, 0);
}

}  // namespace
