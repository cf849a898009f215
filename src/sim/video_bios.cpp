#include "sim/video_bios.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "sim/bus.h"
#include "sim/hex.h"
#include "sim/memory_map.h"
#include "sim/run_result.h"

namespace sim {

VideoBios::VideoBios(Bus& bus, Crtc& crtc, const VideoSetup& setup)
    : bus_(bus), crtc_(crtc), setup_(setup), adapter_(InfoOf(setup.adapter)) {}

uint8_t VideoBios::Mode() { return bus_.Peek(bda::VideoMode); }

void VideoBios::Report(RunResult& result) {
    result.screen = Cells();
    result.screenColumns = Columns();
    result.screenRows = Rows();
    result.cursorColumn = CursorColumn();
    result.cursorRow = CursorRow();
    result.videoMode = Mode();
    result.activePage = ActivePage();
    result.cursorShape = CursorShape();
}
uint8_t VideoBios::Columns() { return bus_.Peek(bda::ColumnCount); }
uint8_t VideoBios::Rows() { return adapter_.fontInformation ? static_cast<uint8_t>(bus_.Peek(bda::LastRow) + 1) : 25; }
uint8_t VideoBios::ActivePage() { return bus_.Peek(bda::ActivePage); }
uint16_t VideoBios::CursorShape() {
    return static_cast<uint16_t>(bus_.Peek(bda::CursorShape) | (bus_.Peek(bda::CursorShape + 1) << 8));
}

uint32_t VideoBios::PageStart(uint8_t page) {
    uint16_t size = static_cast<uint16_t>(bus_.Peek(bda::PageSize) | (bus_.Peek(bda::PageSize + 1) << 8));
    return mode_.segment * 16u + static_cast<uint32_t>(page) * size;
}

uint32_t VideoBios::CellAddress(uint8_t page, uint8_t column, uint8_t row) {
    return PageStart(page) + (static_cast<uint32_t>(row) * Columns() + column) * 2u;
}

VideoBios::Cell VideoBios::CursorOf(uint8_t page) {
    return Cell{bus_.Peek(bda::CursorOfPage0 + 2u * (page & 7)), bus_.Peek(bda::CursorOfPage0 + 2u * (page & 7) + 1)};
}

void VideoBios::SetCursor(uint8_t page, Cell at) {
    bus_.Poke(bda::CursorOfPage0 + 2u * (page & 7), at.column);
    bus_.Poke(bda::CursorOfPage0 + 2u * (page & 7) + 1, at.row);
    if (page == ActivePage()) ShowCursor();
}

// The CRT controller shows the active page's cursor, counted in cells from
// the start of video memory.
void VideoBios::ShowCursor() {
    Cell at = CursorOf(ActivePage());
    uint32_t cell = (PageStart(ActivePage()) - mode_.segment * 16u) / 2 + at.row * Columns() + at.column;
    crtc_.SetCursorCell(static_cast<uint16_t>(cell));
}

uint8_t VideoBios::CursorColumn() { return CursorOf(ActivePage()).column; }
uint8_t VideoBios::CursorRow() { return CursorOf(ActivePage()).row; }

void VideoBios::RequireText(const char* function) {
    if (!mode_.text)
        bus_.Fail(std::string("video BIOS: ") + function + " in graphics mode " + Hex(mode_.number, 2) +
                  ", which the simulated PC does not show");
}

void VideoBios::SetCursorShape(uint16_t shape) {
    bus_.Poke(bda::CursorShape, static_cast<uint8_t>(shape));
    bus_.Poke(bda::CursorShape + 1, static_cast<uint8_t>(shape >> 8));
    crtc_.SetRegister(0x0A, static_cast<uint8_t>(shape >> 8));
    crtc_.SetRegister(0x0B, static_cast<uint8_t>(shape));
}

void VideoBios::SetMode(uint8_t requested, bool clear) {
    std::optional<VideoMode> mode = adapter_.ModeFor(requested);
    if (!mode) bus_.Fail(std::string("video BIOS: the ") + adapter_.name + " has no mode " + Hex(requested, 2));
    mode_ = *mode;
    bus_.Poke(bda::VideoMode, mode_.number);
    bus_.Poke(bda::ColumnCount, mode_.columns);
    bus_.Poke(bda::ColumnCount + 1, 0);
    bus_.Poke(bda::PageSize, static_cast<uint8_t>(mode_.pageSize));
    bus_.Poke(bda::PageSize + 1, static_cast<uint8_t>(mode_.pageSize >> 8));
    bus_.Poke(bda::PageOffset, 0);
    bus_.Poke(bda::PageOffset + 1, 0);
    for (uint32_t i = 0; i < 16; ++i) bus_.Poke(bda::CursorOfPage0 + i, 0);
    bus_.Poke(bda::ActivePage, 0);
    uint16_t port = adapter_.CrtcPortFor(mode_);
    bus_.Poke(bda::CrtcPort, static_cast<uint8_t>(port));
    bus_.Poke(bda::CrtcPort + 1, static_cast<uint8_t>(port >> 8));
    // Bits 4-5 of the equipment word: 11 monochrome, 10 colour with 80
    // columns, 01 with 40.
    uint8_t equipment = static_cast<uint8_t>(bus_.Peek(bda::Equipment) & 0xCF);
    equipment |= mode_.number == 7 ? 0x30 : mode_.columns == 80 ? 0x20 : 0x10;
    bus_.Poke(bda::Equipment, equipment);
    if (adapter_.fontInformation) {
        // A graphics mode's rows are as many as its cells fit.
        uint8_t height = mode_.text ? adapter_.characterHeight : mode_.cellHeight;
        bus_.Poke(bda::LastRow, static_cast<uint8_t>(mode_.text ? 24 : mode_.pixelRows / height - 1));
        bus_.Poke(bda::CharacterHeight, height);
        bus_.Poke(bda::CharacterHeight + 1, 0);
        bus_.Poke(bda::VideoInfo, static_cast<uint8_t>(adapter_.biosVideoInfo | (clear ? 0 : 0x80)));
    }
    crtc_.SetMode(port, mode_.text && mode_.number <= 3);
    crtc_.SetRegister(0x0C, 0);
    crtc_.SetRegister(0x0D, 0);
    SetCursorShape(mode_.cursorShape);
    ShowCursor();
    if (clear && mode_.text) ClearPages(0x07);
}

// Blanks in `attribute` fill every page of the text mode.
void VideoBios::ClearPages(uint8_t attribute) {
    for (uint8_t page = 0; page < mode_.pages; ++page)
        bus_.FillWords(PageStart(page), mode_.pageSize / 2u, static_cast<uint16_t>(' ' | attribute << 8));
}

// The 8x8 font: 43 rows on an EGA, 50 on a VGA; pages as long as they
// need, in steps of 256 bytes.
void VideoBios::SetRows(uint8_t rows) {
    bus_.Poke(bda::LastRow, static_cast<uint8_t>(rows - 1));
    bus_.Poke(bda::CharacterHeight, 8);
    uint32_t size = (static_cast<uint32_t>(rows) * Columns() * 2 + 255) & ~255u;
    bus_.Poke(bda::PageSize, static_cast<uint8_t>(size));
    bus_.Poke(bda::PageSize + 1, static_cast<uint8_t>(size >> 8));
}

void VideoBios::SelectPage(uint8_t page) {
    if (page >= mode_.pages) return;  // the BIOS ignores a page the mode lacks
    bus_.Poke(bda::ActivePage, page);
    uint32_t offset = PageStart(page) - mode_.segment * 16u;
    bus_.Poke(bda::PageOffset, static_cast<uint8_t>(offset));
    bus_.Poke(bda::PageOffset + 1, static_cast<uint8_t>(offset >> 8));
    crtc_.SetRegister(0x0C, static_cast<uint8_t>(offset / 2 >> 8));
    crtc_.SetRegister(0x0D, static_cast<uint8_t>(offset / 2));
    ShowCursor();
}

std::optional<std::string> ScreenItCannotShow(const VideoSetup& setup) {
    const AdapterInfo& adapter = InfoOf(setup.adapter);
    uint8_t mode = setup.mode.value_or(setup.adapter == Adapter::Mda ? 7 : 3);
    // The MDA's BIOS sets mode 7 whatever is asked: another mode is not there.
    std::optional<VideoMode> set = adapter.ModeFor(mode);
    if (!set || set->number != mode) return std::string("the ") + adapter.name + " has no mode " + Hex(mode, 2);
    if (setup.rows != 25 && (setup.rows != adapter.rowsWith8x8Font || !set->text))
        return std::string("the ") + adapter.name + " has no text mode with " + std::to_string(setup.rows) + " rows";
    return std::nullopt;
}

void VideoBios::Reset() {
    if (adapter_.fontInformation) bus_.PlaceCode(rom::AlternatePrintScreen, [](pc::Registers&) {});
    if (std::optional<std::string> why = ScreenItCannotShow(setup_)) bus_.Fail(*why);
    SetMode(setup_.mode.value_or(setup_.adapter == Adapter::Mda ? 7 : 3), true);
    if (setup_.rows != 25) SetRows(setup_.rows);
    if (mode_.text) ClearPages(setup_.attribute);
    if (setup_.activePage >= mode_.pages) bus_.Fail("the mode has no page " + std::to_string(setup_.activePage));
    SelectPage(setup_.activePage);
    SetCursor(setup_.activePage, Cell{setup_.cursorColumn, setup_.cursorRow});
}

void VideoBios::Scroll(pc::Registers& regs, bool up) {
    uint8_t page = ActivePage();
    uint8_t top = regs.ch(), left = regs.cl();
    uint8_t bottom = std::min<uint8_t>(regs.dh(), static_cast<uint8_t>(Rows() - 1));
    uint8_t right = std::min<uint8_t>(regs.dl(), static_cast<uint8_t>(Columns() - 1));
    if (top > bottom || left > right) return;
    unsigned height = bottom - top + 1u;
    unsigned lines = regs.al() == 0 || regs.al() > height ? height : regs.al();
    if (!mode_.text) return ScrollPixels(top, left, bottom, right, lines, up, regs.bh());
    // A row's cells from left to right lie side by side: each row moves in
    // one go, from the row `lines` below (above) or as blanks.
    const uint32_t start = PageStart(page), rowBytes = 2u * Columns(), spanBytes = 2u * (right - left + 1u);
    std::vector<uint8_t> span(spanBytes), blanks(spanBytes);
    for (uint32_t i = 0; i < spanBytes; i += 2) {
        blanks[i] = ' ';
        blanks[i + 1] = regs.bh();
    }
    for (unsigned i = 0; i < height; ++i) {
        unsigned row = up ? top + i : bottom - i;
        bool blank = up ? row + lines > bottom : row < top + lines;
        unsigned from = up ? row + lines : row - lines;
        uint32_t to = start + row * rowBytes + 2u * left;
        if (blank) {
            bus_.PokeBytes(to, spanBytes, blanks.data());
        } else {
            bus_.PeekBytes(start + from * rowBytes + 2u * left, spanBytes, span.data());
            bus_.PokeBytes(to, spanBytes, span.data());
        }
    }
}

void VideoBios::WriteCells(pc::Registers& regs) {
    RequireText("write character and attribute");
    uint8_t page = regs.bh();
    Cell at = CursorOf(page);
    uint32_t first = CellAddress(page, at.column, at.row);
    uint32_t end = PageStart(page) + 2u * Columns() * Rows();
    for (uint32_t i = 0; i < regs.cx && first + 2 * i < end; ++i) {
        bus_.Poke(first + 2 * i, regs.al());
        bus_.Poke(first + 2 * i + 1, regs.bl());
    }
}

void VideoBios::Teletype(uint8_t c) {
    RequireText("teletype");
    uint8_t page = ActivePage();
    Cell at = CursorOf(page);
    switch (c) {
        case 0x07:  // the bell sounds; the cursor stays
            return;
        case 0x08:
            if (at.column > 0) --at.column;
            break;
        case 0x0D:
            at.column = 0;
            break;
        case 0x0A:
            ++at.row;
            break;
        default:
            bus_.Poke(CellAddress(page, at.column, at.row), c);
            if (++at.column == Columns()) {
                at.column = 0;
                ++at.row;
            }
    }
    if (at.row == Rows()) {
        // The new bottom row takes the attribute of the cell the cursor left.
        pc::Registers scroll{};
        scroll.ax = 0x0601;
        scroll.SetBh(bus_.Peek(CellAddress(page, at.column, static_cast<uint8_t>(at.row - 1)) + 1));
        scroll.dx = static_cast<uint16_t>(((Rows() - 1) << 8) | (Columns() - 1));
        Scroll(scroll, true);
        at.row = static_cast<uint8_t>(Rows() - 1);
    }
    SetCursor(page, at);
}

void VideoBios::Font(uint8_t number, pc::Registers& regs) {
    switch (regs.al()) {
        case 0x02:
        case 0x12:  // the ROM's 8x8 font into block BL
            return SetRows(adapter_.rowsWith8x8Font);
        case 0x30: {  // font information
            regs.cx =
                static_cast<uint16_t>(bus_.Peek(bda::CharacterHeight) | (bus_.Peek(bda::CharacterHeight + 1) << 8));
            regs.SetDl(bus_.Peek(bda::LastRow));
            pc::FarPtr font = regs.bh() == 0 ? bus_.Vector(0x1F)
                              : regs.bh() == 1
                                  ? bus_.Vector(0x43)
                                  : pc::FarPtr{static_cast<uint16_t>(0x1000 * regs.bh()), layout::VideoRomSegment};
            regs.es = font.segment;
            regs.bp = font.offset;
            return;
        }
        default:
            bus_.Unanswered("video BIOS", number, regs);
    }
}

void VideoBios::AlternateFunction(uint8_t number, pc::Registers& regs) {
    switch (regs.bl()) {
        case 0x10:  // EGA information: colour or mono, 256 KiB
            regs.SetBh(mode_.number == 7 ? 1 : 0);
            regs.SetBl(3);
            regs.cx = 0x0009;
            return;
        case 0x20:  // the print-screen routine that knows the row count
            bus_.SetVector(0x05, rom::AlternatePrintScreen);
            return;
        default:
            bus_.Unanswered("video BIOS", number, regs);
    }
}

void VideoBios::Call(uint8_t number, pc::Registers& regs) {
    switch (regs.ah()) {
        case 0x00:  // set mode AL; bit 7 (EGA, VGA): keep video memory
            // The video control byte as the program left it: BIOSes differ
            // in what they keep of it, and this one rewrites it below.
            bus_.DescribeCall("0040:0087h = " + Hex(bus_.Peek(bda::VideoInfo), 2));
            return SetMode(static_cast<uint8_t>(regs.al() & 0x7F), !(adapter_.fontInformation && (regs.al() & 0x80)));
        case 0x01:  // cursor shape: CH start line, CL end line
            return SetCursorShape(regs.cx);
        case 0x02:  // cursor position of page BH: DL column, DH row
            return SetCursor(regs.bh(), Cell{regs.dl(), regs.dh()});
        case 0x03: {  // cursor position of page BH and the shape
            Cell at = CursorOf(regs.bh());
            regs.dx = static_cast<uint16_t>((at.row << 8) | at.column);
            regs.cx = CursorShape();
            return;
        }
        case 0x05:
            return SelectPage(regs.al());
        case 0x06:
        case 0x07:  // scroll the active page: AL lines (0: blank), BH attribute, CX to DX
            return Scroll(regs, regs.ah() == 0x06);
        case 0x08: {  // character and attribute at the cursor of page BH
            // A graphics mode has no attribute: AH = 0, as DOSBox answers.
            if (!mode_.text) {
                regs.ax = ReadGlyph(regs.bh());
                return;
            }
            Cell at = CursorOf(regs.bh());
            uint32_t cell = CellAddress(regs.bh(), at.column, at.row);
            regs.ax = static_cast<uint16_t>(bus_.Peek(cell) | (bus_.Peek(cell + 1) << 8));
            return;
        }
        case 0x09:  // AL in attribute BL, CX times, at the cursor of page BH
            return WriteCells(regs);
        case 0x0E:  // teletype output: AL the character
            return Teletype(regs.al());
        case 0x0F:
            regs.ax = static_cast<uint16_t>((Columns() << 8) | Mode());
            regs.SetBh(ActivePage());
            return;
        case 0x11:
            if (adapter_.fontInformation) Font(number, regs);
            return;
        case 0x12:
            if (adapter_.fontInformation) AlternateFunction(number, regs);
            return;
        default:
            bus_.Unanswered("video BIOS", number, regs);
    }
}

std::string VideoBios::Cells() {
    std::string cells(2u * Columns() * Rows(), '\0');
    bus_.PeekBytes(PageStart(ActivePage()), static_cast<uint32_t>(cells.size()), reinterpret_cast<uint8_t*>(cells.data()));
    return cells;
}

// The page is read in one go, not a cell at a time.
std::vector<std::string> VideoBios::TextRows() {
    std::string cells = Cells();
    const size_t columns = Columns();
    std::vector<std::string> rows(Rows(), std::string(columns, ' '));
    for (size_t row = 0; row < rows.size(); ++row)
        for (size_t column = 0; column < columns; ++column) rows[row][column] = cells[2 * (row * columns + column)];
    return rows;
}

bool VideoBios::ShowsText(const std::string& text) {
    const size_t columns = Columns(), rows = Rows(), length = text.size();
    if (length == 0 || length > columns) return length == 0;
    shownCells_.resize(2 * columns * rows);
    bus_.PeekBytes(PageStart(ActivePage()), static_cast<uint32_t>(shownCells_.size()), shownCells_.data());
    // The characters are every other byte; a match may not run into the next row.
    for (size_t row = 0; row < rows; ++row) {
        const uint8_t* cells = shownCells_.data() + 2 * row * columns;
        for (size_t column = 0; column + length <= columns; ++column) {
            size_t matched = 0;
            while (matched < length && cells[2 * (column + matched)] == static_cast<uint8_t>(text[matched])) ++matched;
            if (matched == length) return true;
        }
    }
    return false;
}

}  // namespace sim
