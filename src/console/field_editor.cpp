/*
 * Edits one line of text in a screen field: a loop draws the visible part, waits for a key and
 * changes the text or the cursor position until the caller's test accepts the text on Enter. One
 * local EditState holds a call's working values, so the editor object keeps none between calls.
 * The field's origin is asked for once, before the first drawing moves the cursor.
 */
#include "console/field_editor.h"

#include "console/console_internal.h"
#include "rt/cp437.h"
#include "tools/tools.h"

namespace console {

using namespace detail;

constinit FieldEditor FieldEditorInstance;

namespace {

using rt::operator""_cp437;

// The characters that make up words for Ctrl-Left and Ctrl-Right: the
// digits, A-Z, a-z and the letters of code page 437 (80h-9Bh, A0h-A5h and
// E1h).
constexpr const auto& WordCharacters =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢áíóúñÑß"_cp437;

enum Key : uint16_t {
    Backspace = 0x0008,
    Enter = 0x000D,
    CtrlP = 0x0010,
    CtrlQ = 0x0011,
    Esc = 0x001B,
    Home = 0x4700,
    PgUp = 0x4900,
    Left = 0x4B00,
    Right = 0x4D00,
    End = 0x4F00,
    PgDn = 0x5100,
    Ins = 0x5200,
    Del = 0x5300,
    CtrlLeft = 0x7300,
    CtrlRight = 0x7400,
};

bool IsWordCharacter(char c) {
    // The terminator ends the scan uncompared, so character 0 counts as a separator.
    for (const char* w = WordCharacters; *w != '\0'; ++w)
        if (*w == c) return true;
    return false;
}

// Read afresh for each character stored, so Ins takes effect without a flag of Edit's own.
bool InsertState() { return (pc::ReadByte(BiosData(ShiftFlags)) & 0x80) != 0; }

// One Edit call's working values; positions are 1-based.
struct EditState {
    ShortString result;
    // The cursor's position; Edit's moves keep it within 1 to Length() + 1, which is 256 behind a
    // full text and too much for a byte.
    int16_t index;
    // The position of the first visible character, 1 while the view is not scrolled.
    int16_t offset;
    bool firstKey;

    int16_t Length() const { return result.Length(); }
    char At(int16_t position) const { return result[static_cast<uint8_t>(position - 1)]; }

    void Restart(const ShortString& text) {
        result = text;
        offset = 1;
        index = static_cast<int16_t>(Length() + 1);
    }

    void DeleteAt(int16_t position) {
        // Covers Del behind the last character and in an empty text.
        if (position > Length()) return;
        char* text = result.MutableData();
        for (int16_t i = position; i < Length(); ++i) text[i - 1] = text[i];
        result.SetLength(static_cast<uint8_t>(Length() - 1));
    }

    void Insert(uint8_t c) {
        if (firstKey) {
            // Typing as the very first key replaces the whole text.
            result.Clear();
            offset = 1;
            index = 1;
        }
        // Index 256 stands behind a full text, where nothing can be added. The control codes are
        // refused even after Ctrl-P.
        if (index > ShortString::Capacity || c == 0x07 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D) return;
        if (InsertState() || index > Length()) {
            // At 255 characters the last one falls off.
            uint8_t length = static_cast<uint8_t>(Length() < ShortString::Capacity ? Length() + 1 : Length());
            char* text = result.MutableData();
            // Works from the end down, so each character moves before its place is overwritten: c
            // typed at index 3 of "abd" first moves d to position 4.
            for (int16_t i = length; i > index; --i) text[i - 1] = text[i - 2];
            text[index - 1] = static_cast<char>(c);
            result.SetLength(length);
        } else {
            result.Set(static_cast<uint8_t>(index - 1), static_cast<char>(c));
        }
        ++index;
    }

    // To the first character of the word left of the cursor, at most to 1.
    void WordLeft() {
        if (index <= 1) return;
        --index;
        while (index > 1 && !IsWordCharacter(At(index - 1))) --index;
        if (index <= 1) return;
        --index;
        while (index > 1 && IsWordCharacter(At(index - 1))) --index;
    }

    // To the first character of the next word; where none follows, behind
    // the text, where typing goes on at its end.
    void WordRight() {
        // From index 1 of "one two" the first loop stops at 4, the space, and the second at 5, the
        // t; from 5 the move ends at 8, behind the text.
        if (index > Length()) return;
        ++index;
        while (index <= Length() && IsWordCharacter(At(index))) ++index;
        if (index > Length()) return;
        ++index;
        while (index <= Length() && !IsWordCharacter(At(index))) ++index;
    }

    ShortString Visible(uint8_t width) const {
        return tools::PadToLength(tools::RestAfter(result, static_cast<uint8_t>(offset - 1)), width, ' ');
    }
};

}  // namespace

ShortString FieldEditor::Edit(ShortString initial, uint8_t width, AcceptFunction accept, uint16_t a, uint16_t b) {
    uint16_t x, y;
    GetFieldOrigin(x, y);
    EditState s;
    s.Restart(initial);
    s.firstKey = true;
    bool literalNext = false;
    for (;;) {
        // While the view is scrolled, the cursor stands in the cell right
        // of the last visible character.
        if (s.index < s.offset) s.offset = s.index;
        // With width 10 and 20 characters, index 21 gives offset 11: positions 11 to 20 show and
        // the cursor is in column 10. Left then makes the index 20 and the offset 10, so the text
        // slides under a fixed cursor until the offset is 1 again.
        if (s.index > s.offset + width || (s.index < s.offset + width && s.offset > 1))
            s.offset = static_cast<int16_t>(s.index - width);
        ShowField(x, y, s.Visible(width), static_cast<uint8_t>(s.index - s.offset), width, true);
        uint16_t key = ReadKeyCode();
        if (literalNext) {
            s.Insert(static_cast<uint8_t>(key));
            // Ctrl-P or Ctrl-Q has already cleared firstKey, so a literal character never replaces
            // the initial text.
            literalNext = false;
            continue;
        }
        switch (key) {
            case Enter:
                // The test gets the working text itself, so its changes are what is drawn and
                // returned.
                if (accept(s.result, a, b)) {
                    ShowField(x, y, s.Visible(width), static_cast<uint8_t>(s.index - s.offset), width, false);
                    PlaceCursor(x, y);
                    return s.result;
                }
                break;
            case Esc:
                s.Restart(ShortString());
                break;
            case PgUp:
            case PgDn:
                // firstKey is cleared below, so typing after this edits the restored text instead
                // of replacing it.
                s.Restart(initial);
                break;
            case Left:
                if (s.index > 1) --s.index;
                break;
            case Right:
                if (s.index <= s.Length()) ++s.index;
                break;
            case Home:
                s.index = 1;
                break;
            case End:
                s.index = static_cast<int16_t>(s.Length() + 1);
                break;
            case Del:
                s.DeleteAt(s.index);
                break;
            case Backspace:
                if (s.index > 1) s.DeleteAt(--s.index);
                break;
            case CtrlLeft:
                s.WordLeft();
                // The view is worked out anew from 1. Left at 11, a jump to index 5 with width 10
                // would give offset 5 and then -5.
                s.offset = 1;
                break;
            case CtrlRight:
                s.WordRight();
                s.offset = 1;
                break;
            case CtrlP:
            case CtrlQ:
                literalNext = true;
                break;
            case Ins:  // the keyboard BIOS keeps the insert state itself
                break;
            default:
                if (key < 0x100) s.Insert(static_cast<uint8_t>(key));
        }
        s.firstKey = false;
    }
}

void FieldEditor::ShowField(uint16_t x, uint16_t y, const ShortString& text, uint8_t cursorColumn, uint8_t width,
                            bool) {
    MoveCursor(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
    // The padding wipes what a longer text left behind; writing moves the cursor, so it is placed
    // afterwards.
    rt::Write(rt::Output) << tools::PadToLength(text, width, ' ');
    MoveCursor(static_cast<uint8_t>(x + cursorColumn), static_cast<uint8_t>(y));
}

void FieldEditor::GetFieldOrigin(uint16_t& x, uint16_t& y) {
    x = CursorColumn();
    y = CursorRow();
}

void FieldEditor::PlaceCursor(uint16_t x, uint16_t y) { MoveCursor(static_cast<uint8_t>(x), static_cast<uint8_t>(y)); }

}  // namespace console
