// The video BIOS (interrupt 10h) of the simulated PC and its colour text
// screen: 80x25 cells at B800h and the video fields of the BIOS data area.
// Function 0Eh, the teletype, is how DOS shows what a program writes to
// its standard output.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/service.h"

namespace sim {

class Machine;

namespace video {
inline constexpr uint16_t BiosDataSegment = 0x0040;
inline constexpr uint16_t TextSegment = 0xB800;
inline constexpr uint8_t Columns = 80;
inline constexpr uint8_t Rows = 25;
inline constexpr uint8_t BlankAttribute = 0x07;
}  // namespace video

class VideoBios : public Service {
public:
    explicit VideoBios(Machine& machine) : machine_(machine) {}

    void Call(uint8_t number, pc::Registers& regs) override;

    // A cleared screen in mode 3 with the cursor at the top left, as the
    // shell leaves it after CLS.
    void Reset();
    // One character as the BIOS teletype service writes it: CR, LF, BS and
    // BEL act, everything else is shown and keeps the cell's attribute; the
    // screen scrolls at the bottom.
    void Teletype(uint8_t c);

    // Character and attribute pairs of all cells, in reading order.
    std::string Cells();
    // The characters of each row, code page 437, trailing blanks kept.
    std::vector<std::string> TextRows();
    uint8_t CursorColumn();
    uint8_t CursorRow();

private:
    uint32_t CellAddress(uint8_t column, uint8_t row) const;
    void SetCursor(uint8_t column, uint8_t row);
    void ScrollUp();

    Machine& machine_;
};

}  // namespace sim
