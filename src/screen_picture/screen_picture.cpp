#include "screen_picture/screen_picture.h"

#include <algorithm>

namespace screen_picture {

namespace {

constexpr Rgb Black{0x00, 0x00, 0x00};
// Mode 7's two intensities, as a VGA shows them.
constexpr Rgb MonoNormal{0xAA, 0xAA, 0xAA};
constexpr Rgb MonoBright{0xFF, 0xFF, 0xFF};
constexpr Rgb Bar{0x80, 0x80, 0x80};
constexpr int BarWidth = 8;

}  // namespace

Rgb TextColour(int index) {
    // Bit 0 blue, 1 green, 2 red, each two thirds; bit 3 adds a third to
    // all three. Colour 6 is brown: its green only one third.
    index &= 0x0F;
    auto part = [index](int bit) { return static_cast<uint8_t>((index & bit ? 0xAA : 0) + (index & 8 ? 0x55 : 0)); };
    Rgb colour{part(4), part(2), part(1)};
    if (index == 6) colour.green = 0x55;
    return colour;
}

CellColours ColoursOf(uint8_t attribute, const Look& look) {
    bool brightBackground = !look.blinkEnabled && (attribute & 0x80) != 0;
    if (!look.monochrome) {
        int background = (attribute >> 4) & (look.blinkEnabled ? 0x07 : 0x0F);
        return {TextColour(attribute & 0x0F), TextColour(background), false};
    }
    // Mode 7 knows a light background (bits 4 to 6 all set: reverse video)
    // or a black one; a foreground of 0 is black (invisible on black),
    // any other is light, bright with bit 3, and underlined when it is 1.
    int foreground = attribute & 0x07;
    bool lightBackground = ((attribute >> 4) & 0x07) == 0x07;
    CellColours colours;
    colours.background = lightBackground ? (brightBackground ? MonoBright : MonoNormal) : Black;
    colours.foreground = foreground == 0 ? Black : (attribute & 0x08 ? MonoBright : MonoNormal);
    colours.underline = foreground == 1;
    return colours;
}

Image DrawScreen(const std::string& cells, int columns, int rows, const Look& look, const Font& font) {
    const int dotWidth = columns <= 40 ? 2 : 1;
    const int cellWidth = 8 * dotWidth;
    const int underlineLine = font.height == 16 ? 13 : std::max(0, font.height - 3);
    Image image(columns * cellWidth, rows * font.height);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            size_t at = (static_cast<size_t>(row) * columns + column) * 2;
            auto character = static_cast<uint8_t>(at < cells.size() ? cells[at] : ' ');
            auto attribute = static_cast<uint8_t>(at + 1 < cells.size() ? cells[at + 1] : 0x07);
            CellColours colours = ColoursOf(attribute, look);
            for (int line = 0; line < font.height; ++line) {
                uint8_t dots = colours.underline && line == underlineLine ? 0xFF : font.Line(character, line);
                for (int x = 0; x < cellWidth; ++x) {
                    bool set = (dots & (0x80 >> (x / dotWidth))) != 0;
                    image.At(column * cellWidth + x, row * font.height + line) =
                        set ? colours.foreground : colours.background;
                }
            }
        }
    }
    return image;
}

Image DrawRunScreen(const sim::RunResult& result, const Font& font) {
    Look look;
    look.monochrome = result.videoMode == 7;
    return DrawScreen(result.screen, result.screenColumns, result.screenRows, look, font);
}

Image SideBySide(const Image& left, const Image& right) {
    Image both(left.width + BarWidth + right.width, std::max(left.height, right.height), Bar);
    for (int y = 0; y < left.height; ++y)
        for (int x = 0; x < left.width; ++x) both.At(x, y) = left.At(x, y);
    for (int y = 0; y < right.height; ++y)
        for (int x = 0; x < right.width; ++x) both.At(left.width + BarWidth + x, y) = right.At(x, y);
    return both;
}

}  // namespace screen_picture
