// Code page 437, the character set of every text the programs show or
// write. The sources hold their texts in UTF-8, readable as they stand;
// `"Tür"_cp437` turns such a literal into its code page 437 bytes while
// compiling, and a character that code page 437 lacks stops the build.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace rt {

// The glyph (a Unicode code point) of every byte, the screen glyphs of the
// control codes included.
// clang-format off
inline constexpr char16_t Cp437Glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// One character of a UTF-8 text: its code point and the bytes it takes.
// A malformed sequence gives `Malformed`.
struct Utf8Character {
    char32_t code;
    uint8_t length;
};
inline constexpr char32_t Malformed = 0xFFFFFFFF;

constexpr Utf8Character DecodeUtf8(const char* text, size_t size) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    uint8_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length > size) return {Malformed, 1};
    char32_t code = lead & (0x7F >> length);
    for (uint8_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {Malformed, 1};
        code = (code << 6) | (byte(i) & 0x3F);
    }
    return {code, length};
}

// The byte of `code`: ASCII as it is, the rest by its glyph; -1 when code
// page 437 has no such character.
constexpr int Cp437Byte(char32_t code) {
    if (code < 0x80) return static_cast<int>(code);
    for (int b = 0x80; b < 256; ++b)
        if (Cp437Glyphs[b] == code) return b;
    return -1;
}

namespace cp437_literal {

// A literal as the source spells it, in UTF-8.
template <size_t N>
struct Utf8Text {
    char bytes[N];
    consteval Utf8Text(const char (&text)[N]) {
        for (size_t i = 0; i < N; ++i) bytes[i] = text[i];
    }
};

// Declared only: constant evaluation that reaches it fails, and the
// compiler's message names the fault.
void TextHoldsACharacterOutsideCodePage437OrMalformedUtf8();

// The count of characters, the closing zero included.
template <size_t N>
consteval size_t CharacterCount(const Utf8Text<N>& text) {
    size_t count = 0;
    for (size_t at = 0; at < N; ++count) at += DecodeUtf8(text.bytes + at, N - at).length;
    return count;
}

template <size_t N>
struct Bytes {
    char text[N];
};

template <size_t Out, size_t N>
consteval Bytes<Out> Convert(const Utf8Text<N>& text) {
    Bytes<Out> out{};
    size_t written = 0;
    for (size_t at = 0; at < N;) {
        Utf8Character c = DecodeUtf8(text.bytes + at, N - at);
        int byte = c.code == Malformed ? -1 : Cp437Byte(c.code);
        if (byte < 0) TextHoldsACharacterOutsideCodePage437OrMalformedUtf8();
        out.text[written++] = static_cast<char>(byte);
        at += c.length;
    }
    return out;
}

// One converted copy of each text, shared by every use.
template <Utf8Text Text>
struct Converted {
    static constexpr Bytes<CharacterCount(Text)> value = Convert<CharacterCount(Text)>(Text);
};

}  // namespace cp437_literal

// The code page 437 bytes of a UTF-8 literal, as an array (sizeof counts
// the closing zero, as for a plain literal).
template <cp437_literal::Utf8Text Text>
constexpr const auto& operator""_cp437() {
    return cp437_literal::Converted<Text>::value.text;
}

// The count of zero-ended texts in a block of such texts (see
// tools::TextAt): each zero, the closing one included, ends one.
template <size_t N>
constexpr uint8_t TextCount(const char (&block)[N]) {
    uint8_t count = 0;
    for (size_t i = 0; i < N; ++i)
        if (block[i] == '\0') ++count;
    return count;
}

}  // namespace rt
