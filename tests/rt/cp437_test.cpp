// Code page 437 texts written in UTF-8: the literal that converts them
// while compiling, and the harness's conversions both ways, which share
// its table.
#include <gtest/gtest.h>

#include <string>

#include "harness/cp437.h"
#include "rt/cp437.h"

namespace {

using rt::operator""_cp437;

std::string Bytes(const char* text, size_t size) { return std::string(text, size); }
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    return Bytes(text, N);
}

struct LiteralCase {
    const char* what;
    std::string converted;
    std::string expected;  // the bytes, the closing zero included
};

const LiteralCase LiteralCases[] = {
    {"ASCII stays", Bytes("CD-ROM \"E:\"\r\n"_cp437), Bytes("CD-ROM \"E:\"\r\n")},
    {"umlauts and sharp s", Bytes("Tür öffnet, Schließe, Änderung, Ü"_cp437),
     Bytes("T\x81r \x94" "ffnet, Schlie\xE1" "e, \x8Enderung, \x9A")},
    {"box drawing", Bytes("═╔╝░█"_cp437), Bytes("\xCD\xC9\xBC\xB0\xDB")},
    {"Greek and maths", Bytes("αß±÷√²"_cp437), Bytes("\xE0\xE1\xF1\xF6\xFB\xFD")},
    {"no-break space, the last byte", Bytes("\u00A0"_cp437), Bytes("\xFF")},
    {"embedded zeros keep their place", Bytes("Tür\0zwei\0"_cp437), Bytes("T\x81r\0zwei\0")},
    {"empty", Bytes(""_cp437), Bytes("")},
};

TEST(Cp437Literal, ConvertsEachCharacterToItsByte) {
    for (const LiteralCase& c : LiteralCases) EXPECT_EQ(c.converted, c.expected) << c.what;
}

TEST(Cp437Literal, SizeCountsCharactersNotUtf8Bytes) {
    // sizeof as for a plain literal: one byte a character and the zero.
    static_assert(sizeof("Tür"_cp437) == 4);
    static_assert(sizeof("═════"_cp437) == 6);
    static_assert(rt::TextCount("a\0b\0"_cp437) == 3);  // the last text is empty
    static_assert(rt::TextCount("Öffnen\0Schließen"_cp437) == 2);
    // One copy of each text, however often it is written.
    EXPECT_EQ(static_cast<const char*>("Tür"_cp437), static_cast<const char*>("Tür"_cp437));
}

TEST(Cp437Table, EveryByteHasItsOwnGlyph) {
    // The conversion back looks a glyph up: two bytes with the same glyph
    // would turn one into the other.
    for (int b = 0x80; b < 256; ++b) {
        std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(harness::Utf8ToCp437(harness::Cp437ToUtf8(byte)), byte) << "byte " << b;
        EXPECT_EQ(rt::Cp437Byte(rt::Cp437Glyphs[b]), b) << "byte " << b;
    }
}

struct DecodeCase {
    const char* what;
    std::string utf8;
    std::string cp437;
};

const DecodeCase DecodeCases[] = {
    {"two-byte and three-byte characters", "Grün ═", "Gr\x81n \xCD"},
    {"a character that code page 437 lacks", "5 €", "5 ?"},
    {"a four-byte character", "a\xF0\x9F\x98\x80" "b", "a?b"},
    {"a control glyph is no control code", "☺", "?"},
    {"a lone continuation byte", "a\x80" "b", "a?b"},
    {"a sequence cut by the end", "a\xC3", "a?"},
    {"a lead byte followed by ASCII", "\xC3" "A", "?A"},
};

TEST(Cp437Harness, Utf8ExpectationsBecomeCodePage437) {
    for (const DecodeCase& c : DecodeCases) EXPECT_EQ(harness::Utf8ToCp437(c.utf8), c.cp437) << c.what;
}

TEST(Cp437Harness, ControlCodesShowAsGlyphsOnlyWhenAsked) {
    EXPECT_EQ(harness::Cp437ToUtf8("\x01\r\x81"), "\x01\rü");
    EXPECT_EQ(harness::Cp437ToUtf8("\x01\r\x81", true), "☺♪ü");
}

}  // namespace
