// Keystrokes written as text, for scenarios and the host executables'
// --keys: a character stands for itself (with its scan code on a US
// keyboard; a character beyond ASCII as typed with Alt and the numeric
// keypad), and braces name the other keys:
//   {Enter} {Esc} {Tab} {Backspace} {Space} {Up} {Down} {Left} {Right}
//   {Home} {End} {PgUp} {PgDn} {Ins} {Del} {F1}..{F12}
//   {Ctrl-Left} {Ctrl-Right} {Ctrl-A}..{Ctrl-Z} {Ctrl-Break}
//   {Grey-Up} ... {Grey-Del}: the cursor block of the enhanced keyboard
//   {Alt-224}: Alt and 2, 2, 4 on the numeric keypad
//   {1C0D}: the scan:character word in hex; {{: the brace itself
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/keyboard_bios.h"

namespace harness {

// The keystrokes of `utf8`, or nothing (and why in `error`) when a name is
// unknown or a brace is not closed.
std::optional<std::vector<sim::Keystroke>> KeysFromText(const std::string& utf8, std::string* error = nullptr);

}  // namespace harness
