// The console: the screen and keyboard layer of both programs. It keeps one
// text window on a PC text screen, writes into video memory or through the
// video BIOS, reads the keyboard through the keyboard BIOS, turns
// Ctrl-Break into an orderly end and calibrates a busy wait.
//
// Two revisions live in this one module: 3.08 (Torvi's) and 3.00 (Lidra's).
// They share every routine; what differs is the order and the extra steps
// of start-up and termination, and where the cursor-shape operations take
// the page and the mode from. A program names its revision once, when it
// starts the module: InitConsole(Revision308) or InitConsole(Revision300).
// The extra steps of each revision live in its own source file, so a
// program links only its own revision's code.
#pragma once

#include <stdint.h>

#include "pc/machine.h"
#include "rt/program.h"
#include "rt/short_string.h"
#include "rt/text_file.h"

namespace console {

using rt::ShortString;

// What sets one revision apart. A null step does nothing.
struct Revision {
    const char* Identification;  // module name and version, kept in the image, never shown
    void (*BeforeGeometry)();    // the first steps of start-up
    void (*AfterIdle)();         // the steps after IdleProcedure, before the exit chain
    void (*AtExitBeforeCursor)();
    void (*AtExitAfterCursor)();
    // 3.08 reads the active page and the video mode from the BIOS data
    // area; 3.00 asks INT 10h function 0Fh.
    bool PageAndModeFromBiosData;
    // The termination steps with those above (ConsoleExitHandler calls
    // it), compiled in the revision's own file where they are constants.
    void (*AtExit)();
};

extern const Revision Revision308;  // Torvi
extern const Revision Revision300;  // Lidra

// The console's one record. The programs write only TextAttribute.
struct ConsoleState {
    // Every field starts at zero, so that the record costs the programs no
    // bytes of initialised data; InitConsole gives each its value.
    // Settings: set by InitConsole (each as its comment says), and left so
    // by both programs.
    bool BreakEnabled = false;              // true: Ctrl-Break ends the program
    bool EofKeyEnabled = false;             // false: Ctrl-Z ends line input and is stored
    bool MapGreyKeys = false;               // true: grey keys read like the other extended keys
    bool IdleSlices = false;                // true: INT 28h while waiting for a key
    bool RestoreCursorAtExit = false;       // true: the start-up cursor shape back at the end
    bool RestorePrintScreenAtExit = false;  // true (3.08): the saved INT 05h vector back at the end
    uint8_t KeyboardFunctionBase = 0x00;    // 00h standard or 10h enhanced INT 16h services

    // The PC text attribute of every written character and blanked cell:
    // bits 0-3 foreground (3 intensity), 4-6 background, 7 blink.
    uint8_t TextAttribute = 0;
    uint8_t NormalAttribute = 0;  // found under the cursor at start-up, blink cleared
    // The output window, 0-based absolute screen cells, corners inclusive.
    // Left and top, right and bottom each make one word as the BIOS scroll
    // services take them (CX, DX): column in the low byte, row in the high.
    uint8_t WindowLeft = 0, WindowTop = 0;
    uint8_t WindowRight = 0, WindowBottom = 0;
    uint8_t ScreenLastColumn = 0, ScreenLastRow = 0;
    bool WriteToVideoMemory = false;  // output into video memory (on) or through the BIOS
    bool RetraceWait = false;         // each video-memory cell waits for a horizontal retrace
    uint16_t LoopsPerMillisecond = 0;
    bool BreakPending = false;          // set by BreakHandler at interrupt time; read through a volatile access
    uint8_t PendingScanCode = 0;        // an extended key that ReadLineKey still owes
    void (*IdleProcedure)() = nullptr;  // called on every empty poll of ReadKeyCode
    uint16_t StartupCursorShape = 0;    // start line high byte, end line low byte
    rt::ExitRoutine SavedExitProcedure = nullptr;
    pc::FarPtr SavedPrintScreenVector = pc::NullPtr;  // 3.08
    const Revision* ActiveRevision = nullptr;
};

extern ConsoleState Console;

uint16_t ConsoleReadLine(rt::TextFile& file);
uint16_t ConsoleInputEnded(rt::TextFile& file);

// Start-up (run once, after the run time and tools, before cdrom) and the
// end of the program (in the run time's exit chain). `lineInput` is how a
// file of the console opened for reading (standard input) reads: through
// the line editor, ConsoleReadLine; or, named by a program that never reads
// it, ConsoleInputEnded: such a file reads as ended at once, and the
// program carries no line editor.
void InitConsole(const Revision& revision, rt::DeviceRoutine lineInput = ConsoleReadLine);
void ConsoleExitHandler();

// Cursor shape of the active page (INT 10h 03h), and the start-up one back.
uint16_t GetCursorShape();
void RestoreCursorShape();

// The text device behind standard input and output.
void AssignConsole(rt::TextFile& file);
uint16_t ConsoleOpen(rt::TextFile& file);
uint16_t ConsoleWrite(rt::TextFile& file);
uint16_t ConsoleIgnore(rt::TextFile& file);

// The keyboard. Key codes: a character in the low byte (high byte 0), or an
// extended key's scan code times 256.
bool KeyWaiting();
uint16_t ReadKeyCode();
// The end that a pending Ctrl-Break takes: typed-ahead keys dropped, "^C"
// and a line break, exit code 255. For a program that takes a key as a
// break.
[[noreturn]] void BreakOff();

// Screen operations. ClearToLineEnd is in both revisions; the others are
// 3.00's. Window coordinates are 1-based, relative to the window.
void ClearToLineEnd();
void SetTextMode(uint16_t mode);  // low byte a video mode, high byte not 0: 8x8 font
void SetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void ClearWindow();
void InsertLine();
void DeleteLine();
void MoveCursor(uint8_t column, uint8_t row);
uint8_t CursorColumn();
uint8_t CursorRow();
void SetForeground(uint8_t colour);
void SetBackground(uint8_t colour);
void DimText();
void BrightText();
void NormalText();

// 3.00: a calibrated busy wait and the PC speaker.
void DelayMs(uint16_t milliseconds);
void SpeakerOn(uint16_t hertz);
void SpeakerOff();

}  // namespace console
