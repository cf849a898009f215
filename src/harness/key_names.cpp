/*
 * Turns scenario text into keystrokes. The text first becomes code page 437, so that the loop sees
 * one byte per character; a character outside that page arrives as '?' and is typed as such. Plain
 * bytes are then looked up in the keyboard rows, and braced names in the name tables or by their
 * number. One key that cannot be resolved drops the whole list.
 */
#include "harness/key_names.h"

#include <cstdlib>
#include <map>

#include "harness/cp437.h"
#include "harness/key_table.h"

namespace harness {

using sim::Keystroke;

namespace {

std::optional<Keystroke> CharacterKey(uint8_t c) {
    if (c == ' ') return Keystroke{' ', 0x39};
    for (const CharacterRow& row : CharacterRows)
        for (std::string keys : {row.keys, row.shifted}) {
            // The place in the row is added to its first scan code: 'S' is at 1 in the row from
            // 1Eh, so it gets 1Fh.
            size_t at = keys.find(static_cast<char>(c));
            if (at != std::string::npos) return Keystroke{c, static_cast<uint8_t>(row.firstScan + at)};
        }
    if (c >= 0x80) return Keystroke{c, 0};  // Alt and the numeric keypad
    // Control codes and 7Fh end here; they can only be written in braces.
    return std::nullopt;
}

std::optional<Keystroke> KeyByName(const std::string& name) {
    static const std::map<std::string, uint8_t> Grey = {
        {"Up", 0x48},  {"Down", 0x50}, {"Left", 0x4B}, {"Right", 0x4D}, {"Home", 0x47},
        {"End", 0x4F}, {"PgUp", 0x49}, {"PgDn", 0x51}, {"Ins", 0x52},   {"Del", 0x53},
    };
    for (const NamedKey& named : NamedKeys)
        if (name == named.name) return Keystroke::Of(named.word);
    if (name == "Ctrl-Break") return Keystroke::Break();
    if (name.rfind("Grey-", 0) == 0)
        if (auto grey = Grey.find(name.substr(5)); grey != Grey.end()) return Keystroke{0xE0, grey->second};
    // At most three digits pass, so the number stays small: {Alt-224} gives character E0h with
    // scan code 0, {Alt-256} no key.
    if (name.rfind("Alt-", 0) == 0 && name.size() > 4 && name.size() <= 7 &&
        name.find_first_not_of("0123456789", 4) == std::string::npos) {
        int code = std::atoi(name.c_str() + 4);
        if (code <= 255) return Keystroke{static_cast<uint8_t>(code), 0};
    }
    // Exactly four digits fill the word, so {1C0D} is the same key as {Enter}.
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
        // Tested before the name branch, which would take the second brace as part of a name.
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
            key = KeyByName(name);
            if (!key && error) *error = "no key named {" + name + "}";
            // Left on the closing brace, which the loop's own step then passes.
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
