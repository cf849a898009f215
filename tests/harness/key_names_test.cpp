// Keys written as text, as the scenarios and the command line give them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "harness/key_names.h"
#include "sim/keyboard_bios.h"
#include "support/texts.h"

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

// Every key name that the DOSBox scenarios use stands for the same word
// here, so that one scenario types the same keys on both machines.
TEST(KeyNames, TheNamesOfTheDosBoxScenarios) {
    std::vector<std::string> lines = test::TextLines("key_names.txt");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        std::string name = line.substr(0, line.find(' '));
        // The word follows the first blank in hexadecimal, hence base 16.
        uint16_t word = static_cast<uint16_t>(std::stoul(line.substr(line.find(' ') + 1), nullptr, 16));
        std::string why;
        std::optional<std::vector<sim::Keystroke>> keys = harness::KeysFromText("{" + name + "}", &why);
        ASSERT_TRUE(keys.has_value()) << name << ": " << why;
        ASSERT_EQ(keys->size(), 1u) << name;
        EXPECT_EQ(keys->front().Word(), word) << name;
    }
}

}  // namespace
