// Torvi's table of options: the help must show a line for each, in order,
// and nothing else that looks like one.
#include "torvi/options.h"

#include <gtest/gtest.h>

#include <string>

#include "support/texts.h"

namespace {

struct HelpCase {
    const char* what;
    bool shown;
    bool expected;
};

template <size_t N>
consteval bool Shows(const char (&help)[N]) {
    return torvi::HelpShowsEachOption(help, rt::TextCount(help));
}

constexpr char AllOptions[] =
    "Parameter  Wirkung\0 /?         a\0 /OFF       b\0 /CHANGE    c\0 /EJECT     d\0 /ADD       e\0";
constexpr char WithANote[] =
    " /?         a\0 /OFF       b\0 /CHANGE    c\0 /EJECT     d\0 /ADD       e\0\0 /CHANGE sollte mit Laufwerken\0"
    " /ADD Name nimmt\0";
constexpr char OneMissing[] = " /?         a\0 /OFF       b\0 /EJECT     d\0 /ADD       e\0";
constexpr char OutOfOrder[] = " /?         a\0 /CHANGE    c\0 /OFF       b\0 /EJECT     d\0 /ADD       e\0";
constexpr char OneUnknown[] =
    " /?         a\0 /OFF       b\0 /CHANGE    c\0 /EJECT     d\0 /ADD       e\0 /LIST      f\0";
constexpr char NameCutShort[] = " /?         a\0 /OF        b\0 /CHANGE    c\0 /EJECT     d\0 /ADD       e\0";
constexpr char NameTooLong[] = " /?         a\0 /OFFX      b\0 /CHANGE    c\0 /EJECT     d\0 /ADD       e\0";

const HelpCase HelpCases[] = {
    {"every option, in order", Shows(AllOptions), true},
    {"a note that starts with an option is no option line", Shows(WithANote), true},
    {"an option without its line", Shows(OneMissing), false},
    {"lines out of order", Shows(OutOfOrder), false},
    {"a line for an option the table lacks", Shows(OneUnknown), false},
    {"a line for a shorter name", Shows(NameCutShort), false},
    {"a line for a longer name", Shows(NameTooLong), false},
};

TEST(TorviOptions, HelpMustShowEachOptionInOrder) {
    for (const HelpCase& c : HelpCases) EXPECT_EQ(c.shown, c.expected) << c.what;
}

TEST(TorviOptions, TheShippedHelpShowsEachOptionAtItsColumn) {
    // The help as the tests expect it on the screen: one option line for
    // each name, the effect from column 13.
    std::vector<std::string> help = test::TextLines("torvi_help.txt");
    size_t next = 0;
    for (const std::string& line : help) {
        if (line.rfind(" /", 0) != 0 || line.find_first_not_of(' ', line.find(' ', 2)) != torvi::HelpEffectColumn)
            continue;
        ASSERT_LT(next, torvi::OptionCount) << line;
        EXPECT_EQ(line.substr(2, line.find(' ', 2) - 2), tools::TextAt(torvi::OptionNames, static_cast<uint8_t>(next)));
        ++next;
    }
    EXPECT_EQ(next, torvi::OptionCount);
}

}  // namespace
