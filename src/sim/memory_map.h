// The simulated megabyte: where things lie, and the fields of the BIOS data
// area and of the program's prefix that the parts read and write. Every
// fixed address of the simulated PC is named here and nowhere else.
#pragma once

#include <stdint.h>

#include "pc/machine.h"

namespace sim {

constexpr uint32_t Linear(uint16_t segment, uint16_t offset) { return segment * 16u + offset; }

// Where things lie, by segment.
namespace layout {
inline constexpr uint32_t MemorySize = 0x100000;
inline constexpr uint32_t VectorTable = 0x00000;     // 256 far pointers
inline constexpr uint16_t BiosDataSegment = 0x0040;  // the BIOS data area (bda below)
// DOS's own data, where a real DOS keeps its kernel's: the list of lists
// (52h) and the device headers in it.
inline constexpr uint16_t DosDataSegment = 0x0070;
// DOS's own stack, on which DOS raises INT 24h for a program on the
// emulated CPU: below the resident programs, above the BIOS data area.
inline constexpr pc::FarPtr DosStack{0x1000, 0x0060};
inline constexpr uint16_t ExtensionSegment = 0x0600;    // the CD-ROM extension
inline constexpr uint16_t ResidentSegment = 0x0700;     // the resident redirector
inline constexpr uint16_t EnvironmentSegment = 0x0800;  // up to 32 KiB
inline constexpr uint16_t EnvironmentCapacity = 0x8000;
inline constexpr uint16_t PrefixSegment = 0x1000;       // the program: PSP, code, data, stack
inline constexpr uint16_t SegmentParagraphs = 0x1000;   // 64 KiB: a .COM program's whole segment
inline constexpr uint16_t HandlerEntryOffset = 0x0100;  // program handler entries, 4 bytes each
inline constexpr uint16_t HandlerEntryCount = 4;        // as many as the DOS build has
inline constexpr uint16_t ObjectOffset = 0x0200;        // the program's objects from here
inline constexpr uint32_t VideoMemory = 0xA0000;        // to BFFFFh: graphics, monochrome and colour text
inline constexpr uint32_t VideoMemoryEnd = 0xC0000;
inline constexpr uint32_t ColourText = 0xB8000;      // to BFFFFh: the CGA's text pages
inline constexpr uint16_t VideoRomSegment = 0xC000;  // the EGA's and VGA's ROM: fonts, print screen
inline constexpr uint16_t RomSegment = 0xF000;       // the BIOS's and DOS's own handlers
}  // namespace layout

// A resident program of the simulated PC (the CD-ROM extension, the
// redirector) keeps the vector it hooked at offset 100h of its segment and
// has its entry at 104h, as a small resident program in its prefix's
// unused tail would. The redirector's segment holds, as VELMAR.COM's
// prefix does, the 128-byte name buffer at 80h and the control block at
// 120h.
namespace resident {
inline constexpr uint16_t NameBufferOffset = 0x0080;
inline constexpr uint16_t OldVectorOffset = 0x0100;
inline constexpr uint16_t EntryOffset = 0x0104;
inline constexpr uint16_t ControlBlockOffset = 0x0120;
}  // namespace resident

// Fixed addresses in the ROMs.
namespace rom {
// The ROM entry of interrupt N: F000:(N * 4).
constexpr pc::FarPtr EntryOf(uint8_t number) {
    return pc::FarPtr{static_cast<uint16_t>(number * 4u), layout::RomSegment};
}
// The linear address `linear` is the ROM entry of an interrupt. Each
// holds INT N, so that code of the emulated CPU that reaches it by a far
// call or jump (a resident program chaining to the vector it replaced)
// comes to the service there as an interrupt does.
constexpr bool IsEntry(uint32_t linear) {
    uint32_t first = layout::RomSegment * 16u;
    return linear >= first && linear < first + 256u * 4u && linear % 4u == 0;
}
inline constexpr uint32_t ModelByte = Linear(layout::RomSegment, 0xFFFE);  // FCh: AT class
// Where the emulated CPU stops when a handler that host code called
// returns: the far return address that the call leaves on the handler's
// stack (no code lies there).
inline constexpr pc::FarPtr ReturnSentinel{0xFFF0, layout::RomSegment};
// The CGA's ROM font, characters 0 to 127; INT 1Fh points at the other
// half, which the ROM does not hold.
inline constexpr uint32_t CgaFont = Linear(layout::RomSegment, 0xFA6E);
// The video ROM's own print-screen routine, which an EGA's or VGA's BIOS
// installs at INT 05h on request (INT 10h 12h, BL = 20h).
inline constexpr pc::FarPtr AlternatePrintScreen{0x0200, layout::VideoRomSegment};
}  // namespace rom

// The fields of the BIOS data area (segment 0040h), by linear address.
namespace bda {
constexpr uint32_t Field(uint16_t offset) { return Linear(layout::BiosDataSegment, offset); }
// The first serial port's address, which never changes: the byte that the
// console's busy-wait loop compares on every pass.
inline constexpr uint32_t SerialPort1 = Field(0x00);     // word
inline constexpr uint32_t Equipment = Field(0x10);       // word; bits 4-5: the initial video mode
inline constexpr uint32_t ShiftFlags = Field(0x17);      // the shift flags; bit 7: insert state
inline constexpr uint32_t MoreShiftFlags = Field(0x18);  // the second shift flags byte
inline constexpr uint32_t KeyBufferHead = Field(0x1A);   // word: the key buffer's head, offset in segment 0040h
inline constexpr uint32_t KeyBufferTail = Field(0x1C);   // word: the key buffer's tail
inline constexpr uint16_t KeyBufferFirst = 0x1E;         // the 16 places of the buffer, as offsets
inline constexpr uint16_t KeyBufferEndOffset = 0x3E;
inline constexpr uint32_t VideoMode = Field(0x49);        // the current video mode
inline constexpr uint32_t ColumnCount = Field(0x4A);      // word: columns of the screen
inline constexpr uint32_t PageSize = Field(0x4C);         // word: bytes of a page
inline constexpr uint32_t PageOffset = Field(0x4E);       // word: the active page's start in video memory
inline constexpr uint32_t CursorOfPage0 = Field(0x50);    // the cursor's column, row; eight pages
inline constexpr uint32_t CursorShape = Field(0x60);      // word: end line, start line
inline constexpr uint32_t ActivePage = Field(0x62);       // the page shown
inline constexpr uint32_t CrtcPort = Field(0x63);         // word: the CRT controller's address port
inline constexpr uint32_t TickCount = Field(0x6C);        // dword, ticks since midnight
inline constexpr uint32_t MidnightFlag = Field(0x70);     // set when the tick count passed midnight
inline constexpr uint32_t BreakFlag = Field(0x71);        // bit 7: Ctrl-Break was pressed
inline constexpr uint32_t KeyBufferStart = Field(0x80);   // word: where the key buffer starts
inline constexpr uint32_t KeyBufferEnd = Field(0x82);     // word: where it ends
inline constexpr uint32_t LastRow = Field(0x84);          // EGA, VGA: the screen's rows - 1
inline constexpr uint32_t CharacterHeight = Field(0x85);  // word, EGA, VGA: scan lines of a character
inline constexpr uint32_t VideoInfo = Field(0x87);  // EGA, VGA: the video control byte; bit 0 set: no cursor emulation
inline constexpr uint32_t KeyboardStatus = Field(0x96);  // bit 4: an enhanced keyboard
}  // namespace bda

// The fields of the program's prefix, by offset in its segment.
namespace prefix {
inline constexpr uint16_t Int20 = 0x00;               // CDh 20h: INT 20h
inline constexpr uint16_t BlockEnd = 0x02;            // word: the segment where the program's block ends
inline constexpr uint16_t EnvironmentSegment = 0x2C;  // word
inline constexpr uint16_t TailLength = 0x80;          // the command tail's length, then the tail and a CR
inline constexpr uint16_t Tail = 0x81;
inline constexpr uint16_t DefaultDta = 0x80;  // the DTA until the program sets one
}  // namespace prefix

}  // namespace sim
