// The simulated PC's video BIOS at the level a program uses it: modes,
// fonts, pages, cells in text and graphics modes, the teletype.
#include <gtest/gtest.h>

#include "harness/run.h"
#include "pc/machine.h"
#include "rt/text_file.h"
#include "sim/machine.h"
#include "support/bios_calls.h"
#include "support/console_program.h"
#include "support/scenario_builder.h"

namespace {

using test::Hex4;
using test::Int;
using test::RunOn;

TEST(SimulatedVideoBios, EachAdapterAnswersTheModeAndTheFontServices) {
    struct Case {
        sim::Adapter adapter;
        uint8_t rows;
        std::vector<std::string> answers;  // 0Fh; 1130h; 1200h BL=10h
    } cases[] = {
        {sim::Adapter::Mda, 25, {"5007 0000 1111 2200", "1130 0000 1111 2200", "1200 0010 1111 2200"}},
        {sim::Adapter::Cga, 25, {"5003 0000 1111 2200", "1130 0000 1111 2200", "1200 0010 1111 2200"}},
        {sim::Adapter::Ega, 25, {"5003 0000 1111 2200", "1130 0000 000E 2218", "1200 0003 0009 2200"}},
        {sim::Adapter::Ega, 43, {"5003 0000 1111 2200", "1130 0000 0008 222A", "1200 0003 0009 2200"}},
        {sim::Adapter::Vga, 25, {"5003 0000 1111 2200", "1130 0000 0010 2218", "1200 0003 0009 2200"}},
        {sim::Adapter::Vga, 50, {"5003 0000 1111 2200", "1130 0000 0008 2231", "1200 0003 0009 2200"}},
    };
    for (const Case& c : cases) {
        sim::RunResult result = RunOn(
            c.adapter,
            [] {
                pc::Registers mode = Int(0x10, 0x0F00, 0, 0x1111, 0x2200);
                mode.ax = mode.ax;  // AH columns, AL mode, BH page
                harness::Note(test::RegistersText(mode));
                harness::Note(test::RegistersText(Int(0x10, 0x1130, 0, 0x1111, 0x2200)));
                harness::Note(test::RegistersText(Int(0x10, 0x1200, 0x0010, 0x1111, 0x2200)));
            },
            c.rows);
        EXPECT_EQ(result.notes, c.answers) << int(c.adapter) << " " << int(c.rows) << " " << result.failure;
    }
}

TEST(SimulatedVideoBios, OnlyAnEgaOrVgaMovesThePrintScreenVector) {
    for (sim::Adapter adapter : {sim::Adapter::Mda, sim::Adapter::Cga, sim::Adapter::Ega, sim::Adapter::Vga}) {
        sim::RunResult result = RunOn(adapter, [] {
            Int(0x10, 0x1200, 0x0020);
            // The routine it points at is there and returns.
            Int(0x05, 0);
        });
        ASSERT_EQ(result.failure, "") << int(adapter);
        bool moved = harness::VectorIn(result.vectorsAtEnd, 0x05) !=
                     harness::VectorIn(result.vectorsAtStart, 0x05);
        EXPECT_EQ(moved, adapter == sim::Adapter::Ega || adapter == sim::Adapter::Vga) << int(adapter);
    }
}

TEST(SimulatedVideoBios, ModesHaveTheirOwnMemoryAndCrtController) {
    struct Case {
        sim::Adapter adapter;
        uint8_t request;
        std::string answer;  // mode, columns; CRTC port; video memory used
    } cases[] = {
        {sim::Adapter::Mda, 7, "07 80 03B4 B000"}, {sim::Adapter::Mda, 3, "07 80 03B4 B000"},
        {sim::Adapter::Cga, 3, "03 80 03D4 B800"}, {sim::Adapter::Cga, 1, "01 40 03D4 B800"},
        {sim::Adapter::Vga, 7, "07 80 03B4 B000"}, {sim::Adapter::Ega, 2, "02 80 03D4 B800"},
    };
    for (const Case& c : cases) {
        static uint8_t request;
        request = c.request;
        sim::RunResult result = RunOn(c.adapter, [] {
            Int(0x10, request);
            Int(0x10, 0x0200, 0, 0, 0x0102);     // row 1, column 2
            Int(0x10, 0x0900 | 'M', 0x0070, 3);  // three cells
            uint8_t mode = pc::ReadByte(pc::FarPtr{0x49, 0x40});
            uint16_t columns = pc::ReadWord(pc::FarPtr{0x4A, 0x40});
            uint16_t port = pc::ReadWord(pc::FarPtr{0x63, 0x40});
            uint16_t offset = static_cast<uint16_t>((columns + 2) * 2);
            std::string memory = pc::ReadByte(pc::FarPtr{offset, 0xB000}) == 'M'   ? "B000"
                                 : pc::ReadByte(pc::FarPtr{offset, 0xB800}) == 'M' ? "B800"
                                                                                   : "?";
            harness::Note(Hex4(mode).substr(2) + " " + std::to_string(columns) + " " + Hex4(port) + " " + memory);
        });
        EXPECT_EQ(result.notes, std::vector<std::string>{c.answer}) << int(c.adapter) << " " << int(c.request);
        EXPECT_EQ(harness::ScreenRow(result, 1), "  MMM");
        EXPECT_EQ(test::AttributeAt(result, 4, 1), 0x70);
    }
    // A CGA has no mode 7; a mode the simulated PC cannot show stops the run.
    sim::RunResult result = RunOn(sim::Adapter::Cga, [] { Int(0x10, 0x0007); });
    EXPECT_NE(result.failure.find("has no mode 07h"), std::string::npos) << result.failure;
    result = RunOn(sim::Adapter::Vga, [] {
        Int(0x10, 0x0013);
        Int(0x10, 0x0E41);
    });
    EXPECT_NE(result.failure.find("graphics mode 13h"), std::string::npos) << result.failure;
    result = RunOn(sim::Adapter::Vga, [] { Int(0x10, 0x1300); });
    EXPECT_NE(result.failure.find("video BIOS: unhandled function"), std::string::npos) << result.failure;
}

TEST(SimulatedVideoBios, ScrollsTheRegionAndReadsAndWritesCells) {
    sim::RunResult result = RunOn(sim::Adapter::Vga, [] {
        for (uint8_t row = 0; row < 6; ++row) {
            Int(0x10, 0x0200, 0, 0, static_cast<uint16_t>(row << 8));
            Int(0x10, static_cast<uint16_t>(0x0900 | ('0' + row)), 0x0007, 6);
        }
        Int(0x10, 0x0601, 0x1E00, 0x0101, 0x0304);  // rows 1-3, columns 1-4 up by one
        Int(0x10, 0x0702, 0x2F00, 0x0401, 0x0504);  // rows 4-5 down by two: blank
        Int(0x10, 0x0200, 0, 0, 0x0301);
        pc::Registers read = Int(0x10, 0x0800);
        harness::Note(Hex4(read.ax));
        Int(0x10, 0x0600, 0x7000, 0x0000, 0xFFFF);  // beyond the screen: the whole screen
    });
    ASSERT_EQ(result.notes, std::vector<std::string>{"1E20"}) << result.failure;
    EXPECT_EQ(harness::ScreenRow(result, 0), "");
    EXPECT_EQ(test::AttributeAt(result, 79, 24), 0x70);
    result = RunOn(sim::Adapter::Vga, [] {
        for (uint8_t row = 0; row < 6; ++row) {
            Int(0x10, 0x0200, 0, 0, static_cast<uint16_t>(row << 8));
            Int(0x10, static_cast<uint16_t>(0x0900 | ('0' + row)), 0x0007, 6);
        }
        Int(0x10, 0x0601, 0x1E00, 0x0101, 0x0304);
        Int(0x10, 0x0702, 0x2F00, 0x0401, 0x0504);
    });
    std::vector<std::string> rows;
    for (int row = 0; row < 6; ++row) rows.push_back(harness::ScreenRow(result, row));
    // Column 5 lies outside the region.
    EXPECT_EQ(rows, (std::vector<std::string>{"000000", "122221", "233332", "3    3", "4    4", "5    5"}));
    EXPECT_EQ(test::AttributeAt(result, 1, 3), 0x1E);
    EXPECT_EQ(test::AttributeAt(result, 1, 4), 0x2F);
}

// Sets pixel x, y of graphics mode `mode` to `colour` as the adapter's
// memory lays the pixels out.
void Plot(uint8_t mode, unsigned x, unsigned y, uint8_t colour) {
    unsigned cga = (y & 1) * 0x2000 + (y / 2) * 80;
    auto set = [](pc::FarPtr at, uint8_t bits) { pc::WriteByte(at, static_cast<uint8_t>(pc::ReadByte(at) | bits)); };
    switch (mode) {
        case 0x13:
            return pc::WriteByte(pc::FarPtr{static_cast<uint16_t>(y * 320 + x), 0xA000}, colour);
        case 0x12:
            return set(pc::FarPtr{static_cast<uint16_t>(y * 80 + x / 8), 0xA000}, static_cast<uint8_t>(0x80 >> (x % 8)));
        case 0x04:
            return set(pc::FarPtr{static_cast<uint16_t>(cga + x / 4), 0xB800},
                       static_cast<uint8_t>((colour & 3) << (6 - 2 * (x % 4))));
        default:  // 06h
            return set(pc::FarPtr{static_cast<uint16_t>(cga + x / 8), 0xB800}, static_cast<uint8_t>(0x80 >> (x % 8)));
    }
}

// Two glyphs of a font whose other glyphs are blank: 'A' and C1h.
uint8_t GlyphA(unsigned line) { return static_cast<uint8_t>(0x18 + 5 * line); }
uint8_t GlyphC1(unsigned line) { return static_cast<uint8_t>(0x81 | (line << 1)); }

// The font at INT 43h (6000:0000) and, in modes 4 to 6, its upper half at
// INT 1Fh (7000:0000), as a program installs its own.
void InstallFont(uint8_t mode, uint8_t height) {
    pc::FarPtr font{0x0000, 0x6000}, upper{0x0000, 0x7000};
    pc::WriteWord(pc::FarPtr{0x43 * 4, 0}, font.offset);
    pc::WriteWord(pc::FarPtr{0x43 * 4 + 2, 0}, font.segment);
    pc::WriteWord(pc::FarPtr{0x1F * 4, 0}, upper.offset);
    pc::WriteWord(pc::FarPtr{0x1F * 4 + 2, 0}, upper.segment);
    bool split = mode <= 0x06;
    for (unsigned line = 0; line < height; ++line) {
        pc::WriteByte(font.Plus(static_cast<uint16_t>(0x41 * height + line)), GlyphA(line));
        pc::FarPtr c1 = split ? upper.Plus(static_cast<uint16_t>(0x41 * height + line))
                              : font.Plus(static_cast<uint16_t>(0xC1 * height + line));
        pc::WriteByte(c1, GlyphC1(line));
    }
}

void Draw(uint8_t mode, uint8_t height, uint8_t column, uint8_t row, uint8_t (*glyph)(unsigned), uint8_t colour) {
    for (unsigned line = 0; line < height; ++line)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (glyph(line) & (0x80 >> bit)) Plot(mode, column * 8u + bit, row * height + line, colour);
}

// INT 10h AH = 08h at each cell, AX by AX.
std::string ReadBack(std::vector<uint16_t> cells) {
    std::string answers;
    for (uint16_t cell : cells) {
        Int(0x10, 0x0200, 0, 0, cell);
        answers += (answers.empty() ? "" : " ") + Hex4(Int(0x10, 0x0800).ax);
    }
    return answers;
}

// In a graphics mode the BIOS reads a character back by comparing the
// cell's pixels with the glyphs of the font that INT 43h points at (and
// INT 1Fh for the upper half in modes 4 to 6; a CGA's lower half is in
// its ROM): the first that matches, 0 when none does, AH = 0.
TEST(SimulatedVideoBios, ReadsACharacterBackInAGraphicsModeByItsGlyph) {
    struct Case {
        sim::Adapter adapter;
        uint8_t mode;
        uint8_t height;
        bool lowerFromVector;  // not a CGA's ROM
        const char* answers;   // 'A', C1h, a stray pixel, a blank cell
    } cases[] = {
        {sim::Adapter::Vga, 0x13, 8, true, "0041 00C1 0000 0000"},
        {sim::Adapter::Vga, 0x12, 16, true, "0041 00C1 0000 0000"},
        {sim::Adapter::Ega, 0x04, 8, true, "0041 00C1 0000 0000"},
        {sim::Adapter::Cga, 0x06, 8, false, "0000 00C1 0000 0000"},
    };
    for (const Case& c : cases) {
        static const Case* current;
        current = &c;
        test::Pc pc;
        pc.scenario.video.adapter = c.adapter;
        pc.scenario.video.mode = c.mode;
        sim::RunResult result = harness::Run(pc.scenario, [] {
            const Case& k = *current;
            InstallFont(k.mode, k.height);
            // Row 2: 'A' in column 3, C1h in column 5, one pixel in 7.
            if (k.lowerFromVector) Draw(k.mode, k.height, 3, 2, GlyphA, 2);
            Draw(k.mode, k.height, 5, 2, GlyphC1, 1);
            Plot(k.mode, 7 * 8 + 4, 2 * k.height + 3, 3);
            harness::Note(ReadBack({0x0203, 0x0205, 0x0207, 0x0209}));
            sim::Current().Terminate(0);
        });
        EXPECT_EQ(result.notes, std::vector<std::string>{c.answers}) << "mode " << int(c.mode) << " " << result.failure;
    }
}

// Scrolling in a graphics mode moves the cells' pixels; the rows that come
// in take the colour BH.
TEST(SimulatedVideoBios, ScrollsTheCellsOfAGraphicsMode) {
    test::Pc pc;
    pc.scenario.video.mode = 0x13;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        InstallFont(0x13, 8);
        Draw(0x13, 8, 2, 3, GlyphA, 15);
        Draw(0x13, 8, 4, 3, GlyphC1, 15);
        Int(0x10, 0x0601, 0x0900, 0x0002, 0x1802);  // column 2, rows 0-24, up by one, colour 9
        harness::Note(ReadBack({0x0202, 0x0302, 0x0304}) + " " + Hex4(pc::ReadByte(pc::FarPtr{24 * 8 * 320 + 16, 0xA000})));
        Int(0x10, 0x0702, 0x0000, 0x0200, 0x0504);  // columns 0-4, rows 2-5, down by two
        harness::Note(ReadBack({0x0402, 0x0202, 0x0504, 0x0304}));
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"0041 0000 00C1 0009", "0041 0000 00C1 0000"}))
        << result.failure;
}

TEST(SimulatedVideoBios, PagesKeepTheirOwnCursorsAndTheTeletypeWritesTheShownOne) {
    sim::RunResult result = RunOn(sim::Adapter::Vga, [] {
        Int(0x10, 0x0200, 0x0000, 0, 0x0505);
        Int(0x10, 0x0200, 0x0100, 0, 0x0A0A);
        Int(0x10, 0x0501);
        Int(0x10, 0x0E41);
        harness::Note(Hex4(Int(0x10, 0x0300, 0x0000).dx) + " " + Hex4(Int(0x10, 0x0300, 0x0100).dx) + " " +
                  Hex4(pc::ReadWord(pc::FarPtr{0x4E, 0x40})) + " " + Hex4(Int(0x10, 0x0F00).bx));
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"0505 0A0B 1000 0100"});
    EXPECT_EQ(result.activePage, 1);
    EXPECT_EQ(harness::ScreenRow(result, 10), "          A");
    EXPECT_EQ(result.hardwareCursor, 0x1000 / 2 + 10 * 80 + 11) << "counted from the start of video memory";
}

TEST(SimulatedScreen, StandardOutputAppearsAsTheBiosTeletypeWritesIt) {
    test::Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        for (int i = 1; i <= 26; ++i) rt::Write(rt::Output) << "Zeile " << int32_t(i) << rt::LineEnd;
        rt::Write(rt::Output) << std::string(85, '#').c_str()
                              << "\rAB\x08"
                                 "C\x07";
    });
    // 26 lines and a wrapped one scrolled the first three away.
    EXPECT_EQ(harness::ScreenRow(result, 0), "Zeile 4");
    EXPECT_EQ(harness::ScreenRow(result, 22), "Zeile 26");
    EXPECT_EQ(harness::ScreenRow(result, 23), std::string(80, '#'));
    EXPECT_EQ(harness::ScreenRow(result, 24), "AC###");
    EXPECT_EQ(result.cursorColumn, 2);
    EXPECT_EQ(result.cursorRow, 24);
    ASSERT_EQ(result.screen.size(), 4000u);
    for (size_t at = 1; at < result.screen.size(); at += 2) ASSERT_EQ(result.screen[at], 0x07) << at;
}

}  // namespace
