#include "tools/tools.h"

#include "pc/machine.h"

namespace tools {

// Identity, except a-z and the national letters of code page 437: those
// with a capital map to it, the others to their plain capital.
// clang-format off
const uint8_t UpperCaseTable[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    //  80h   ü     é     â     ä     à     å     ç     ê     ë     è     ï     î     ì     8Eh   8Fh
    0x80, 0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,
    //  90h   æ     92h   ô     ö     ò     û     ù     ÿ     99h   9Ah   ...
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    //  á     í     ó     ú     ñ     A5h   ...
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};
// clang-format on

constinit ShortString CommandTail;

namespace {

constexpr uint16_t CommandTailOffset = 0x80;
constexpr uint8_t CommandTailCapacity = 127;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

}  // namespace

void StartTools() {
    pc::FarPtr tail{CommandTailOffset, pc::PrefixSegment()};
    uint8_t length = pc::ReadByte(tail);
    if (length > CommandTailCapacity) length = CommandTailCapacity;
    CommandTail.Clear();
    for (uint8_t i = 0; i < length; ++i) CommandTail.Append(static_cast<char>(pc::ReadByte(tail.Plus(1 + i))));
}

ShortString SwitchValue(const ShortString& name, const ShortString& defaultValue, const ShortString& commandLine,
                        bool caseSensitive) {
    if (name.IsEmpty()) {
        int firstSwitch = commandLine.Find(SwitchChar);
        return firstSwitch < 0 ? commandLine : LeftPart(commandLine, static_cast<uint8_t>(firstSwitch));
    }
    ShortString pattern;
    pattern.Append(SwitchChar).Append(name);
    int position = caseSensitive ? commandLine.Find(pattern) : UpperCase(commandLine).Find(UpperCase(pattern));
    if (position < 0) return defaultValue;
    ShortString value = RestAfter(commandLine, static_cast<uint8_t>(position + pattern.Length()));
    int nextSwitch = value.Find(SwitchChar);
    return nextSwitch < 0 ? value : LeftPart(value, static_cast<uint8_t>(nextSwitch));
}

bool SwitchGiven(const ShortString& name, bool caseSensitive) {
    // The default is never empty, so an absent switch reads as not given.
    ShortString absent;
    absent.Append(SwitchChar);
    ShortString value = SwitchValue(name, absent, CommandTail, caseSensitive);
    TrimBlanks(value);
    return value.IsEmpty();
}

ShortString UpperCase(const ShortString& text) {
    ShortString result = text;
    UpperCaseInPlace(result);
    return result;
}

void UpperCaseInPlace(ShortString& text) {
    for (uint8_t i = 0; i < text.Length(); ++i)
        text.Set(i, static_cast<char>(UpperCaseTable[static_cast<uint8_t>(text[i])]));
}

void TrimBlanks(ShortString& text) {
    uint8_t leading = 0;
    while (leading < text.Length() && IsBlank(text[leading])) ++leading;
    text.DeleteFront(leading);
    while (!text.IsEmpty() && IsBlank(text.Last())) text.SetLength(static_cast<uint8_t>(text.Length() - 1));
}

ShortString LeftPart(const ShortString& text, uint8_t count) {
    ShortString result = text;
    if (count < result.Length()) result.SetLength(count);
    return result;
}

ShortString RestAfter(const ShortString& text, uint8_t count) {
    ShortString result = text;
    result.DeleteFront(count);
    return result;
}

ShortString PadToLength(const ShortString& text, uint8_t length, char fill) {
    ShortString result = LeftPart(text, length);
    while (result.Length() < length) result.Append(fill);
    return result;
}

bool TestBit(uint8_t bitNumber, uint32_t value) { return bitNumber <= 31 && ((value >> bitNumber) & 1u) != 0; }

const char* TextAt(const char* block, uint8_t index) {
    for (; index > 0; --index)
        while (*block++ != '\0') {
        }
    return block;
}

}  // namespace tools
