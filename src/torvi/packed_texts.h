// Torvi's two long texts, the help and the example list, kept packed: a
// run of text that stood in the packed form before is given again as a
// back reference of two bytes, a mark and how many bytes back the run
// starts. The mark tells how many tokens (characters and references) the
// run holds; it is a control character that neither text contains. The
// texts are packed while compiling; the program holds only the packed
// bytes and unpacks them as it writes.
#pragma once

#include <stdint.h>

namespace torvi {

namespace packing {

// The most tokens that one reference stands for, and the fewest worth one.
inline constexpr uint8_t MostTokens = 30;
inline constexpr uint8_t FewestTokens = 2;

// The control characters but the line ends (and the zero) are marks.
constexpr bool IsMark(uint8_t byte) { return byte >= 1 && byte < 32 && byte != '\n' && byte != '\r'; }

// The mark of a run of `tokens` tokens (FewestTokens to MostTokens): the
// marks in order, the line ends skipped.
constexpr char MarkFor(uint8_t tokens) {
    uint8_t mark = static_cast<uint8_t>(tokens - 1);
    if (mark >= '\n') ++mark;
    if (mark >= '\r') ++mark;
    return static_cast<char>(mark);
}

constexpr uint8_t TokensOf(uint8_t mark) { return static_cast<uint8_t>(mark + 1 - (mark > '\n') - (mark > '\r')); }

// Gives `sink` the characters of the `tokens` tokens at `at`.
template <class Sink>
constexpr void Unpack(const char* at, uint16_t tokens, Sink& sink) {
    for (; tokens > 0; --tokens) {
        uint8_t byte = static_cast<uint8_t>(*at);
        if (IsMark(byte)) {
            Unpack(at - static_cast<uint8_t>(at[1]), TokensOf(byte), sink);
            at += 2;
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
