// Numbers in hexadecimal, as the simulated PC's messages and the tests
// write them: "01ABh", or the digits alone ("01AB").
#pragma once

#include <stdint.h>

#include <cstdio>
#include <string>

#include "pc/machine.h"

namespace sim {

// `value` in at least `digits` upper-case hexadecimal digits.
inline std::string HexDigits(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// The same with the "h" that marks a hexadecimal number in DOS texts.
inline std::string Hex(uint32_t value, int digits) { return HexDigits(value, digits) + "h"; }

// A real-mode address as "SSSSh:OOOOh".
inline std::string HexAddress(pc::FarPtr at) { return Hex(at.segment, 4) + ":" + Hex(at.offset, 4); }

}  // namespace sim
