// The video BIOS (interrupt 10h) of the simulated PC, for the adapter the
// scenario names, with its text screen in video memory and the video
// fields of the BIOS data area. Functions: 00h set mode, 01h cursor shape,
// 02h and 03h cursor position, 05h active page, 06h and 07h scroll and
// 08h read character and attribute (in the graphics modes too), 09h write
// character and attribute, 0Eh teletype, 0Fh mode; on
// an EGA or VGA also 11h (12h: the 8x8 font, 30h: font information) and
// 12h (BL = 20h: the alternate print-screen routine). An MDA's or CGA's
// BIOS returns from 11h and 12h as it found them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/crtc.h"
#include "sim/service.h"
#include "sim/video_adapter.h"

namespace sim {

class Bus;
struct RunResult;

// The screen as the program finds it.
struct VideoSetup {
    Adapter adapter = Adapter::Vga;
    std::optional<uint8_t> mode;  // default: 7 on an MDA, 3 on the others
    uint8_t rows = 25;            // 43 (EGA) or 50 (VGA): the 8x8 font is loaded
    uint8_t activePage = 0;
    uint8_t attribute = 0x07;                 // of every cell of the cleared screen
    uint8_t cursorColumn = 0, cursorRow = 0;  // of the active page
};

// Why the adapter cannot show the screen that `setup` asks for at the
// start (a mode it lacks, a row count its fonts do not give); nothing when
// it can.
std::optional<std::string> ScreenItCannotShow(const VideoSetup& setup);

class VideoBios : public Service {
public:
    VideoBios(Bus& bus, Crtc& crtc, const VideoSetup& setup);

    void Call(uint8_t number, pc::Registers& regs) override;

    // The screen as the program finds it: the scenario's mode, rows and
    // page, every cell blank in the scenario's attribute.
    void Reset();
    // The page shown and its cursor, for the run's result.
    void Report(RunResult& result);
    // One character as the teletype service writes it on the active page:
    // CR, LF, BS and BEL act, everything else is shown and keeps the
    // cell's attribute; the page scrolls at its bottom.
    void Teletype(uint8_t c);

    // Character and attribute pairs of the page shown, row by row.
    std::string Cells();
    // The characters of each row shown, code page 437, trailing blanks kept.
    std::vector<std::string> TextRows();
    // True when one row shown holds `text`: for the events, which ask after
    // each change of the screen, so it reuses its buffers.
    bool ShowsText(const std::string& text);
    uint8_t CursorColumn();
    uint8_t CursorRow();
    uint8_t Columns();
    uint8_t Rows();
    uint8_t Mode();
    uint8_t ActivePage();
    uint16_t CursorShape();

private:
    struct Cell {
        uint8_t column, row;
    };
    const VideoMode& Current() const { return mode_; }
    uint32_t PageStart(uint8_t page);
    uint32_t CellAddress(uint8_t page, uint8_t column, uint8_t row);
    Cell CursorOf(uint8_t page);
    void SetCursor(uint8_t page, Cell at);
    void ShowCursor();
    void RequireText(const char* function);

    void SetMode(uint8_t requested, bool clear);
    void ClearPages(uint8_t attribute);
    void SetRows(uint8_t rows);
    void SetCursorShape(uint16_t shape);
    void SelectPage(uint8_t page);
    void Scroll(pc::Registers& regs, bool up);
    void WriteCells(pc::Registers& regs);
    void Font(uint8_t number, pc::Registers& regs);
    // The graphics modes (video_bios_graphics.cpp): the character at the
    // cursor of `page` by its glyph, and scrolling the active page's pixels.
    struct Span {
        uint32_t start;
        unsigned bytes;
    };
    Span CellLine(uint8_t page, uint8_t column, unsigned y);
    uint8_t CellHeight();
    uint8_t GlyphRowAt(uint8_t page, uint8_t column, unsigned y);
    uint8_t ReadGlyph(uint8_t page);
    void ScrollPixels(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, unsigned lines, bool up,
                      uint8_t colour);
    void AlternateFunction(uint8_t number, pc::Registers& regs);

    Bus& bus_;
    Crtc& crtc_;
    VideoSetup setup_;
    const AdapterInfo& adapter_;
    VideoMode mode_{};
    std::vector<uint8_t> shownCells_;  // ShowsText's buffer
};

}  // namespace sim
