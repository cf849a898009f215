// Pictures of the screen: the PNG as a reader decodes it, the console
// font in code page 437 order, and each attribute as the adapter shows it.
#include "screen_picture/screen_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "harness/cp437.h"
#include "rt/cp437.h"
#include "screen_picture/console_font.h"
#include "screen_picture/png.h"
#include "screen_picture/png_decoder.h"
#include "support/scenario_builder.h"

namespace {

using screen_picture::Font;
using screen_picture::Image;
using screen_picture::Look;
using screen_picture::Rgb;

// Line `line` of glyph `glyph` in the fonts made here: a different byte
// for every glyph and line.
uint8_t Pattern(size_t glyph, int line) { return static_cast<uint8_t>(glyph * 7 + line * 0x25 + 1); }

std::string Glyphs(int glyphs, int height) {
    std::string bytes;
    for (int g = 0; g < glyphs; ++g)
        for (int line = 0; line < height; ++line) bytes.push_back(static_cast<char>(Pattern(g, line)));
    return bytes;
}

void AppendLittle16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value));
    out.push_back(static_cast<char>(value >> 8));
}
void AppendLittle32(std::string& out, uint32_t value) {
    AppendLittle16(out, value & 0xFFFF);
    AppendLittle16(out, value >> 16);
}

// The glyph that holds the character of code page 437 byte `byte` in the
// shuffled fonts: they hold them back to front.
size_t ShuffledGlyph(uint8_t byte) { return 255 - byte; }

// A PSF 1 font of 256 glyphs 8 x 16, back to front by its Unicode table,
// glyph 0 also naming a sequence (A and a combining accent), which is no
// character of its own. `without`: a byte whose character it lacks.
std::string ShuffledPsf1(int without = -1) {
    std::string bytes("\x36\x04\x02\x10", 4);
    bytes += Glyphs(256, 16);
    for (size_t glyph = 0; glyph < 256; ++glyph) {
        size_t byte = 255 - glyph;
        // Byte 00h shares the blank with 20h.
        if (byte != 0 && static_cast<int>(byte) != without) AppendLittle16(bytes, rt::Cp437Glyphs[byte]);
        if (glyph == 0) {
            AppendLittle16(bytes, 0xFFFE);
            AppendLittle16(bytes, 'A');
            AppendLittle16(bytes, 0x0301);
        }
        AppendLittle16(bytes, 0xFFFF);
    }
    return bytes;
}

// The same as PSF 2, 300 glyphs of `height` lines, the table in UTF-8.
std::string ShuffledPsf2(int height = 16, int width = 8) {
    std::string bytes("\x72\xb5\x4a\x86", 4);
    for (uint32_t field : {0u, 32u, 1u, 300u, static_cast<uint32_t>(height * ((width + 7) / 8)),
                           static_cast<uint32_t>(height), static_cast<uint32_t>(width)})
        AppendLittle32(bytes, field);
    bytes += Glyphs(300, height * ((width + 7) / 8));
    for (size_t glyph = 0; glyph < 300; ++glyph) {
        if (glyph < 256 && glyph != 255)
            bytes += harness::Cp437ToUtf8(std::string(1, static_cast<char>(255 - glyph)), true);
        if (glyph == 0) bytes += std::string("\xFE") + "A\xCC\x81";
        bytes.push_back('\xFF');
    }
    return bytes;
}

TEST(ScreenFont, EveryByteTakesTheGlyphItsCharacterHasInTheUnicodeTable) {
    for (const auto& [name, bytes] : {std::pair{"PSF 1", ShuffledPsf1()}, std::pair{"PSF 2", ShuffledPsf2()}}) {
        SCOPED_TRACE(name);
        Font font;
        std::string why;
        ASSERT_TRUE(screen_picture::ParseFont(bytes, font, why)) << why;
        ASSERT_EQ(font.height, 16);
        for (int byte = 1; byte < 256; ++byte)
            for (int line = 0; line < 16; ++line)
                ASSERT_EQ(font.Line(byte, line), Pattern(ShuffledGlyph(byte), line))
                    << "byte " << byte << " line " << line;
        // A sequence that begins with A names no glyph for A; NUL is blank.
        EXPECT_NE(font.Line('A', 0), Pattern(0, 0));
        for (int line = 0; line < 16; ++line) EXPECT_EQ(font.Line(0, line), font.Line(' ', line));
    }
}

TEST(ScreenFont, WithoutATableTheFontIsInCodePage437Order) {
    std::string bytes = std::string("\x36\x04\x00\x08", 4) + Glyphs(256, 8);
    Font font;
    std::string why;
    ASSERT_TRUE(screen_picture::ParseFont(bytes, font, why)) << why;
    EXPECT_EQ(font.height, 8);
    for (int byte = 0; byte < 256; ++byte) EXPECT_EQ(font.Line(byte, 7), Pattern(byte, 7)) << byte;
}

TEST(ScreenFont, RefusesWhatCannotDrawCodePage437) {
    std::string psf1 = ShuffledPsf1();
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"a table without A", ShuffledPsf1('A'), "no glyph for U+0041 (code page 437 byte 41h)"},
        {"a table without the house", ShuffledPsf1(0x7F), "no glyph for U+2302 (code page 437 byte 7Fh)"},
        {"glyphs cut short", psf1.substr(0, 4 + 100 * 16), "ends within its glyphs"},
        {"no font at all", "hello, world", "not a PSF console font"},
        {"an empty file", "", "not a PSF console font"},
        {"glyphs 9 dots wide", ShuffledPsf2(16, 9), "need 256 or more glyphs 8 dots wide"},
        {"a PSF 2 header cut short", ShuffledPsf2().substr(0, 20), "not a PSF console font"},
    };
    for (const Case& c : cases) {
        Font font;
        std::string why;
        EXPECT_FALSE(screen_picture::ParseFont(c.bytes, font, why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

TEST(ScreenFont, AFileThatIsMissingOrEndlessIsRefusedWithItsName) {
    Font font;
    std::string why;
    EXPECT_FALSE(screen_picture::LoadFont("/nowhere/font.psf.gz", font, why));
    EXPECT_EQ(why, "/nowhere/font.psf.gz: No such file or directory");
    EXPECT_FALSE(screen_picture::LoadFont("/dev/zero", font, why));
    EXPECT_EQ(why, "/dev/zero: longer than a console font can be");
}

// The font the set-up installs: the PC's own shapes where code page 437
// says what they are.
TEST(ScreenFont, TheInstalledFontHasThePcsBlockGlyphs) {
    Font font;
    std::string why;
    ASSERT_TRUE(screen_picture::LoadFont(screen_picture::DefaultFontPath, font, why))
        << why << " (scripts/setup.sh host installs it)";
    ASSERT_EQ(font.height, 16);
    for (int line = 0; line < 16; ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(font.Line(' ', line), 0);
        EXPECT_EQ(font.Line(0xFF, line), 0);     // the no-break space
        EXPECT_EQ(font.Line(0xDB, line), 0xFF);  // full block
        EXPECT_EQ(font.Line(0xDD, line), 0xF0);  // left half
        EXPECT_EQ(font.Line(0xDE, line), 0x0F);  // right half
        // Upper and lower half: one or the other on every line.
        EXPECT_EQ(font.Line(0xDC, line) ^ font.Line(0xDF, line), 0xFF);
        EXPECT_EQ(font.Line(0xDF, line), line < 7 ? 0xFF : 0x00);
    }
    // Letters with umlauts are their letters with dots above.
    for (auto [plain, dotted] : {std::pair{'u', 0x81}, std::pair{'o', 0x94}, std::pair{'a', 0x84}}) {
        for (int line = 8; line < 16; ++line) EXPECT_EQ(font.Line(plain, line), font.Line(dotted, line)) << plain;
        int dotsAbove = 0;
        for (int line = 0; line < 8; ++line) dotsAbove += font.Line(dotted, line) != font.Line(plain, line);
        EXPECT_GT(dotsAbove, 0) << plain;
    }
}

TEST(ScreenPng, AReaderGetsBackEveryPixelAndEveryCrcHolds) {
    for (auto [width, height] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{640, 400}}) {
        Image image(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.At(x, y) = {static_cast<uint8_t>(x * 3 + y), static_cast<uint8_t>(y * 5),
                                  static_cast<uint8_t>(x ^ y)};
        test::DecodedPng decoded = test::DecodePng(screen_picture::EncodePng(image));
        ASSERT_EQ(decoded.error, "") << width << "x" << height;
        EXPECT_EQ(decoded.chunkTypes, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        ASSERT_EQ(decoded.image.width, width);
        ASSERT_EQ(decoded.image.height, height);
        EXPECT_TRUE(decoded.image.pixels == image.pixels) << width << "x" << height;
    }
}

TEST(ScreenPng, ACorruptedByteFailsItsChunksCrc) {
    std::string png = screen_picture::EncodePng(Image(4, 4, {1, 2, 3}));
    png[20] ^= 1;  // in IHDR's width
    EXPECT_EQ(test::DecodePng(png).error, "wrong CRC in chunk IHDR");
}

constexpr Rgb Black{0, 0, 0}, Grey{0xAA, 0xAA, 0xAA}, White{0xFF, 0xFF, 0xFF};

TEST(ScreenColours, TheSixteenColoursOfTheColourModes) {
    const Rgb expected[16] = {{0, 0, 0},          {0, 0, 0xAA},       {0, 0xAA, 0},       {0, 0xAA, 0xAA},
                              {0xAA, 0, 0},       {0xAA, 0, 0xAA},    {0xAA, 0x55, 0},    {0xAA, 0xAA, 0xAA},
                              {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                              {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
    for (int index = 0; index < 16; ++index) EXPECT_EQ(screen_picture::TextColour(index), expected[index]) << index;
}

TEST(ScreenColours, EachAttributeAsTheAdapterShowsIt) {
    const Rgb Blue = screen_picture::TextColour(1), Yellow = screen_picture::TextColour(14),
              LightBlue = screen_picture::TextColour(9), Brown = screen_picture::TextColour(6),
              Red = screen_picture::TextColour(4);
    struct Case {
        uint8_t attribute;
        bool monochrome, blinkEnabled;
        Rgb foreground, background;
        bool underline;
    } cases[] = {
        // Colour: four bits each, bit 7 blinking (drawn shown) or a bright background.
        {0x07, false, true, Grey, Black, false},
        {0x1E, false, true, Yellow, Blue, false},
        {0x9E, false, true, Yellow, Blue, false},
        {0x9E, false, false, Yellow, LightBlue, false},
        {0x46, false, true, Brown, Red, false},
        {0x01, false, true, Blue, Black, false},  // no underline in colour
        // Mode 7: light or bright, reverse, black on black, underline.
        {0x07, true, true, Grey, Black, false},
        {0x0F, true, true, White, Black, false},
        {0x01, true, true, Grey, Black, true},
        {0x09, true, true, White, Black, true},
        {0x70, true, true, Black, Grey, false},
        {0x00, true, true, Black, Black, false},
        {0x87, true, true, Grey, Black, false},
        {0xF0, true, false, Black, White, false},
        {0xF0, true, true, Black, Grey, false},
        {0x1F, true, true, White, Black, false},  // a background that is not 7 is black
        {0x77, true, true, Grey, Grey, false},
    };
    for (const Case& c : cases) {
        Look look{c.monochrome, c.blinkEnabled};
        screen_picture::CellColours colours = screen_picture::ColoursOf(c.attribute, look);
        std::string what = "attribute " + std::to_string(c.attribute) + (c.monochrome ? " mode 7" : " colour") +
                           (c.blinkEnabled ? " blinking" : " bright backgrounds");
        EXPECT_EQ(colours.foreground, c.foreground) << what;
        EXPECT_EQ(colours.background, c.background) << what;
        EXPECT_EQ(colours.underline, c.underline) << what;
    }
}

// A font without a table whose glyphs are the patterns above.
Font PatternFont() {
    Font font;
    std::string why;
    EXPECT_TRUE(screen_picture::ParseFont(std::string("\x36\x04\x00\x10", 4) + Glyphs(256, 16), font, why)) << why;
    return font;
}

// The cell's dots: the glyph's bits in the foreground colour, the rest in
// the background, each dot `dotWidth` pixels wide; "" when they are.
// `font`: the pattern font by default; `left`: where the screen begins.
std::string CellMismatch(const Image& image, int column, int row, uint8_t character, Rgb foreground, Rgb background,
                         int dotWidth = 1, int underlineLine = -1, const Font* font = nullptr, int left = 0) {
    for (int line = 0; line < 16; ++line) {
        uint8_t dots = line == underlineLine ? 0xFF : font ? font->Line(character, line) : Pattern(character, line);
        for (int x = 0; x < 8 * dotWidth; ++x) {
            Rgb wanted = dots & (0x80 >> (x / dotWidth)) ? foreground : background;
            if (!(image.At(left + column * 8 * dotWidth + x, row * 16 + line) == wanted))
                return "cell " + std::to_string(column) + "," + std::to_string(row) + ": dot " + std::to_string(x) +
                       " of line " + std::to_string(line);
        }
    }
    return "";
}

TEST(ScreenDrawing, EachCellIsItsGlyphInItsColours) {
    Font font = PatternFont();
    std::string cells(80 * 25 * 2, '\0');
    auto put = [&cells](int column, int row, uint8_t character, uint8_t attribute) {
        cells[(row * 80 + column) * 2] = static_cast<char>(character);
        cells[(row * 80 + column) * 2 + 1] = static_cast<char>(attribute);
    };
    put(0, 0, 'T', 0x07);
    put(79, 0, 0xDB, 0x1E);
    put(5, 12, 0x84, 0x9C);
    put(79, 24, 'x', 0x70);
    Image image = screen_picture::DrawScreen(cells, 80, 25, Look{}, font);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    EXPECT_EQ(CellMismatch(image, 0, 0, 'T', Grey, Black), "");
    EXPECT_EQ(CellMismatch(image, 79, 0, 0xDB, screen_picture::TextColour(14), screen_picture::TextColour(1)), "");
    EXPECT_EQ(CellMismatch(image, 5, 12, 0x84, screen_picture::TextColour(12), screen_picture::TextColour(1)), "");
    EXPECT_EQ(CellMismatch(image, 79, 24, 'x', Black, Grey), "");
    // Attribute 00h: the glyph in black on black.
    EXPECT_EQ(CellMismatch(image, 1, 0, 0, Black, Black), "");
}

TEST(ScreenDrawing, TheGeometryOfEachMode) {
    Font font = PatternFont();
    struct Case {
        int columns, rows, width, height, dotWidth;
    } cases[] = {{80, 25, 640, 400, 1}, {40, 25, 640, 400, 2}, {80, 43, 640, 688, 1}, {80, 50, 640, 800, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        // The last cell written, the others left out: blanks in 07h.
        std::string cells(static_cast<size_t>(c.columns) * c.rows * 2 - 2, ' ');
        cells += std::string("\x41\x1F", 2);
        for (size_t at = 1; at + 2 < cells.size(); at += 2) cells[at] = 0x07;
        cells.resize(cells.size());
        Image image = screen_picture::DrawScreen(cells, c.columns, c.rows, Look{}, font);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(CellMismatch(image, c.columns - 1, c.rows - 1, 'A', White, screen_picture::TextColour(1), c.dotWidth),
                  "");
        EXPECT_EQ(CellMismatch(image, 0, 0, ' ', Grey, Black, c.dotWidth), "");
        // Cells beyond what `cells` holds are blanks.
        Image cut = screen_picture::DrawScreen(cells.substr(0, 4), c.columns, c.rows, Look{}, font);
        EXPECT_EQ(CellMismatch(cut, c.columns - 1, c.rows - 1, ' ', Grey, Black, c.dotWidth), "");
    }
}

TEST(ScreenDrawing, ARunInMode7IsMonochromeWithItsUnderline) {
    Font font = PatternFont();
    sim::RunResult result;
    result.screen = std::string("\x41\x01\x42\x09\x43\x70", 6);
    result.screenColumns = 80;
    result.screenRows = 25;
    for (uint8_t mode : {7, 3}) {
        result.videoMode = mode;
        Image image = screen_picture::DrawRunScreen(result, font);
        bool mono = mode == 7;
        SCOPED_TRACE(mono ? "mode 7" : "mode 3");
        EXPECT_EQ(CellMismatch(image, 0, 0, 'A', mono ? Grey : screen_picture::TextColour(1), Black, 1, mono ? 13 : -1),
                  "");
        EXPECT_EQ(
            CellMismatch(image, 1, 0, 'B', mono ? White : screen_picture::TextColour(9), Black, 1, mono ? 13 : -1), "");
        EXPECT_EQ(CellMismatch(image, 2, 0, 'C', Black, Grey), "");
    }
}

TEST(ScreenDrawing, SideBySideWithABarBetween) {
    Image left(3, 2, {1, 1, 1}), right(2, 4, {2, 2, 2});
    Image both = screen_picture::SideBySide(left, right);
    ASSERT_EQ(both.width, 3 + 8 + 2);
    ASSERT_EQ(both.height, 4);
    EXPECT_EQ(both.At(2, 1), (Rgb{1, 1, 1}));
    EXPECT_EQ(both.At(3, 0), (Rgb{0x80, 0x80, 0x80}));
    EXPECT_EQ(both.At(11, 3), (Rgb{2, 2, 2}));
    EXPECT_EQ(both.At(0, 3), (Rgb{0x80, 0x80, 0x80}));  // below the shorter one
}

}  // namespace

namespace {

// A screen check that fails leaves the expected and the actual screen side
// by side in a picture, and names it.
TEST(ScreenDrawing, AFailingScreenCheckLeavesBothScreensAsAPicture) {
    Font font;
    std::string why;
    ASSERT_TRUE(screen_picture::LoadFont(screen_picture::DefaultFontPath, font, why)) << why;
    sim::RunResult result;
    result.screen.assign(80 * 25 * 2, '\0');
    for (size_t at = 0; at < result.screen.size(); at += 2) {
        result.screen[at] = ' ';
        result.screen[at + 1] = 0x07;
    }
    result.screen.replace(0, 10, std::string("H\x07\x61\x1Fl\x07l\x07o\x07", 10));  // "Hallo", the a in colour
    result.cursorRow = 1;
    ::testing::AssertionResult check = test::ScreenShows(result, {"Hello"});
    ASSERT_FALSE(check);
    std::string message = check.message();
    const std::string named = "the screens side by side (expected | actual): ";
    size_t at = message.find(named);
    ASSERT_NE(at, std::string::npos) << message;
    std::string path = message.substr(at + named.size(), message.find('\n', at) - at - named.size());
    std::ifstream file(path, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    test::DecodedPng decoded = test::DecodePng(png);
    ASSERT_EQ(decoded.error, "") << path;
    ASSERT_EQ(decoded.image.width, 640 + 8 + 640);
    ASSERT_EQ(decoded.image.height, 400);
    const Image& both = decoded.image;
    // The expected e in the actual's attribute, the actual a beside it.
    const Rgb white = screen_picture::TextColour(15), blue = screen_picture::TextColour(1);
    EXPECT_EQ(CellMismatch(both, 1, 0, 'e', white, blue, 1, -1, &font), "");
    EXPECT_EQ(CellMismatch(both, 1, 0, 'a', white, blue, 1, -1, &font, 648), "");
    EXPECT_EQ(CellMismatch(both, 0, 0, 'H', Grey, Black, 1, -1, &font, 648), "");
    EXPECT_EQ(both.At(643, 200), (Rgb{0x80, 0x80, 0x80}));
    std::remove(path.c_str());
}

}  // namespace
