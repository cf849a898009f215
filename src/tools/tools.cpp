#include "tools/tools.h"

#include "pc/machine.h"

namespace tools {

uint8_t UpperCaseTable[256];
constinit ShortString CommandTail;

namespace {

// The national letters of code page 437, 80h to AFh: those with a capital
// map to it, the others to their plain capital. Only these 48 entries are
// stored; StartTools builds the rest (identity, except a-z).
// clang-format off
constexpr uint8_t NationalFirst = 0x80;
constexpr uint8_t NationalUpperCase[48] = {
    //  80h   ü     é     â     ä     à     å     ç     ê     ë     è     ï     î     ì     8Eh   8Fh
    0x80, 0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,
    //  90h   æ     92h   ô     ö     ò     û     ù     ÿ     99h   9Ah   ...
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    //  á     í     ó     ú     ñ     A5h   ...
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
};
// clang-format on

constexpr uint16_t CommandTailOffset = 0x80;
constexpr uint8_t CommandTailCapacity = 127;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

}  // namespace

// Identity, then a-z, then the national letters over it: three plain loops
// are shorter than one that chooses for each byte.
void FillUpperCaseTable() {
    uint8_t c = 0;
    do {
        UpperCaseTable[c] = c;
    } while (++c != 0);
    for (c = 'a'; c <= 'z'; ++c) UpperCaseTable[c] = static_cast<uint8_t>(c - 'a' + 'A');
    for (c = 0; c < sizeof(NationalUpperCase); ++c) UpperCaseTable[NationalFirst + c] = NationalUpperCase[c];
}

void StartTools() {
    FillUpperCaseTable();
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

bool SwitchText(const char* name, bool caseSensitive, ShortString& value) {
    // SwitchValue's search, on the tail itself.
    ShortString pattern;
    pattern.Append(SwitchChar).Append(name);
    value = CommandTail;
    if (!caseSensitive) {
        UpperCaseInPlace(pattern);
        UpperCaseInPlace(value);
    }
    int position = value.Find(pattern);
    if (position < 0) return false;
    value = CommandTail;
    value.DeleteFront(static_cast<uint8_t>(position + pattern.Length()));
    int nextSwitch = value.Find(SwitchChar);
    if (nextSwitch >= 0) value.SetLength(static_cast<uint8_t>(nextSwitch));
    return true;
}

bool SwitchGiven(const char* name, bool caseSensitive) {
    // Given when only blanks stand between it and the next switch character.
    ShortString value;
    if (!SwitchText(name, caseSensitive, value)) return false;
    for (uint8_t i = 0; i < value.Length(); ++i)
        if (!IsBlank(value[i])) return false;
    return true;
}

bool UnknownSwitch(const char* names, uint8_t count, uint8_t valueName, bool textInFront) {
    // Each known switch that is given covers its switch character and its
    // name, and the one that takes a value its value too; every other
    // character that is not a blank is unknown, and so is a switch given
    // twice (its second copy covers nothing).
    uint16_t covered = 0;
    ShortString text;
    for (uint8_t n = 0; n < count; ++n) {
        const char* name = TextAt(names, n);
        if (!SwitchText(name, false, text)) continue;
        uint8_t shown = 0;
        for (uint8_t i = 0; i < text.Length(); ++i)
            if (!IsBlank(text[i])) ++shown;
        // A value stands apart from its switch's name.
        if (n == valueName ? shown != 0 && !IsBlank(text[0]) : shown != 0) continue;
        covered = static_cast<uint16_t>(covered + 1 + shown);
        while (*name++ != '\0') ++covered;
    }
    bool counting = !textInFront;
    for (uint8_t i = 0; i < CommandTail.Length(); ++i) {
        char c = CommandTail[i];
        if (c == SwitchChar) counting = true;
        if (counting && !IsBlank(c)) --covered;
    }
    return covered != 0;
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

}  // namespace tools
