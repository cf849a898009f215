// The keyboard through the keyboard BIOS (INT 16h, never DOS), and
// Ctrl-Break turned into an orderly end of the program.
#include "console/console_internal.h"

namespace console {

using namespace detail;

namespace {

constexpr uint8_t StandardRead = 0x00, StandardCheck = 0x01;
constexpr uint8_t GreyKeyCharacter = 0xE0;

// A check function (01h, 11h): a keystroke is waiting.
bool Waiting(uint8_t function) { return (Keyboard(function).flags & pc::ZeroFlag) == 0; }

}  // namespace

namespace detail {

void HandlePendingBreak() {
    // The interrupt handler sets the flag between any two instructions:
    // read it from memory each time.
    if (*static_cast<volatile bool*>(&Console.BreakPending)) BreakOff();
}

}  // namespace detail

void BreakOff() {
    Console.BreakPending = false;
    // What was typed ahead goes, the BIOS's zero word with it.
    while (Waiting(StandardCheck)) Keyboard(StandardRead);
    PutCharBios('^');
    PutCharBios('C');
    PutNewLine();
    rt::Halt(rt::ExitBreak);
}

namespace detail {

// INT 1Bh, from the keyboard BIOS when Ctrl-Break is pressed. The handler
// before it is not called.
void BreakHandler(pc::Registers&) {
    if (Console.BreakEnabled) Console.BreakPending = true;
}

uint8_t ReadLineKey() {
    uint8_t result = Console.PendingScanCode;
    if (result != 0) {
        Console.PendingScanCode = 0;
    } else {
        uint16_t key = Keyboard(StandardRead).ax;
        result = static_cast<uint8_t>(key);
        if (key == 0) {
            result = 0x03;  // the Ctrl-Break word reads as Ctrl-C
        } else if (result == 0) {
            Console.PendingScanCode = static_cast<uint8_t>(key >> 8);
        }
    }
    HandlePendingBreak();
    return result;
}

}  // namespace detail

bool KeyWaiting() { return Waiting(static_cast<uint8_t>(Console.KeyboardFunctionBase + 1)); }

uint16_t ReadKeyCode() {
    while (!KeyWaiting()) {
        Console.IdleProcedure();
        if (Console.IdleSlices) pc::Interrupt(0x28, Bios);  // DOS idle: takes nothing
    }
    uint16_t key = Keyboard(Console.KeyboardFunctionBase).ax;
    HandlePendingBreak();
    uint8_t character = static_cast<uint8_t>(key), scan = static_cast<uint8_t>(key >> 8);
    if (character == 0) return static_cast<uint16_t>(scan << 8);
    // Alt and the numeric keypad give a character without a scan code,
    // E0h included; a grey key gives E0h with its scan code.
    if (scan == 0 || character != GreyKeyCharacter) return character;
    return static_cast<uint16_t>((scan << 8) | (Console.MapGreyKeys ? 0 : GreyKeyCharacter));
}

}  // namespace console
