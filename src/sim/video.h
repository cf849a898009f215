// The simulated PC's colour text screen: 80x25 cells at B800h, the video
// fields of the BIOS data area, and the teletype output through which DOS
// shows what a program writes to its standard output.
#pragma once

#include <stdint.h>

#include <string>

namespace sim {

class Machine;

namespace video {
inline constexpr uint16_t BiosDataSegment = 0x0040;
inline constexpr uint16_t TextSegment = 0xB800;
inline constexpr uint8_t Columns = 80;
inline constexpr uint8_t Rows = 25;
inline constexpr uint8_t BlankAttribute = 0x07;
}  // namespace video

class Video {
public:
    explicit Video(Machine& machine) : machine_(machine) {}

    // A cleared screen in mode 3 with the cursor at the top left, as the
    // shell leaves it after CLS.
    void Reset();
    // One character as the BIOS teletype service writes it: CR, LF, BS and
    // BEL act, everything else is shown and keeps the cell's attribute; the
    // screen scrolls at the bottom.
    void Teletype(uint8_t c);

    // Character and attribute pairs of all cells, in reading order.
    std::string Cells();
    uint8_t CursorColumn();
    uint8_t CursorRow();

private:
    uint32_t CellAddress(uint8_t column, uint8_t row) const;
    void SetCursor(uint8_t column, uint8_t row);
    void ScrollUp();

    Machine& machine_;
};

}  // namespace sim
