// Torvi's command-line options by name, as tools::SwitchGiven looks for
// them (in any case): one zero-ended name a text (see tools::TextAt), in
// the help's order. The run asks for an option through Option("NAME"),
// which stops the build for a name missing here, and the help must show a
// line for each name (HelpShowsEachOption); so a new option is its name
// here, its line of the help and the step of the run that acts on it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rt/cp437.h"
#include "tools/tools.h"

namespace torvi {

inline constexpr char OptionNames[] = "?\0OFF\0CHANGE\0EJECT\0ADD";
inline constexpr uint8_t OptionCount = rt::TextCount(OptionNames);

namespace options_detail {

// Declared only: constant evaluation that reaches it fails.
void NoSuchOption();

// The length of `name` when `text` starts with it, else 0.
consteval size_t StartsWith(const char* text, const char* name) {
    size_t i = 0;
    for (; name[i] != '\0'; ++i)
        if (text[i] != name[i]) return 0;
    return i;
}

}  // namespace options_detail

// The position of `name` in OptionNames; the build stops for a name
// missing there.
consteval uint8_t OptionIndex(const char* name) {
    for (uint8_t i = 0; i < OptionCount; ++i) {
        const char* known = tools::TextAt(OptionNames, i);
        size_t length = options_detail::StartsWith(known, name);
        if (length > 0 && known[length] == '\0') return i;
    }
    options_detail::NoSuchOption();
    return OptionCount;
}

// `name` as OptionNames holds it (the program keeps each name once), once
// it is known to be one of them.
consteval const char* Option(const char* name) { return tools::TextAt(OptionNames, OptionIndex(name)); }

inline bool OptionGiven(const char* name) { return tools::SwitchGiven(name, false); }

// An option with a value behind it, up to the next switch ("/ADD Spiele"):
// whether it is given (a blank or nothing right behind its name), and the
// value trimmed.
inline bool OptionValue(const char* name, rt::ShortString& value) {
    if (!tools::SwitchText(name, false, value)) return false;
    char behind = value[0];
    tools::TrimBlanks(value);
    return behind == '\0' || behind == ' ' || behind == '\t';
}

// The column (0-based) where an option line of the help shows the option's
// effect; the option itself, "/" and its name, starts at column 1.
inline constexpr size_t HelpEffectColumn = 12;

// Whether the help (a block of `lineCount` zero-ended lines) has exactly
// one option line for each of OptionNames, in their order, and no other:
// " /NAME", blanks up to HelpEffectColumn, then the effect.
consteval bool HelpShowsEachOption(const char* help, uint8_t lineCount) {
    uint8_t next = 0;
    for (uint8_t line = 0; line < lineCount; ++line) {
        const char* text = tools::TextAt(help, line);
        if (text[0] != ' ' || text[1] != '/') continue;
        size_t end = 2;
        while (text[end] != ' ' && text[end] != '\0') ++end;
        size_t column = end;
        while (text[column] == ' ') ++column;
        if (column != HelpEffectColumn) continue;  // a note that starts with an option
        if (next == OptionCount) return false;
        const char* name = tools::TextAt(OptionNames, next++);
        if (options_detail::StartsWith(text + 2, name) != end - 2 || name[end - 2] != '\0') return false;
    }
    return next == OptionCount;
}

}  // namespace torvi
