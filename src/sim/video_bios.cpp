#include "sim/video_bios.h"

#include "sim/machine.h"

namespace sim {

namespace {

using namespace video;

constexpr uint32_t Bios(uint16_t offset) { return BiosDataSegment * 16u + offset; }

// Fields of the BIOS data area.
constexpr uint32_t VideoMode = Bios(0x49);
constexpr uint32_t ColumnCount = Bios(0x4A);    // word
constexpr uint32_t PageSize = Bios(0x4C);       // word
constexpr uint32_t PageOffset = Bios(0x4E);     // word
constexpr uint32_t CursorOfPage0 = Bios(0x50);  // column, row
constexpr uint32_t CursorShape = Bios(0x60);    // end line, start line
constexpr uint32_t ActivePage = Bios(0x62);
constexpr uint32_t CrtcPort = Bios(0x63);  // word
constexpr uint32_t LastRow = Bios(0x84);

}  // namespace

uint32_t VideoBios::CellAddress(uint8_t column, uint8_t row) const {
    return TextSegment * 16u + (static_cast<uint32_t>(row) * Columns + column) * 2u;
}

void VideoBios::Call(uint8_t number, pc::Registers& regs) {
    switch (regs.ah()) {
        case 0x0E:  // teletype output: AL the character, BH the page
            return Teletype(regs.al());
        default:
            machine_.Unanswered("video BIOS", number, regs);
    }
}

void VideoBios::Reset() {
    machine_.Poke(VideoMode, 3);
    machine_.Poke(ColumnCount, Columns);
    machine_.Poke(ColumnCount + 1, 0);
    machine_.Poke(PageSize, 0xA0);  // 4000 bytes, rounded to 4096
    machine_.Poke(PageSize + 1, 0x0F);
    machine_.Poke(PageOffset, 0);
    machine_.Poke(PageOffset + 1, 0);
    machine_.Poke(CursorShape, 0x07);
    machine_.Poke(CursorShape + 1, 0x06);
    machine_.Poke(ActivePage, 0);
    machine_.Poke(CrtcPort, 0xD4);
    machine_.Poke(CrtcPort + 1, 0x03);
    machine_.Poke(LastRow, Rows - 1);
    for (uint8_t row = 0; row < Rows; ++row)
        for (uint8_t column = 0; column < Columns; ++column) {
            machine_.Poke(CellAddress(column, row), ' ');
            machine_.Poke(CellAddress(column, row) + 1, BlankAttribute);
        }
    SetCursor(0, 0);
}

uint8_t VideoBios::CursorColumn() { return machine_.Peek(CursorOfPage0); }
uint8_t VideoBios::CursorRow() { return machine_.Peek(CursorOfPage0 + 1); }

void VideoBios::SetCursor(uint8_t column, uint8_t row) {
    machine_.Poke(CursorOfPage0, column);
    machine_.Poke(CursorOfPage0 + 1, row);
}

void VideoBios::ScrollUp() {
    for (uint8_t row = 1; row < Rows; ++row)
        for (uint8_t column = 0; column < Columns; ++column)
            for (uint8_t byte = 0; byte < 2; ++byte)
                machine_.Poke(CellAddress(column, row - 1) + byte, machine_.Peek(CellAddress(column, row) + byte));
    for (uint8_t column = 0; column < Columns; ++column) {
        machine_.Poke(CellAddress(column, Rows - 1), ' ');
        machine_.Poke(CellAddress(column, Rows - 1) + 1, BlankAttribute);
    }
}

void VideoBios::Teletype(uint8_t c) {
    uint8_t column = CursorColumn();
    uint8_t row = CursorRow();
    switch (c) {
        case 0x07:  // the bell sounds; the cursor stays
            return;
        case 0x08:
            if (column > 0) --column;
            break;
        case 0x0D:
            column = 0;
            break;
        case 0x0A:
            ++row;
            break;
        default:
            machine_.Poke(CellAddress(column, row), c);
            if (++column == Columns) {
                column = 0;
                ++row;
            }
    }
    if (row == Rows) {
        ScrollUp();
        row = Rows - 1;
    }
    SetCursor(column, row);
}

std::string VideoBios::Cells() {
    std::string cells;
    for (uint32_t i = 0; i < 2u * Columns * Rows; ++i)
        cells.push_back(static_cast<char>(machine_.Peek(TextSegment * 16u + i)));
    return cells;
}

}  // namespace sim

namespace sim {

std::vector<std::string> VideoBios::TextRows() {
    std::vector<std::string> rows(Rows);
    for (uint8_t row = 0; row < Rows; ++row)
        for (uint8_t column = 0; column < Columns; ++column)
            rows[row].push_back(static_cast<char>(machine_.Peek(CellAddress(column, row))));
    return rows;
}

}  // namespace sim
