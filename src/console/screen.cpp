// Line, window, cursor and colour operations. All of them work on display
// page 0 through the video BIOS.
#include "console/console_internal.h"

namespace console {

using namespace detail;

namespace {

void SetControlBit(bool on) {
    uint8_t control = pc::ReadByte(BiosData(VideoControl));
    pc::WriteByte(BiosData(VideoControl), static_cast<uint8_t>(on ? control | 1 : control & ~1));
}

}  // namespace

namespace detail {

void SelectMode(uint16_t mode) {
    SetControlBit(false);  // CGA cursor emulation on
    uint8_t number = static_cast<uint8_t>(mode);
    if (number > 3 && number != MonochromeMode) number = 3;
    Video(number);
    if ((mode >> 8) == 0) return;
    // The ROM's 8x8 font: 43 rows on an EGA, 50 on a VGA.
    Video(0x1112);
    if (Video(0x1130).dl() != 42) return;
    // An EGA in 43 rows: the cursor shape as the adapter takes it, and a
    // print-screen routine that knows the row count.
    SetControlBit(true);
    Video(0x0100, 0, 0x0600);
    Video(0x1200, 0x0020);
}

}  // namespace detail

void ClearToLineEnd() {
    uint16_t position = CursorPosition();
    Scroll(0x06, 0, position, static_cast<uint16_t>((position & 0xFF00) | Console.WindowRight));
}

void SetTextMode(uint16_t mode) {
    SelectMode(mode);
    MeasureScreen();
    Console.TextAttribute = Console.NormalAttribute;
}

void SetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
    if (left > right || top > bottom || left < 1 || top < 1 || right - 1 > Console.ScreenLastColumn ||
        bottom - 1 > Console.ScreenLastRow)
        return;
    Console.WindowLeft = static_cast<uint8_t>(left - 1);
    Console.WindowTop = static_cast<uint8_t>(top - 1);
    Console.WindowRight = static_cast<uint8_t>(right - 1);
    Console.WindowBottom = static_cast<uint8_t>(bottom - 1);
    SetCursorPosition(WindowTopLeft());
}

void ClearWindow() {
    Scroll(0x06, 0, WindowTopLeft(), WindowBottomRight());
    SetCursorPosition(WindowTopLeft());
}

namespace {

// From the cursor's row to the window's bottom, by one line; on the bottom
// row itself that one row is blanked.
void ScrollFromCursorRow(uint8_t function) {
    uint8_t row = static_cast<uint8_t>(CursorPosition() >> 8);
    Scroll(function, row == Console.WindowBottom ? 0 : 1, static_cast<uint16_t>(Console.WindowLeft | (row << 8)),
           WindowBottomRight());
}

// Window-relative and 1-based to absolute, in 8-bit arithmetic: 0, and
// anything past the window's far edge, gives a value above `last`.
unsigned Absolute(uint8_t relative, uint8_t first) { return static_cast<uint8_t>(relative - 1) + first; }

}  // namespace

void InsertLine() { ScrollFromCursorRow(0x07); }

void DeleteLine() { ScrollFromCursorRow(0x06); }

void MoveCursor(uint8_t column, uint8_t row) {
    unsigned x = Absolute(column, Console.WindowLeft), y = Absolute(row, Console.WindowTop);
    if (x > Console.WindowRight || y > Console.WindowBottom) return;
    SetCursorPosition(static_cast<uint16_t>(x | (y << 8)));
}

uint8_t CursorColumn() { return static_cast<uint8_t>(CursorPosition() - Console.WindowLeft + 1); }

uint8_t CursorRow() { return static_cast<uint8_t>((CursorPosition() >> 8) - Console.WindowTop + 1); }

void SetForeground(uint8_t colour) {
    // Colour 16 and above blinks.
    if (colour & 0xF0) colour = static_cast<uint8_t>((colour & 0x0F) | 0x80);
    Console.TextAttribute = static_cast<uint8_t>((Console.TextAttribute & 0x70) | colour);
}

void SetBackground(uint8_t colour) {
    Console.TextAttribute = static_cast<uint8_t>((Console.TextAttribute & 0x8F) | ((colour & 0x07) << 4));
}

void DimText() { Console.TextAttribute &= 0xF7; }

void BrightText() { Console.TextAttribute |= 0x08; }

void NormalText() { Console.TextAttribute = Console.NormalAttribute; }

}  // namespace console
