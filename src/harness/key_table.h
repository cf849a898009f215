// The scan codes of the keys that scenarios type, once for both machines:
// the harness's key names (key_names.cpp) and the DOSBox driver
// (tests/dos/dosbox_run.py, which reads this file's rows) take them from
// here, so one scenario types the same keys on the simulated PC and in
// DOSBox. Keep one row a line, in the form the rows have.
#pragma once

#include <stdint.h>

namespace harness {

// The US keyboard's character keys: the scan code of each row's first key,
// the row unshifted and shifted.
struct CharacterRow {
    uint8_t firstScan;
    const char* keys;
    const char* shifted;
};

// A key by its name, as braces write it ({Enter}), with its scan:character
// word.
struct NamedKey {
    const char* name;
    uint16_t word;
};

// clang-format off
inline constexpr CharacterRow CharacterRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

inline constexpr NamedKey NamedKeys[] = {
    {"Enter", 0x1C0D},
    {"Esc", 0x011B},
    {"Tab", 0x0F09},
    {"Backspace", 0x0E08},
    {"Space", 0x3920},
    {"Up", 0x4800},
    {"Down", 0x5000},
    {"Left", 0x4B00},
    {"Right", 0x4D00},
    {"Home", 0x4700},
    {"End", 0x4F00},
    {"PgUp", 0x4900},
    {"PgDn", 0x5100},
    {"Ins", 0x5200},
    {"Del", 0x5300},
    {"Ctrl-Left", 0x7300},
    {"Ctrl-Right", 0x7400},
    {"F1", 0x3B00},
    {"F2", 0x3C00},
    {"F3", 0x3D00},
    {"F4", 0x3E00},
    {"F5", 0x3F00},
    {"F6", 0x4000},
    {"F7", 0x4100},
    {"F8", 0x4200},
    {"F9", 0x4300},
    {"F10", 0x4400},
    {"F11", 0x8500},
    {"F12", 0x8600},
    {"Ctrl-A", 0x1E01},
    {"Ctrl-B", 0x3002},
    {"Ctrl-C", 0x2E03},
    {"Ctrl-D", 0x2004},
    {"Ctrl-E", 0x1205},
    {"Ctrl-F", 0x2106},
    {"Ctrl-G", 0x2207},
    {"Ctrl-H", 0x2308},
    {"Ctrl-I", 0x1709},
    {"Ctrl-J", 0x240A},
    {"Ctrl-K", 0x250B},
    {"Ctrl-L", 0x260C},
    {"Ctrl-M", 0x320D},
    {"Ctrl-N", 0x310E},
    {"Ctrl-O", 0x180F},
    {"Ctrl-P", 0x1910},
    {"Ctrl-Q", 0x1011},
    {"Ctrl-R", 0x1312},
    {"Ctrl-S", 0x1F13},
    {"Ctrl-T", 0x1414},
    {"Ctrl-U", 0x1615},
    {"Ctrl-V", 0x2F16},
    {"Ctrl-W", 0x1117},
    {"Ctrl-X", 0x2D18},
    {"Ctrl-Y", 0x1519},
    {"Ctrl-Z", 0x2C1A},
};
// clang-format on

}  // namespace harness
