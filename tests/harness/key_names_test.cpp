// Keys written as text, as the scenarios and the command line give them.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "harness/key_names.h"
#include "harness/key_table.h"
#include "sim/keyboard_bios.h"

namespace {

// Pins down harness::KeysFromText, which returns the keystrokes a text stands for, or no value and
// a reason in why. The first test compares words with a table and then feeds texts that have to be
// refused. The second reads names and words from key_names.txt and sends each name, in braces,
// through the same function.
TEST(KeyNames, KeysWrittenAsText) {
    struct Case {
        const char* text;
        std::vector<uint16_t> words;  // FFFFh: Ctrl-Break
    } cases[] = {
        {"aZ1 ", {0x1E61, 0x2C5A, 0x0231, 0x3920}},
        {"{Enter}{Esc}{Tab}{Backspace}", {0x1C0D, 0x011B, 0x0F09, 0x0E08}},
        {"{F1}{F10}{F11}{F12}", {0x3B00, 0x4400, 0x8500, 0x8600}},
        {"{Up}{Grey-Up}{Ins}{Grey-Del}", {0x4800, 0x48E0, 0x5200, 0x53E0}},
        {"{Ctrl-A}{Ctrl-Z}{Ctrl-Left}{Ctrl-Right}", {0x1E01, 0x2C1A, 0x7300, 0x7400}},
        {"{Alt-224}{Alt-0}ü", {0x00E0, 0x0000, 0x0081}},
        {"{Ctrl-Break}{2E03}{{", {0xFFFF, 0x2E03, 0x1A7B}},
    };
    for (const auto& c : cases) {
        std::string why;
        std::optional<std::vector<sim::Keystroke>> keys = harness::KeysFromText(c.text, &why);
        ASSERT_TRUE(keys.has_value()) << c.text << ": " << why;
        std::vector<uint16_t> words;
        // Ctrl-Break is a flag on the keystroke, so FFFFh takes its place in the list.
        // {Ctrl-Break}{2E03}{{ thus gives FFFFh, 2E03h and 1A7Bh, the last for the doubled brace
        // that types a single one.
        for (const sim::Keystroke& key : *keys) words.push_back(key.ctrlBreak ? 0xFFFF : key.Word());
        EXPECT_EQ(words, c.words) << c.text;
    }
    // Near misses of accepted forms: {Alt-256} is one more than a byte holds, {12345} has five
    // digits where {2E03} has four.
    for (const char* wrong : {"{Enter", "{F13}", "{Ctrl-1}", "{Alt-256}", "{Grey-F1}", "{12345}", "\x01"}) {
        std::string why;
        EXPECT_FALSE(harness::KeysFromText(wrong, &why).has_value()) << wrong;
        EXPECT_FALSE(why.empty()) << wrong;
    }
}

// The key table, which the DOSBox driver types from too, holds what the
// keyboard sends: Ctrl and a letter send the letter's scan code with the
// control code, F1 to F10 the scan codes from 3Bh on, every other named
// key no character but its own control code, and no name stands twice.
TEST(KeyNames, TheTableAgreesWithTheKeyboard) {
    std::set<std::string> names;
    for (const harness::NamedKey& key : harness::NamedKeys) {
        std::string name = key.name;
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        std::optional<std::vector<sim::Keystroke>> typed = harness::KeysFromText("{" + name + "}");
        ASSERT_TRUE(typed.has_value()) << name;
        EXPECT_EQ(typed->front().Word(), key.word) << name;
        uint8_t scan = key.word >> 8, character = key.word & 0xFF;
        if (name.size() == 6 && name.rfind("Ctrl-", 0) == 0) {
            std::optional<std::vector<sim::Keystroke>> letter = harness::KeysFromText(name.substr(5));
            ASSERT_TRUE(letter.has_value()) << name;
            EXPECT_EQ(scan, letter->front().scan) << name;
            EXPECT_EQ(character, name[5] - 'A' + 1) << name;
        } else if (name[0] == 'F' && name.size() <= 3 && std::stoi(name.substr(1)) <= 10) {
            EXPECT_EQ(scan, 0x3A + std::stoi(name.substr(1))) << name;
            EXPECT_EQ(character, 0) << name;
        }
    }
    for (const char* name : {"Enter", "Esc", "Tab", "Backspace", "Space", "Ctrl-A", "Ctrl-Z", "F1", "F10"})
        EXPECT_EQ(names.count(name), 1u) << name << " missing";
    // Each character key once, in rows of consecutive scan codes.
    std::set<char> characters;
    for (const harness::CharacterRow& row : harness::CharacterRows) {
        EXPECT_EQ(std::string(row.keys).size(), std::string(row.shifted).size()) << row.keys;
        for (const char* keys : {row.keys, row.shifted})
            for (const char* c = keys; *c != '\0'; ++c) EXPECT_TRUE(characters.insert(*c).second) << *c << " twice";
    }
}

}  // namespace
