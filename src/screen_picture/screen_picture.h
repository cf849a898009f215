// A picture of a text screen as the PC's monitor shows it: each cell's
// glyph from the character generator, in the adapter's colours.
#pragma once

#include <stdint.h>

#include <string>

#include "screen_picture/console_font.h"
#include "screen_picture/png.h"
#include "sim/run_result.h"

namespace screen_picture {

// How the adapter turns an attribute into what the monitor shows.
struct Look {
    // Mode 7 (the MDA's, or a VGA's monochrome mode): no colours, but
    // intensity, reverse video, underline and the invisible attributes.
    bool monochrome = false;
    // Bit 7 of the attribute blinks the character (the BIOS's default
    // after a mode set); off, it brightens the background. A blinking
    // character is drawn in its phase of being shown.
    bool blinkEnabled = true;
};

// The colours of the cell's glyph and background, and whether the
// underline shows.
struct CellColours {
    Rgb foreground, background;
    bool underline = false;
};
CellColours ColoursOf(uint8_t attribute, const Look& look);

// The 16 colours of the CGA, EGA and VGA text modes (the VGA's default
// palette, brown and all).
Rgb TextColour(int index);

// The screen: `cells` holds a character and an attribute for each of the
// `columns` x `rows` cells, row by row (missing cells are blank). Each
// cell is 8 dots wide and the font's height tall; in the 40-column modes
// each dot is two wide, as the monitor shows them, so every picture of an
// 80- or 40-column screen is 640 dots wide. The underline lies on the
// glyph's scan line 13 of 16 (the adapter's underline location in mode
// 7; for other font heights the third line from the bottom).
Image DrawScreen(const std::string& cells, int columns, int rows, const Look& look, const Font& font);

// The page a run left on the screen, with the look of its mode (mode 7
// monochrome). Blinking stays on, as every mode set leaves it: the
// simulated BIOS has no call that turns it off.
Image DrawRunScreen(const sim::RunResult& result, const Font& font);

// `left` and `right` beside each other, a grey bar between them, for
// comparing two screens.
Image SideBySide(const Image& left, const Image& right);

}  // namespace screen_picture
