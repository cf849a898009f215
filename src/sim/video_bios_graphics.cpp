// The video BIOS in the graphics modes: reading a character back (INT 10h
// AH = 08h) and scrolling (06h, 07h), on the pixels in video memory.
//
// A character is read as the IBM BIOSes read it: the cell's pixels are
// compared with each glyph of the font tables; the first glyph that
// matches is the character, and none matching gives 0. A pixel counts as
// set whatever its colour. The EGA's and VGA's planar modes (0Dh to 12h)
// are seen as one plane, which is what their memory shows the processor
// with the registers as a mode set leaves them (every plane written alike,
// plane 0 read).
#include "sim/bus.h"
#include "sim/memory_map.h"
#include "sim/video_bios.h"

namespace sim {

namespace {

constexpr uint32_t CgaOddLines = 0x2000;  // modes 4 to 6: the bank of the odd scan lines
constexpr unsigned CgaBytesPerLine = 80;
constexpr unsigned LinearBytesPerLine = 320;  // mode 13h: a byte a pixel

}  // namespace

// The bytes of character column `column` on scan line `y`: where they
// start and how many (8 pixels at 1, 2 or 8 bits each).
VideoBios::Span VideoBios::CellLine(uint8_t page, uint8_t column, unsigned y) {
    uint32_t base = mode_.segment * 16u;
    uint32_t cga = base + (y & 1) * CgaOddLines + (y >> 1) * CgaBytesPerLine;
    switch (mode_.number) {
        case 0x04:
        case 0x05:
            return Span{cga + column * 2u, 2};
        case 0x06:
            return Span{cga + column, 1};
        case 0x13:
            return Span{base + y * LinearBytesPerLine + column * 8u, 8};
        default:  // 0Dh to 12h
            return Span{PageStart(page) + y * Columns() + column, 1};
    }
}

uint8_t VideoBios::CellHeight() { return adapter_.fontInformation ? bus_.Peek(bda::CharacterHeight) : 8; }

// The eight pixels of one scan line of a cell as a glyph row: bit 7 the
// leftmost, set where the pixel is not the background.
uint8_t VideoBios::GlyphRowAt(uint8_t page, uint8_t column, unsigned y) {
    Span span = CellLine(page, column, y);
    if (span.bytes == 1) return bus_.Peek(span.start);
    unsigned bitsPerPixel = span.bytes;  // 8 pixels in the span
    uint8_t row = 0;
    for (unsigned pixel = 0; pixel < 8; ++pixel) {
        unsigned bit = pixel * bitsPerPixel;
        uint8_t byte = bus_.Peek(span.start + bit / 8);
        if ((byte >> (8 - bitsPerPixel - bit % 8)) & ((1u << bitsPerPixel) - 1))
            row |= static_cast<uint8_t>(0x80 >> pixel);
    }
    return row;
}

uint8_t VideoBios::ReadGlyph(uint8_t page) {
    Cell at = CursorOf(page);
    uint8_t height = CellHeight();
    uint8_t cell[32];
    if (height == 0 || height > sizeof cell) return 0;
    for (unsigned line = 0; line < height; ++line) cell[line] = GlyphRowAt(page, at.column, at.row * height + line);
    // In modes 4 to 6 the upper 128 characters come from INT 1Fh's table,
    // the lower ones from the ROM (CGA) or INT 43h's table (EGA, VGA),
    // which holds all 256 in the other modes.
    bool cgaModes = mode_.number <= 0x06;
    uint32_t lower = cgaModes && !adapter_.fontInformation ? rom::CgaFont : bus_.Vector(0x43).Linear();
    uint32_t upper = cgaModes ? bus_.Vector(0x1F).Linear() - 128u * height : lower;
    for (unsigned c = 0; c < 256; ++c) {
        uint32_t glyph = (c < 128 ? lower : upper) + c * height;
        unsigned line = 0;
        while (line < height && bus_.Peek(glyph + line) == cell[line]) ++line;
        if (line == height) return static_cast<uint8_t>(c);
    }
    return 0;
}

// Rows of cells move by whole scan lines; the rows that come in take the
// colour BH: in mode 13h a byte a pixel, in the CGA's modes BH is the
// fill byte itself, and in the planar modes plane 0 shows BH's bit 0.
void VideoBios::ScrollPixels(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, unsigned lines, bool up,
                             uint8_t colour) {
    uint8_t page = ActivePage();
    uint8_t height = CellHeight();
    uint8_t fill = mode_.number <= 0x06 || mode_.number == 0x13 ? colour : (colour & 1) ? 0xFF : 0x00;
    unsigned rows = bottom - top + 1u;
    for (unsigned i = 0; i < rows; ++i) {
        unsigned row = up ? top + i : bottom - i;
        bool blank = up ? row + lines > bottom : row < top + lines;
        unsigned from = up ? row + lines : row - lines;
        for (unsigned line = 0; line < height; ++line)
            for (uint8_t column = left; column <= right; ++column) {
                Span to = CellLine(page, column, row * height + line);
                Span source = blank ? to : CellLine(page, column, from * height + line);
                for (unsigned b = 0; b < to.bytes; ++b)
                    bus_.Poke(to.start + b, blank ? fill : bus_.Peek(source.start + b));
            }
    }
}

}  // namespace sim
