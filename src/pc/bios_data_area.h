// The fields of the BIOS data area (segment 0040h) that the modules read,
// by their offset in it. The simulated PC keeps its own map of the whole
// area (src/sim/memory_map.h), which a host test holds against this one.
#pragma once

#include <stdint.h>

#include "pc/machine.h"

namespace pc::bios {

inline constexpr uint16_t DataSegment = 0x0040;
constexpr FarPtr Field(uint16_t offset) { return FarPtr{offset, DataSegment}; }

// The first serial port's address: its low byte never changes during a run.
inline constexpr uint16_t FirstSerialPort = 0x00;
inline constexpr uint16_t ShiftFlags = 0x17;  // bit 7: insert state
inline constexpr uint16_t VideoMode = 0x49;
inline constexpr uint16_t ColumnCount = 0x4A;    // word
inline constexpr uint16_t CursorOfPage0 = 0x50;  // column, row
inline constexpr uint16_t ActivePage = 0x62;
inline constexpr uint16_t CrtcAddressPort = 0x63;  // word: 3D4h or 3B4h
inline constexpr uint16_t TickCount = 0x6C;        // dword, ticks since midnight
inline constexpr uint16_t VideoControl = 0x87;     // bit 0 set: no CGA cursor emulation

}  // namespace pc::bios
