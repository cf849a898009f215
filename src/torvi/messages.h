// Torvi's messages kept short: a piece of text that several messages share
// (Fragments) stands in each as one byte, its mark. A message is written
// as "text"_said, in UTF-8 as it reads; the literal is converted to code
// page 437 and shortened while compiling, and the program's Put writes
// each mark as its piece. Such a text goes only to Put (Say, ShowError,
// ListError, EndWithError), never to a ShortString or straight to a file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rt/cp437.h"
#include "tools/tools.h"

namespace torvi {

namespace said {

using rt::operator""_cp437;

// The shared pieces, one zero-ended text each (see tools::TextAt), chosen
// for the fewest bytes of the messages and pieces together (short ones
// too: "er" saves a byte at each of its places); where one begins with
// another, the longer comes first, since the first piece that stands at a
// place takes it.
inline constexpr const auto& Fragments =
    "er\0"
    "Environment-Variable NCD \0"
    "Datenträgerbezeichnung\0"
    " hier nicht erlaubt\0"
    "zeich\0"
    "eingestellt.\r\n\0"
    "enthält kein\0"
    "en\0"
    "Dateiname\0"
    " erwartet\0"
    "CD-Liste\0"
    "Laufwerk\0"
    " nicht \0"
    "CD-ROM \0"
    "ist zu \0"
    "Kann \0"
    "atei\0"
    " die "_cp437;
inline constexpr uint8_t FragmentCount = rt::TextCount(Fragments);

// The marks: control characters that no message holds, behind the line
// ends.
inline constexpr uint8_t FirstMark = 0x0E;
static_assert(FirstMark + FragmentCount <= 0x20, "a mark for each piece");

constexpr bool IsMark(uint8_t c) { return c >= FirstMark && c < FirstMark + FragmentCount; }

// Declared only: constant evaluation that reaches it fails.
void MessageHoldsAMarkCharacter();

// The piece that stands at `text` (its number), or FragmentCount.
constexpr uint8_t PieceAt(const char* text) {
    for (uint8_t piece = 0; piece < FragmentCount; ++piece) {
        const char* fragment = tools::TextAt(Fragments, piece);
        size_t i = 0;
        while (fragment[i] != '\0' && text[i] == fragment[i]) ++i;
        if (fragment[i] == '\0') return piece;
    }
    return FragmentCount;
}

constexpr size_t PieceLength(uint8_t piece) {
    const char* fragment = tools::TextAt(Fragments, piece);
    size_t length = 0;
    while (fragment[length] != '\0') ++length;
    return length;
}

// Shortens the zero-ended `text` into `out` (when not null); returns the
// bytes written, the closing zero included.
constexpr size_t Shorten(const char* text, char* out) {
    size_t written = 0;
    for (const char* at = text;; ++written) {
        if (IsMark(static_cast<uint8_t>(*at))) MessageHoldsAMarkCharacter();
        uint8_t piece = *at == '\0' ? FragmentCount : PieceAt(at);
        char byte = piece < FragmentCount ? static_cast<char>(FirstMark + piece) : *at;
        if (out != nullptr) out[written] = byte;
        if (*at == '\0') return written + 1;
        at += piece < FragmentCount ? PieceLength(piece) : 1;
    }
}

// The shortened text reads as `plain` again, each mark as its piece.
constexpr bool ReadsAs(const char* shortened, const char* plain) {
    for (; *shortened != '\0'; ++shortened) {
        uint8_t c = static_cast<uint8_t>(*shortened);
        const char* piece = IsMark(c) ? tools::TextAt(Fragments, static_cast<uint8_t>(c - FirstMark)) : shortened;
        size_t length = IsMark(c) ? PieceLength(static_cast<uint8_t>(c - FirstMark)) : 1;
        for (size_t i = 0; i < length; ++i)
            if (*plain++ != piece[i]) return false;
    }
    return *plain == '\0';
}

template <rt::cp437_literal::Utf8Text Text>
struct Shortened {
    static constexpr const auto& plain = rt::cp437_literal::Converted<Text>::value.text;
    static constexpr size_t Size = Shorten(plain, nullptr);
    struct Bytes {
        char text[Size];
    };
    static constexpr Bytes Make() {
        Bytes bytes{};
        Shorten(plain, bytes.text);
        return bytes;
    }
    static constexpr Bytes value = Make();
    static_assert(ReadsAs(value.text, plain), "a shortened message reads as its text");
};

}  // namespace said

// A message of Torvi's, shortened (see above).
template <rt::cp437_literal::Utf8Text Text>
constexpr const char* operator""_said() {
    return said::Shortened<Text>::value.text;
}

}  // namespace torvi
