// Torvi's two long texts, the help and the example list, kept packed: a
// run of text that stood in the packed form before is given again as a
// back reference, a mark and how many bytes back the run starts (one byte
// for a near run, two, low byte first, for a far one). The mark tells
// which of the two it is and how many tokens (characters and references)
// the run holds; it is a control character that neither text contains.
// The texts are packed while compiling; the program holds only the packed
// bytes and unpacks them as it writes.
#pragma once

#include <stdint.h>

namespace torvi {

namespace packing {

// The control characters but the line ends (and the zero) are marks. A
// mark's low four bits are the run's tokens (FewestTokens to MostTokens),
// FarRun set marks a far one; a near run of 10 or 13 tokens has no mark
// (its would be a line end).
constexpr bool IsMark(uint8_t byte) { return byte >= 1 && byte < 32 && byte != '\n' && byte != '\r'; }
inline constexpr uint8_t FarRun = 0x10;
inline constexpr uint8_t FewestTokens = 2;
inline constexpr uint8_t MostTokens = 15;
inline constexpr uint16_t NearReach = 255;
inline constexpr uint16_t FarReach = 1023;

constexpr bool HasMark(uint8_t tokens, bool far) {
    return tokens >= FewestTokens && tokens <= MostTokens && (far || (tokens != '\n' && tokens != '\r'));
}

// Gives `sink` the characters of the `tokens` tokens at `at`.
template <class Sink>
constexpr void Unpack(const char* at, uint16_t tokens, Sink& sink) {
    for (; tokens > 0; --tokens) {
        uint8_t byte = static_cast<uint8_t>(*at);
        if (IsMark(byte)) {
            uint16_t back = static_cast<uint8_t>(at[1]);
            bool far = (byte & FarRun) != 0;
            if (far) back = static_cast<uint16_t>(back | static_cast<uint8_t>(at[2]) << 8);
            Unpack(at - back, byte & 0x0F, sink);
            at += far ? 3 : 2;
        } else {
            sink(*at++);
        }
    }
}

}  // namespace packing

// The help on standard output, each line a write statement of its own.
void WriteHelp();
// The example list into CdListFile.
void WriteExampleText();

}  // namespace torvi
