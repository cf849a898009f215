/*
 * Turns a test or script text into the keystrokes that type it. The text is first converted to
 * code page 437, then read byte by byte: a plain character goes through the character rows, a name
 * in braces through the tables and patterns for named keys. The first piece that has no key ends
 * the conversion without a result.
 */
#include "harness/key_names.h"

#include <cstdlib>
#include <map>

#include "harness/cp437.h"

namespace harness {

using sim::Keystroke;

namespace {

// Scan codes of the US keyboard's character keys, unshifted and shifted.
const std::map<uint8_t, std::pair<std::string, std::string>> CharacterRows = {
    {0x02, {"1234567890-=", "!@#$%^&*()_+"}},
    {0x10, {"qwertyuiop[]", "QWERTYUIOP{}"}},
    {0x1E, {"asdfghjkl;'`", "ASDFGHJKL:\"~"}},
    {0x2B, {"\\zxcvbnm,./", "|ZXCVBNM<>?"}},
};

// Each row's keys have consecutive scan codes, so the position in the row added to the row's first
// code gives the scan code: 'e' and 'E' both stand at 2 in the row from 0x10, giving 0x12. Control
// codes and 0x7F have no key here.
std::optional<Keystroke> CharacterKey(uint8_t c) {
    if (c == ' ') return Keystroke{' ', 0x39};
    for (const auto& [first, rows] : CharacterRows)
        for (const std::string& row : {rows.first, rows.second}) {
            size_t at = row.find(static_cast<char>(c));
            if (at != std::string::npos) return Keystroke{c, static_cast<uint8_t>(first + at)};
        }
    if (c >= 0x80) return Keystroke{c, 0};  // Alt and the numeric keypad
    return std::nullopt;
}

std::optional<Keystroke> NamedKey(const std::string& name) {
    static const std::map<std::string, uint16_t> Named = {
        {"Enter", 0x1C0D}, {"Esc", 0x011B},  {"Tab", 0x0F09},       {"Backspace", 0x0E08},  {"Space", 0x3920},
        {"Up", 0x4800},    {"Down", 0x5000}, {"Left", 0x4B00},      {"Right", 0x4D00},      {"Home", 0x4700},
        {"End", 0x4F00},   {"PgUp", 0x4900}, {"PgDn", 0x5100},      {"Ins", 0x5200},        {"Del", 0x5300},
        {"F11", 0x8500},   {"F12", 0x8600},  {"Ctrl-Left", 0x7300}, {"Ctrl-Right", 0x7400},
    };
    static const std::map<std::string, uint8_t> Grey = {
        {"Up", 0x48},  {"Down", 0x50}, {"Left", 0x4B}, {"Right", 0x4D}, {"Home", 0x47},
        {"End", 0x4F}, {"PgUp", 0x49}, {"PgDn", 0x51}, {"Ins", 0x52},   {"Del", 0x53},
    };
    if (auto named = Named.find(name); named != Named.end()) return Keystroke::Of(named->second);
    if (name == "Ctrl-Break") return Keystroke::Break();
    if (name.size() >= 2 && name[0] == 'F') {
        int n = std::atoi(name.c_str() + 1);
        // Comparing with the rebuilt name turns away "F01" and "F1x", which atoi would accept. F1
        // gives 0x3B, F10 0x44.
        if (n >= 1 && n <= 10 && name == "F" + std::to_string(n)) return Keystroke{0, static_cast<uint8_t>(0x3A + n)};
    }
    if (name.size() == 6 && name.rfind("Ctrl-", 0) == 0 && name[5] >= 'A' && name[5] <= 'Z') {
        // Always finds a key, as the rows hold all of A to Z; Ctrl-C becomes character 3 with scan
        // code 0x2E.
        std::optional<Keystroke> letter = CharacterKey(static_cast<uint8_t>(name[5]));
        return Keystroke{static_cast<uint8_t>(name[5] - 'A' + 1), letter->scan};
    }
    if (name.rfind("Grey-", 0) == 0)
        if (auto grey = Grey.find(name.substr(5)); grey != Grey.end()) return Keystroke{0xE0, grey->second};
    if (name.rfind("Alt-", 0) == 0 && name.size() > 4 && name.size() <= 7 &&
        name.find_first_not_of("0123456789", 4) == std::string::npos) {
        int code = std::atoi(name.c_str() + 4);
        if (code <= 255) return Keystroke{static_cast<uint8_t>(code), 0};
    }
    // Comes last, so that the names above win; "F100" fails the function key test and is read here
    // as hexadecimal.
    if (name.size() == 4 && name.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos)
        return Keystroke::Of(static_cast<uint16_t>(std::strtoul(name.c_str(), nullptr, 16)));
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<Keystroke>> KeysFromText(const std::string& utf8, std::string* error) {
    std::string text = Utf8ToCp437(utf8);
    std::vector<Keystroke> keys;
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        std::optional<Keystroke> key;
        // Must be tested before the single brace, which would otherwise look for a name. A lone
        // '}' needs no doubling.
        if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            key = CharacterKey('{');
            ++i;
        } else if (c == '{') {
            size_t end = text.find('}', i);
            if (end == std::string::npos) {
                if (error) *error = "a { without its }";
                return std::nullopt;
            }
            std::string name = text.substr(i + 1, end - i - 1);
            key = NamedKey(name);
            if (!key && error) *error = "no key named {" + name + "}";
            // Leaves i on the closing brace; the loop's own step moves past it.
            i = end;
        } else {
            key = CharacterKey(c);
            if (!key && error) *error = "no key for the character " + std::to_string(c);
        }
        if (!key) return std::nullopt;
        keys.push_back(*key);
    }
    return keys;
}

}  // namespace harness
