// The PC's character generator for pictures of the screen: a console font
// (PSF, as Linux consoles load it, gzipped or not) 8 dots wide, its glyphs
// put in code page 437 order.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace screen_picture {

struct Font {
    int height = 0;              // scan lines of a glyph
    std::vector<uint8_t> lines;  // 256 glyphs by code page 437 byte, `height` bytes each, bit 7 leftmost

    uint8_t Line(uint8_t character, int line) const { return lines[static_cast<size_t>(character) * height + line]; }
};

// Where the set-up puts the PC's 8x16 font: Debian's console-data has it
// in code page 437 order with a Unicode table.
extern const char* const DefaultFontPath;

// Reads a PSF 1 or 2 font. With a Unicode table the glyph of each code
// page 437 byte is the one the table gives its character; without one the
// font is taken to be in code page 437 order. False with the reason for a
// file that cannot be read, is no such font, is not 8 dots wide, or whose
// table lacks a character of code page 437.
bool LoadFont(const std::string& path, Font& font, std::string& why);
// The same from the file's bytes (after gunzip).
bool ParseFont(const std::string& bytes, Font& font, std::string& why);

}  // namespace screen_picture
