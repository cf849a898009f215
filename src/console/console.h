// The console: the screen and keyboard layer of both programs.
#pragma once

#include <stdint.h>

namespace console {

// The console's one record. Programs write only TextAttribute, the PC text
// attribute of all output (bits 0-3 foreground, 4-6 background, 7 blink).
struct ConsoleState {
    uint8_t TextAttribute;
};

extern ConsoleState Console;

}  // namespace console
