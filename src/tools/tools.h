// Command-line switches and text helpers, shared by both programs.
#pragma once

#include <stdint.h>

#include "rt/short_string.h"

namespace tools {

using rt::ShortString;

inline constexpr char SwitchChar = '/';

// The code page 437 upper-case mapping of every case-insensitive comparison;
// filled by StartTools.
extern uint8_t UpperCaseTable[256];

// The DOS command tail as the program segment prefix holds it (at most 127
// characters, without the closing CR); taken once by StartTools.
extern ShortString CommandTail;

// Module start-up: fills UpperCaseTable and copies the command tail.
void StartTools();
// Builds UpperCaseTable; StartTools does so first.
void FillUpperCaseTable();

// The text behind the first occurrence of `name` after a switch character,
// up to the next switch character, untrimmed; `defaultValue` when the switch
// does not occur. An empty name gives the text in front of the first switch.
ShortString SwitchValue(const ShortString& name, const ShortString& defaultValue, const ShortString& commandLine,
                        bool caseSensitive);
// The switch `name` (not empty) stands on the command tail; `value` gets
// the text behind it up to the next switch character, untrimmed, in the
// case the tail has it.
bool SwitchText(const char* name, bool caseSensitive, ShortString& value);
// The switch `name` (not empty) stands on the command tail with nothing but
// blanks behind it.
bool SwitchGiven(const char* name, bool caseSensitive);

// The command tail holds more than the switches `names` (the `count`
// zero-ended texts of a block, see TextAt, each given at most once as
// SwitchGiven finds it, in any case) and blanks: a mistyped switch, a word
// without a switch character, a switch given twice. The name at position
// `valueName` (none: `count`) takes a value behind a blank up to the next
// switch character ("/ADD Spiele"). With `textInFront`, what stands in
// front of the first switch character is the program's own.
bool UnknownSwitch(const char* names, uint8_t count, uint8_t valueName, bool textInFront);

ShortString UpperCase(const ShortString& text);
void UpperCaseInPlace(ShortString& text);
// Removes blanks (space, tab, NUL) from both ends.
void TrimBlanks(ShortString& text);
ShortString LeftPart(const ShortString& text, uint8_t count);
ShortString RestAfter(const ShortString& text, uint8_t count);
ShortString PadToLength(const ShortString& text, uint8_t length, char fill);
bool TestBit(uint8_t bitNumber, uint32_t value);

// A fixed list of texts kept as one block, each text ended by its zero, is
// smaller than a table of 4-byte pointers to them. The text at 0-based
// position `index` of such a block; also while compiling, for blocks that
// are packed or checked then.
constexpr const char* TextAt(const char* block, uint8_t index) {
    for (; index > 0; --index)
        while (*block++ != '\0') {
        }
    return block;
}

}  // namespace tools
