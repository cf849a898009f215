// What the console's source files share among themselves.
#pragma once

#include <stdint.h>

#include "console/console.h"
#include "pc/bios_data_area.h"
#include "pc/machine.h"

namespace console::detail {

// The BIOS data area's fields that the console uses (pc/bios_data_area.h).
constexpr pc::FarPtr BiosData(uint16_t offset) { return pc::bios::Field(offset); }
using pc::bios::ActivePage;
using pc::bios::ColumnCount;
using pc::bios::CrtcAddressPort;
using pc::bios::CursorOfPage0;
using pc::bios::FirstSerialPort;
using pc::bios::ShiftFlags;
using pc::bios::TickCount;
using pc::bios::VideoControl;
using pc::bios::VideoMode;

inline constexpr uint8_t MonochromeMode = 7;

// The registers of the console's BIOS calls. One record serves them all:
// the BIOS functions used take nothing but AX to DX, and the registers
// travel in the record, so SI, DI, BP and ES of the caller are never the
// BIOS's. Results stay here until the next call.
extern pc::Registers Bios;
// How a console file opened for reading reads (InitConsole's lineInput);
// null before start-up, which reads as ended.
extern rt::DeviceRoutine LineInput;
// INT 10h (video) and INT 16h (keyboard) with AX to DX; the rest of the
// record as the last call left it.
[[gnu::noinline]] pc::Registers& Video(uint16_t ax, uint16_t bx, uint16_t cx = 0, uint16_t dx = 0);
// AX alone, BX to DX zero: most calls are this one, with one argument.
[[gnu::noinline]] pc::Registers& Video(uint16_t ax);
[[gnu::noinline]] pc::Registers& Keyboard(uint8_t function);
// The cursor of page 0 (INT 10h 03h): column in the low byte, row high.
uint16_t CursorPosition();
void SetCursorPosition(uint16_t position);
// Scrolls (INT 10h AH = 06h up, 07h down) the region between the corners
// by `lines` (0 blanks it) with TextAttribute.
void Scroll(uint8_t function, uint8_t lines, uint16_t topLeft, uint16_t bottomRight);
uint16_t WindowTopLeft();
uint16_t WindowBottomRight();

// GetCursorShape and SetCursorShape for a given revision, which says where
// the page and the mode come from. Start-up and each revision's end call
// these with their revision, a constant there, so that a program carries
// only its own revision's way.
uint16_t CursorShapeOf(const Revision& revision);
void SetCursorShape(const Revision& revision, uint16_t shape);

// ConsoleExitHandler's steps for `revision`: each revision's AtExit is this
// with itself.
[[gnu::always_inline]] inline void EndConsole(const Revision& revision) {
    rt::ExitProcedure = Console.SavedExitProcedure;
    if (revision.AtExitBeforeCursor) revision.AtExitBeforeCursor();
    if (Console.RestoreCursorAtExit) SetCursorShape(revision, Console.StartupCursorShape);
    if (revision.AtExitAfterCursor) revision.AtExitAfterCursor();
}

// Start-up steps that both revisions run, or that one of them runs.
void MeasureScreen();            // the screen geometry
void SelectMode(uint16_t mode);  // the mode-setting steps of SetTextMode
void TestEnhancedKeyboard();     // INT 16h AX = 1200h
void Calibrate();

// The counting loop of the calibration and of DelayMs: counts `counter`
// down until the subtraction borrows or the byte at `watched` differs from
// `value`; returns the counter.
uint32_t CountDown(uint32_t counter, pc::FarPtr watched, uint8_t value);

// The text device's screen routines. Both output paths keep the position
// they work on here.
struct Position {
    uint8_t column, row;
};
extern Position Here;
void PutCharBios(uint8_t c);
void PutNewLine();
void NextLine();
void PutTextDirect(const uint8_t* text, uint16_t length);
// The `length` characters at `text` into video memory, ending left of
// Here: a run never crosses the window's right edge.
void FlushRun(const uint8_t* text, uint16_t length);

// The keyboard routines behind line input and the break.
uint8_t ReadLineKey();
void HandlePendingBreak();
void BreakHandler(pc::Registers& regs);
void DoNothing();

}  // namespace console::detail
