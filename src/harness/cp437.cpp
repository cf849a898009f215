/*
 * Converts text between code page 437 and UTF-8 one character at a time, using rt's glyph table
 * and decoder.
 */
#include "harness/cp437.h"

#include <cstdint>

#include "rt/cp437.h"

namespace harness {

namespace {

// Covers code points up to FFFFh in one to three bytes: U+2502 takes the last branch and becomes
// E2 94 82.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string Cp437ToUtf8(const std::string& text, bool controlGlyphs) {
    std::string out;
    for (char c : text) {
        // Unsigned, because a plain char can be negative from 80h on and would index before the
        // table.
        auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 && !controlGlyphs)
            out += c;
        else
            AppendUtf8(out, rt::Cp437Glyphs[byte]);
    }
    return out;
}

std::string Utf8ToCp437(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        rt::Utf8Character c = rt::DecodeUtf8(text.data() + i, text.size() - i);
        int byte = c.code == rt::Malformed ? -1 : rt::Cp437Byte(c.code);
        out += byte < 0 ? '?' : static_cast<char>(byte);
        // The decoder's length moves the loop on, whether or not the character had a byte.
        i += c.length;
    }
    return out;
}

}  // namespace harness
