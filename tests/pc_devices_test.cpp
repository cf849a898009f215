// The simulated PC's video BIOS, keyboard BIOS, CRT controller, speaker
// and timer, at the level a program uses them, and keys written as text.
#include <gtest/gtest.h>

#include "harness/key_names.h"
#include "harness/run.h"
#include "pc/machine.h"
#include "sim/machine.h"
#include "support/console_program.h"
#include "support/scenario_builder.h"

namespace {

using test::Hex4;

// Issues one software interrupt and returns the register set afterwards, so a test can nest a call
// in an expression and pick out the answer. Registers that aren't passed go in as zero. BH is
// therefore page 0 in the video calls below unless a test gives BX.
pc::Registers Int(uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Registers regs{};
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    pc::Interrupt(number, regs);
    return regs;
}

// Turns AX, BX, CX and DX into one text in that order, so a whole answer compares as a string.
// Segment registers and flags are left out; a test that needs the flags reads them itself.
std::string Registers(const pc::Registers& r) {
    return Hex4(r.ax) + " " + Hex4(r.bx) + " " + Hex4(r.cx) + " " + Hex4(r.dx);
}

// Runs a body as the program on a PC with the given adapter and row count, then terminates with
// code 0 so that a body may simply return. The static holds the body where the captureless lambda
// can reach it. Each call replaces it, so a body must not call RunOn itself.
sim::RunResult RunOn(sim::Adapter adapter, std::function<void()> body, uint8_t rows = 25) {
    static std::function<void()> current;
    current = std::move(body);
    test::Pc pc;
    pc.scenario.video.adapter = adapter;
    pc.scenario.video.rows = rows;
    return harness::Run(pc.scenario, [] {
        current();
        sim::Current().Terminate(0);
    });
}

// In the first answer 5007 means AH = 50h, 80 columns, and AL = mode 07h. For 1130h, CX is the
// glyph height and DL the last row: 43 rows of 8 lines give 0008 and 2Ah = 42. An MDA or CGA
// leaves BX, CX and DX alone in both font services, which is how a program tells it from an EGA or
// VGA.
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
                // CX = 1111h and DX = 2200h are markers: where they come back unchanged, the
                // service didn't answer in those registers. With zeros going in, an untouched
                // register would look like an answer of zero.
                pc::Registers mode = Int(0x10, 0x0F00, 0, 0x1111, 0x2200);
                mode.ax = mode.ax;  // AH columns, AL mode, BH page
                harness::Note(Registers(mode));
                harness::Note(Registers(Int(0x10, 0x1130, 0, 0x1111, 0x2200)));
                harness::Note(Registers(Int(0x10, 0x1200, 0x0010, 0x1111, 0x2200)));
            },
            c.rows);
        EXPECT_EQ(result.notes, c.answers) << int(c.adapter) << " " << int(c.rows) << " " << result.failure;
    }
}

// The vector table is compared before and after the run, because a service that an adapter lacks
// returns without an error and only the vector shows whether it acted.
TEST(SimulatedVideoBios, OnlyAnEgaOrVgaMovesThePrintScreenVector) {
    for (sim::Adapter adapter : {sim::Adapter::Mda, sim::Adapter::Cga, sim::Adapter::Ega, sim::Adapter::Vga}) {
        sim::RunResult result = RunOn(adapter, [] {
            // BL = 20h asks for the alternate print-screen routine, which the BIOS installs by
            // changing the INT 05h vector.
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

// The adapter has the last word on the mode: an MDA asked for mode 3 stays in mode 7. On a VGA,
// mode 7 moves both the CRT controller to 03B4h and the cells to segment B000h.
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
        // Static because the captureless lambda reads it; it is set before each run.
        static uint8_t request;
        request = c.request;
        sim::RunResult result = RunOn(c.adapter, [] {
            Int(0x10, request);
            Int(0x10, 0x0200, 0, 0, 0x0102);     // row 1, column 2
            // AH = 09h writes CX copies with the attribute in BL and leaves the cursor where it
            // is, so the cells are columns 2 to 4 of row 1.
            Int(0x10, 0x0900 | 'M', 0x0070, 3);  // three cells
            // The BIOS data area at segment 40h holds the mode at 49h, the columns at 4Ah and the
            // CRT controller's port at 63h. Reading them there checks what programs see that
            // bypass INT 10h.
            uint8_t mode = pc::ReadByte(pc::FarPtr{0x49, 0x40});
            uint16_t columns = pc::ReadWord(pc::FarPtr{0x4A, 0x40});
            uint16_t port = pc::ReadWord(pc::FarPtr{0x63, 0x40});
            // A cell takes two bytes, character then attribute. Row 1, column 2 is at (80 + 2) * 2
            // = 164 with 80 columns and at (40 + 2) * 2 = 84 with 40, so a wrong column count
            // would miss the 'M'.
            uint16_t offset = static_cast<uint16_t>((columns + 2) * 2);
            std::string memory = pc::ReadByte(pc::FarPtr{offset, 0xB000}) == 'M'   ? "B000"
                                 : pc::ReadByte(pc::FarPtr{offset, 0xB800}) == 'M' ? "B800"
                                                                                   : "?";
            harness::Note(Hex4(mode).substr(2) + " " + std::to_string(columns) + " " + Hex4(port) + " " + memory);
        });
        EXPECT_EQ(result.notes, std::vector<std::string>{c.answer}) << int(c.adapter) << " " << int(c.request);
        EXPECT_EQ(harness::ScreenRow(result, 1), "  MMM");
        // Column 4 holds the last of the three cells, so the attribute must have reached the whole
        // run of them.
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
    // AH = 13h isn't among the functions the simulated BIOS handles. The run has to stop with a
    // message rather than return as if the text had been written.
    result = RunOn(sim::Adapter::Vga, [] { Int(0x10, 0x1300); });
    EXPECT_NE(result.failure.find("video BIOS: unhandled function"), std::string::npos) << result.failure;
}

TEST(SimulatedVideoBios, ScrollsTheRegionAndReadsAndWritesCells) {
    sim::RunResult result = RunOn(sim::Adapter::Vga, [] {
        // Fills rows 0 to 5 with six copies of their own digit, so that after a scroll each
        // character tells which row it came from.
        for (uint8_t row = 0; row < 6; ++row) {
            Int(0x10, 0x0200, 0, 0, static_cast<uint16_t>(row << 8));
            Int(0x10, static_cast<uint16_t>(0x0900 | ('0' + row)), 0x0007, 6);
        }
        // CX is the top left corner and DX the bottom right, row in the high byte and column in
        // the low, both inclusive. BH is the attribute of the rows that come in.
        Int(0x10, 0x0601, 0x1E00, 0x0101, 0x0304);  // rows 1-3, columns 1-4 up by one
        Int(0x10, 0x0702, 0x2F00, 0x0401, 0x0504);  // rows 4-5 down by two: blank
        // Row 3, column 1 is the row the first scroll blanked. The answer 1E20 is its attribute
        // 1Eh over a space; the second scroll starts at row 4 and must not have touched it.
        Int(0x10, 0x0200, 0, 0, 0x0301);
        pc::Registers read = Int(0x10, 0x0800);
        harness::Note(Hex4(read.ax));
        // AL = 0 blanks the window instead of moving it. The corner FFFFh has to be cut to the
        // screen, so the cell at column 79, row 24 ends up with attribute 70h.
        Int(0x10, 0x0600, 0x7000, 0x0000, 0xFFFF);  // beyond the screen: the whole screen
    });
    ASSERT_EQ(result.notes, std::vector<std::string>{"1E20"}) << result.failure;
    EXPECT_EQ(harness::ScreenRow(result, 0), "");
    EXPECT_EQ(test::AttributeAt(result, 79, 24), 0x70);
    // The first run ended with a blank screen, so the two scrolls are done again without the
    // clearing call to leave their result on show.
    result = RunOn(sim::Adapter::Vga, [] {
        for (uint8_t row = 0; row < 6; ++row) {
            Int(0x10, 0x0200, 0, 0, static_cast<uint16_t>(row << 8));
            Int(0x10, static_cast<uint16_t>(0x0900 | ('0' + row)), 0x0007, 6);
        }
        Int(0x10, 0x0601, 0x1E00, 0x0101, 0x0304);
        Int(0x10, 0x0702, 0x2F00, 0x0401, 0x0504);
    });
    // Row 1 reads 122221: columns 1 to 4 took row 2's digits, while columns 0 and 5 kept their
    // own. Rows 3 to 5 keep just those two outer digits, since the region between them was
    // blanked.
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
    // Ors the bits in, because neighbouring pixels share the byte and must survive. It can't clear
    // a pixel, so a cell has to be blank before a glyph is drawn into it.
    auto set = [](pc::FarPtr at, uint8_t bits) { pc::WriteByte(at, static_cast<uint8_t>(pc::ReadByte(at) | bits)); };
    switch (mode) {
        case 0x13:
            // One byte a pixel. The last one, 199 * 320 + 319 = 63999, still fits the 16-bit
            // offset.
            return pc::WriteByte(pc::FarPtr{static_cast<uint16_t>(y * 320 + x), 0xA000}, colour);
        case 0x12:
            // One bit a pixel with the leftmost in bit 7. The colour has no effect here, nor in
            // mode 06h.
            return set(pc::FarPtr{static_cast<uint16_t>(y * 80 + x / 8), 0xA000}, static_cast<uint8_t>(0x80 >> (x % 8)));
        case 0x04:
            // Two bits a pixel with the leftmost on top. Pixel 1 of a byte is shifted by 4, so
            // colour 2 there sets 20h.
            return set(pc::FarPtr{static_cast<uint16_t>(cga + x / 4), 0xB800},
                       static_cast<uint8_t>((colour & 3) << (6 - 2 * (x % 4))));
        default:  // 06h
            return set(pc::FarPtr{static_cast<uint16_t>(cga + x / 8), 0xB800}, static_cast<uint8_t>(0x80 >> (x % 8)));
    }
}

// Two glyphs of a font whose other glyphs are blank: 'A' and C1h.
uint8_t GlyphA(unsigned line) { return static_cast<uint8_t>(0x18 + 5 * line); }
// Sets both edge bits on each line: 81h, 83h, 85h and so on. GlyphA starts with 18h, so the two
// already differ in their first line and can't be taken for one another.
uint8_t GlyphC1(unsigned line) { return static_cast<uint8_t>(0x81 | (line << 1)); }

// The font at INT 43h (6000:0000) and, in modes 4 to 6, its upper half at
// INT 1Fh (7000:0000), as a program installs its own.
void InstallFont(uint8_t mode, uint8_t height) {
    // FarPtr takes the offset first and the segment second, the order in which a vector lies in
    // memory.
    pc::FarPtr font{0x0000, 0x6000}, upper{0x0000, 0x7000};
    // Vector n is at 0000:n * 4, offset word before segment word, so INT 43h is at 010Ch and INT
    // 1Fh at 007Ch.
    pc::WriteWord(pc::FarPtr{0x43 * 4, 0}, font.offset);
    pc::WriteWord(pc::FarPtr{0x43 * 4 + 2, 0}, font.segment);
    pc::WriteWord(pc::FarPtr{0x1F * 4, 0}, upper.offset);
    pc::WriteWord(pc::FarPtr{0x1F * 4 + 2, 0}, upper.segment);
    bool split = mode <= 0x06;
    for (unsigned line = 0; line < height; ++line) {
        // Glyphs follow each other without gaps, height bytes apiece. 'A' = 41h starts at 65 * 8 =
        // 520 in an 8-line font and at 65 * 16 = 1040 in a 16-line one.
        pc::WriteByte(font.Plus(static_cast<uint16_t>(0x41 * height + line)), GlyphA(line));
        // The upper table starts with character 80h, so C1h is its glyph C1h - 80h = 41h, the same
        // index as 'A' in the lower table. An unsplit font takes the full index C1h.
        pc::FarPtr c1 = split ? upper.Plus(static_cast<uint16_t>(0x41 * height + line))
                              : font.Plus(static_cast<uint16_t>(0xC1 * height + line));
        pc::WriteByte(c1, GlyphC1(line));
    }
}

// Paints a glyph into a cell pixel by pixel through Plot, with bit 7 leftmost. The height is both
// that of the glyph and that of the text row, so it must match the font of the mode. Only set bits
// are drawn: the cell has to be blank beforehand.
void Draw(uint8_t mode, uint8_t height, uint8_t column, uint8_t row, uint8_t (*glyph)(unsigned), uint8_t colour) {
    for (unsigned line = 0; line < height; ++line)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (glyph(line) & (0x80 >> bit)) Plot(mode, column * 8u + bit, row * height + line, colour);
}

// INT 10h AH = 08h at each cell, AX by AX.
std::string ReadBack(std::vector<uint16_t> cells) {
    std::string answers;
    for (uint16_t cell : cells) {
        // The cell goes into DX as row and column: 0203h is row 2, column 3. AH = 08h reads at the
        // cursor, so it has to be moved first.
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
        // Points into the case table, which outlives the run, so the captureless lambda can reach
        // the case.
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
            // Drawn in another colour than 'A': the match depends on which pixels are set, not on
            // their colour.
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
        // The window is one column wide, so 'A' moves from row 3 to row 2 while C1h in column 4
        // has to stay in row 3.
        Int(0x10, 0x0601, 0x0900, 0x0002, 0x1802);  // column 2, rows 0-24, up by one, colour 9
        harness::Note(ReadBack({0x0202, 0x0302, 0x0304}) + " " + Hex4(pc::ReadByte(pc::FarPtr{24 * 8 * 320 + 16, 0xA000})));
        // Both glyphs lie in this window: 'A' goes from row 2 to 4 and C1h from row 3 to 5. The
        // rows they left, 2 and 3, come in with colour 0 and read back as 0.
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
        // Shows page 1. The teletype call after it passes BH = 0, yet 'A' has to land on page 1 at
        // row 10, column 10, because the shown page counts.
        Int(0x10, 0x0501);
        Int(0x10, 0x0E41);
        // Page 0's cursor stays at 0505 and page 1's moves on to 0A0B. The word at 40:4E is the
        // byte offset of the shown page, 1000h, and BH of the mode service its number.
        harness::Note(Hex4(Int(0x10, 0x0300, 0x0000).dx) + " " + Hex4(Int(0x10, 0x0300, 0x0100).dx) + " " +
                  Hex4(pc::ReadWord(pc::FarPtr{0x4E, 0x40})) + " " + Hex4(Int(0x10, 0x0F00).bx));
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"0505 0A0B 1000 0100"});
    EXPECT_EQ(result.activePage, 1);
    EXPECT_EQ(harness::ScreenRow(result, 10), "          A");
    // The CRT controller counts in cells, not bytes: 1000h / 2 = 2048 for the page, plus 10 * 80 +
    // 11, makes 2859.
    EXPECT_EQ(result.hardwareCursor, 0x1000 / 2 + 10 * 80 + 11) << "counted from the start of video memory";
}

TEST(SimulatedCrtc, TheStatusBitsChangeAsTimePasses) {
    for (sim::Adapter adapter : {sim::Adapter::Cga, sim::Adapter::Mda}) {
        sim::RunResult result = RunOn(adapter, [] {
            // The status register lies six ports above the CRT controller's index port: 03DAh on a
            // CGA, 03BAh on an MDA.
            uint16_t status = pc::ReadWord(pc::FarPtr{0x63, 0x40}) + 6;
            // Counted by bit, then by value. The row for bit 0 and the row for bit 3 must both see
            // a 0 and a 1, or a program that waits for the bit to change would never get on.
            unsigned seen[2][2] = {};
            for (int i = 0; i < 4000; ++i) {
                uint8_t value = pc::InPort(status);
                ++seen[0][value & 1];
                ++seen[1][(value >> 3) & 1];
            }
            harness::Note(std::to_string(seen[0][0] > 0) + std::to_string(seen[0][1] > 0) + std::to_string(seen[1][0] > 0) +
                      std::to_string(seen[1][1] > 0));
        });
        EXPECT_EQ(result.notes, std::vector<std::string>{"1111"}) << int(adapter);
    }
}

TEST(SimulatedCrtc, AnswersAtTheAdaptersPortsOnly) {
    struct Case {
        sim::Adapter adapter;
        uint16_t port;
        const char* failure;  // empty: answered
    } cases[] = {
        {sim::Adapter::Vga, 0x3D4, ""},
        {sim::Adapter::Vga, 0x3B4, "the CRT controller is at 03D4h"},
        {sim::Adapter::Vga, 0x3D8, "not simulated"},
        {sim::Adapter::Mda, 0x3B4, ""},
        {sim::Adapter::Mda, 0x3D4, "where no device is"},
        {sim::Adapter::Cga, 0x3B4, "where no device is"},
    };
    for (const Case& c : cases) {
        static uint16_t port;
        port = c.port;
        sim::RunResult result = RunOn(c.adapter, [] {
            // The index port selects a register and the port after it carries the value. Registers
            // 0Eh and 0Fh are the high and low byte of the cursor, so 01h and 23h make 0123h.
            // Selecting 0Eh again proves that the high byte reads back.
            pc::OutPort(port, 0x0E);
            pc::OutPort(port + 1, 0x01);
            pc::OutPort(port, 0x0F);
            pc::OutPort(port + 1, 0x23);
            pc::OutPort(port, 0x0E);
            harness::Note(Hex4(pc::InPort(port + 1)));
        });
        if (*c.failure == '\0') {
            EXPECT_EQ(result.notes, std::vector<std::string>{"0001"}) << Hex4(c.port);
            EXPECT_EQ(result.hardwareCursor, 0x0123) << Hex4(c.port);
        } else {
            EXPECT_NE(result.failure.find(c.failure), std::string::npos) << Hex4(c.port) << ": " << result.failure;
        }
    }
}

TEST(SimulatedCrtc, AWaitForTheRetraceWithoutTimeStopsTheRun) {
    test::Pc pc;
    pc.scenario.video.adapter = sim::Adapter::Cga;
    // With no time per port access the status bits can't change. Whatever bit 0 is at the start,
    // one of the two loops would then spin for ever, so the simulator has to notice and stop the
    // run.
    pc.scenario.clock.perPortAccess = 0;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        while (!(pc::InPort(0x3DA) & 1)) {
        }
        while (pc::InPort(0x3DA) & 1) {
        }
        sim::Current().Terminate(0);
    });
    EXPECT_NE(result.failure.find("no time passes"), std::string::npos) << result.failure;
}

TEST(SimulatedKeyboard, TheBufferHoldsFifteenKeysAndTypedKeysFollowAsPlacesFree) {
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("abcdefghijklmnopqrst");  // 20
    sim::RunResult result = harness::Run(pc.scenario, [] {
        std::string read;
        // Twenty reads against fifteen places: the last five keys get through only if they are
        // held back and enter as reads free places.
        for (int i = 0; i < 20; ++i) read += static_cast<char>(Int(0x16, 0x1000).al());
        harness::Note(read);
        std::string stored;
        // The buffer is empty again here. AH = 05h stores CX and returns AL = 0, or 1 when there
        // is no room: fifteen zeros, then the sixteenth call fails.
        for (int i = 0; i < 16; ++i) stored += std::to_string(Int(0x16, 0x0500, 0, 0x1C0D).al());
        harness::Note(stored);
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"abcdefghijklmnopqrst", "0000000000000001"}));
}

TEST(SimulatedKeyboard, CtrlBreakEmptiesTheBufferCallsInt1BhAndStoresAZeroWord) {
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("x");
    sim::RunResult result = harness::Run(pc.scenario, [] {
        // Without this look the buffer might still be empty at the break, and the test wouldn't
        // show that the break throws x away.
        Int(0x16, 0x0100);  // the typed x arrives
        static int handled;
        harness::Note("before: " + std::to_string(handled));
        sim::Current().Keyboard().Type(sim::Keystroke::Break());  // the BIOS's own handler: a plain return
        // The read returns the zero word instead of x, and bit 7 of the byte at 40:71 records the
        // break.
        harness::Note(Hex4(Int(0x16, 0x1000).ax) + " " + Hex4(pc::ReadByte(pc::FarPtr{0x71, 0x40})));
        sim::Current().SetVector(0x1B, pc::HandlerEntry([](pc::Registers&) { ++handled; }));
        sim::Current().Keyboard().Type(sim::Keystroke::Break());
        harness::Note("after: " + std::to_string(handled));
        // The waiting key is itself 0000, so AX alone can't tell it from an empty buffer; only a
        // clear zero flag says that a key is there.
        pc::Registers check = Int(0x16, 0x1100);
        harness::Note(std::string((check.flags & pc::ZeroFlag) ? "empty" : "waiting ") + Hex4(check.ax));
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"before: 0", "0000 0080", "after: 1", "waiting 0000"}))
        << result.failure;
}

// With AH = 00h the E0h of a grey key becomes 0, so 48E0 reads as 4800. Alt-224 has the same E0h
// but scan code 0 and stays as it is. F11 is dropped, leaving four words for five typed keys.
TEST(SimulatedKeyboard, TheStandardFunctionsTranslateGreyKeysAndDropEnhancedOnes) {
    struct Case {
        bool enhancedRead;
        std::vector<std::string> words;
    } cases[] = {
        {true, {"48E0", "4800", "00E0", "8500", "1C0D"}},
        {false, {"4800", "4800", "00E0", "1C0D"}},
    };
    for (const auto& c : cases) {
        static uint16_t read;
        static size_t count;
        read = c.enhancedRead ? 0x1000 : 0x0000;
        // The number of keys this read function will deliver. One read more would wait for a key
        // that nobody types.
        count = c.words.size();
        test::Pc pc;
        pc.scenario.keyboard.keys = test::Keys("{Grey-Up}{Up}{Alt-224}{F11}{Enter}");
        sim::RunResult result = harness::Run(pc.scenario, [] {
            for (size_t i = 0; i < count; ++i) {
                // Adding 0100h turns read 10h into check 11h and read 00h into check 01h. The
                // check comes first and must announce the word that the read then delivers, also
                // where F11 has to be skipped.
                pc::Registers check = Int(0x16, static_cast<uint16_t>(read + 0x0100));
                pc::Registers key = Int(0x16, read);
                harness::Note(Hex4(key.ax) + (check.ax == key.ax ? "" : " (check saw " + Hex4(check.ax) + ")"));
            }
            sim::Current().Terminate(0);
        });
        EXPECT_EQ(result.notes, c.words) << c.enhancedRead;
    }
}

TEST(SimulatedKeyboard, AnOlderBiosLacksTheEnhancedServices) {
    test::Pc pc;
    pc.scenario.keyboard.enhanced = false;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        // Both calls return AX just as it went in, which is how a program can tell that the
        // services are missing.
        harness::Note(Hex4(Int(0x16, 0x1200).ax) + " " + Hex4(Int(0x16, 0x0500, 0, 0x1C0D).ax));
        // Reading through a missing service would give the program nonsense, so the run stops. The
        // note made before it is still in the result.
        Int(0x16, 0x1000);
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"1200 0500"});
    EXPECT_NE(result.failure.find("without enhanced services"), std::string::npos) << result.failure;
}

TEST(SimulatedKeyboard, InsTogglesTheInsertStateAsItIsTyped) {
    test::Pc pc;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        std::string states;
        for (const char* key : {"{Ins}", "a", "{Grey-Ins}", "{Ins}"}) {
            // The keys are typed but never read, so the state must change when Ins arrives and not
            // when a program fetches it. Bit 7 of AL goes on with Ins, stays on for a, goes off
            // with Grey-Ins and on again with Ins.
            for (const sim::Keystroke& k : test::Keys(key)) sim::Current().Keyboard().Type(k);
            states += Hex4(Int(0x16, 0x0200).al()).substr(2) + " ";
        }
        harness::Note(states);
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"80 80 00 80 "});
}

TEST(SimulatedKeyboard, EveryLookAtTheKeyboardTakesTime) {
    test::Pc pc;
    // 32 polls of 1000h clocks are 20000h, exactly two ticks of 10000h. Interrupts cost nothing
    // here, so the polls alone account for the time.
    pc.scenario.clock.perPoll = 0x1000;
    pc.scenario.clock.perInterrupt = 0;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        for (int i = 0; i < 32; ++i) Int(0x16, 0x0100);
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.ticks, 2u) << "32 polls of 4096 clocks";
}

TEST(SimulatedKeyboard, KeysComeAtATickOrWhenATextShows) {
    test::Pc pc;
    pc.scenario.events = {
        sim::Event::AtTick(4, "first key", sim::TypeKeys(test::Keys("1"))),
        sim::Event::OnText("Taste?", "second key", sim::TypeKeys(test::Keys("2"))),
    };
    sim::RunResult result = harness::Run(pc.scenario, [] {
        pc::Registers key = Int(0x16, 0x0000);  // waits
        harness::Note(std::string(1, static_cast<char>(key.al())) + " at tick " +
                  std::to_string(sim::Current().Time().TicksSinceStart()));
        // The last character completes the text the second event waits for. The read that follows
        // finds its key only because of this output.
        for (char c : std::string("Taste?")) Int(0x10, static_cast<uint16_t>(0x0E00 | c));
        key = Int(0x16, 0x0000);
        harness::Note(std::string(1, static_cast<char>(key.al())));
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"1 at tick 4", "2"}));
}

TEST(SimulatedKeyboard, AProgramWaitingForAKeyNobodyTypesStopsTheRun) {
    test::Pc pc;
    // A poll costs half a tick, which keeps the long wait short to run. It also makes the end
    // coarse, hence the small range allowed for the ticks.
    pc.scenario.clock.perPoll = 0x8000;
    sim::RunResult result = harness::Run(pc.scenario, [] { Int(0x16, 0x0000); });
    EXPECT_NE(result.failure.find("waited 5460 ticks for a key"), std::string::npos) << result.failure;
    EXPECT_GE(result.ticks, 5460u);
    EXPECT_LE(result.ticks, 5462u);
}

// A run that would go on for ever stops at the limit of simulated time,
// whatever keeps it going: calls that let time pass, polls of the clock,
// or a key wait that each key resets (the patience never runs out).
TEST(SimulatedClock, ARunThatNeverEndsStopsAtTheLimitOfSimulatedTime) {
    // At about 18.2 ticks a second, 10920 ticks are 600 seconds, 500 are 27.4 and 300 are 16.4.
    // The message cuts the fraction off.
    struct Case {
        const char* name;
        uint32_t limit;  // 0: the default
        const char* lasted;
        std::function<void()> program;
    } cases[] = {
        {"interrupts without end", 0, "10920 ticks (600 seconds)",
         [] {
             for (;;) Int(0x21, 0x1900);
         }},
        {"the tick count polled without end", 500, "500 ticks (27 seconds)",
         [] {
             // Reads the BIOS tick count straight from memory, without an interrupt, so the limit
             // has to be checked on memory reads as well.
             for (;;) pc::ReadByte(pc::FarPtr{0x006C, 0x0040});
         }},
        {"keys read without end", 300, "300 ticks (16 seconds)",
         [] {
             for (;;) Int(0x16, 0x0000);
         }},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.scenario.clock.perInterrupt = sim::timing::TimerClocksPerTick;  // a tick per call: a short test
        if (c.limit != 0) pc.scenario.clock.limitTicks = c.limit;
        // Read back from the scenario so that the case without a limit of its own is checked
        // against the default.
        uint32_t limit = pc.scenario.clock.limitTicks;
        // With a tick per call, 400 keys outlast the limit of 300 ticks. With fewer, the third
        // program would run dry and wait for a key instead of reading on.
        for (int i = 0; i < 400; ++i) pc.scenario.keyboard.keys.push_back(sim::Keystroke::Of(0x1E61));
        sim::RunResult result = harness::Run(pc.scenario, c.program);
        EXPECT_FALSE(result.exited) << c.name;
        EXPECT_EQ(result.failure, std::string("the run has lasted ") + c.lasted + " of simulated time without ending")
            << c.name;
        EXPECT_EQ(result.ticks, limit) << c.name;
    }
}

TEST(SimulatedSpeaker, TheTonesComeFromChannelTwoAndTheOtherChannelsAreNotTheProgramsToSet) {
    test::Pc pc;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        harness::Note(Hex4(pc::InPort(0x61)));
        // B6h selects channel 2, low byte then high byte, square wave. The two writes to port 42h
        // thus make the divisor 1234h, and bits 0 and 1 of port 61h start the channel and connect
        // the speaker.
        pc::OutPort(0x43, 0xB6);
        pc::OutPort(0x42, 0x34);
        pc::OutPort(0x42, 0x12);
        pc::OutPort(0x61, 0x33);
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"0030"});
    EXPECT_TRUE(result.speakerOn);
    EXPECT_EQ(result.speakerDivisor, 0x1234);
    // The BIOS's start-up beep left channel 2 taking low, then high byte.
    result = harness::Run(pc.scenario, [] {
        pc::OutPort(0x42, 0x97);
        pc::OutPort(0x42, 0x0A);
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.speakerDivisor, 0x0A97);
    // The top two bits of the control word name the channel: 36h is channel 0 and 76h channel 1.
    // Either one must stop the run.
    for (uint8_t control : {0x36, 0x76}) {
        static uint8_t mode;
        mode = control;
        result = harness::Run(pc.scenario, [] { pc::OutPort(0x43, mode); });
        EXPECT_NE(result.failure.find("reprograms timer channel"), std::string::npos) << result.failure;
    }
}

// A word is the scan code over the character: 1E61 is the A key with 'a'. Alt with a number gives
// scan code 0 and the number as character, four hex digits are taken as the word itself, and a
// doubled brace stands for one brace.
TEST(KeyNames, KeysWrittenAsText) {
    struct Case {
        const char* text;
        std::vector<uint16_t> words;  // FFFFh: Ctrl-Break
    } cases[] = {
        {"aZ1 ", {0x1E61, 0x2C5A, 0x0231, 0x3920}},
        {"{Enter}{Esc}{Tab}{Backspace}", {0x1C0D, 0x011B, 0x0F09, 0x0E08}},
        {"{F1}{F10}{F11}{F12}", {0x3B00, 0x4400, 0x8500, 0x8600}},
        {"{Up}{Grey-Up}{Ins}{Grey-Del}", {0x4800, 0x48E0, 0x5200, 0x53E0}},
        {"{Ctrl-A}{Ctrl-Z}{Ctrl-Left}{Ctrl-Right}", {0x1E01, 0x2C1A, 0x7300, 0x7400}},
        {"{Alt-224}{Alt-0}ü", {0x00E0, 0x0000, 0x0081}},
        {"{Ctrl-Break}{2E03}{{", {0xFFFF, 0x2E03, 0x1A7B}},
    };
    for (const auto& c : cases) {
        std::string why;
        std::optional<std::vector<sim::Keystroke>> keys = harness::KeysFromText(c.text, &why);
        // An assertion rather than an expectation, because the loop below dereferences the
        // optional.
        ASSERT_TRUE(keys.has_value()) << c.text << ": " << why;
        std::vector<uint16_t> words;
        // Ctrl-Break is marked by a flag and not by its word, so it gets a value that no other key
        // in the table has.
        for (const sim::Keystroke& key : *keys) words.push_back(key.ctrlBreak ? 0xFFFF : key.Word());
        EXPECT_EQ(words, c.words) << c.text;
    }
    // These are a brace left open, names that don't exist, a number beyond the 255 a character can
    // hold, five digits where a word has four, and a control character. A refusal must also say
    // why, so an empty reason fails too.
    for (const char* wrong : {"{Enter", "{F13}", "{Ctrl-1}", "{Alt-256}", "{Grey-F1}", "{12345}", "\x01"}) {
        std::string why;
        EXPECT_FALSE(harness::KeysFromText(wrong, &why).has_value()) << wrong;
        EXPECT_FALSE(why.empty()) << wrong;
    }
}

}  // namespace
