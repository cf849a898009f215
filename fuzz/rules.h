// The text rules as the fuzz targets read them for themselves, so that a
// target can work out what a program must do without asking the program's
// own helpers: code page 437's upper case, the blanks, trimming.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace fuzz {

// Upper case over code page 437: a to z, and the national letters to their
// capital, or to the plain capital where code page 437 has none.
inline char Upper(char c) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 'a' + 'A');
    static const struct {
        uint8_t from, to;
    } national[] = {{0x81, 0x9A}, {0x82, 0x90}, {0x83, 'A'}, {0x84, 0x8E}, {0x85, 'A'}, {0x86, 0x8F}, {0x87, 0x80},
                    {0x88, 'E'},  {0x89, 'E'},  {0x8A, 'E'}, {0x8B, 'I'},  {0x8C, 'I'}, {0x8D, 'I'},  {0x91, 0x92},
                    {0x93, 'O'},  {0x94, 0x99}, {0x95, 'O'}, {0x96, 'U'},  {0x97, 'U'}, {0x98, 'Y'},  {0xA0, 'A'},
                    {0xA1, 'I'},  {0xA2, 'O'},  {0xA3, 'U'}, {0xA4, 0xA5}};
    for (const auto& pair : national)
        if (pair.from == b) return static_cast<char>(pair.to);
    return c;
}

inline std::string Upper(const std::string& text) {
    std::string upper;
    for (char c : text) upper.push_back(Upper(c));
    return upper;
}

// Space, tab and the zero byte.
inline bool Blank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

// The text without its blanks at either end: a view into `text`.
inline std::string_view Trim(std::string_view text) {
    size_t first = 0, end = text.size();
    while (first < end && Blank(text[first])) ++first;
    while (end > first && Blank(text[end - 1])) --end;
    return text.substr(first, end - first);
}

}  // namespace fuzz
