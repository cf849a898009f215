// Running a test body in a program that starts the console, as Torvi
// (revision 3.08) and Lidra (3.00) do, and reading what it left.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "sim/machine_setup.h"
#include "sim/run_result.h"

namespace test {

// Runs `body` as the main body of a program that starts the run time, the
// tools module and the console in `revision` (standard input read through
// `lineInput`), then ends with exit code 0.
sim::RunResult RunWithConsole(const sim::Scenario& scenario, const console::Revision& revision,
                              std::function<void()> body, rt::DeviceRoutine lineInput = console::ConsoleReadLine);

// The keystrokes written as text (harness/key_names.h); an unknown name fails
// the test.
std::vector<sim::Keystroke> Keys(const std::string& utf8);

// Row `row` of the screen as UTF-8, all its columns (trailing blanks kept).
std::string FullRow(const sim::RunResult& result, int row);
// The attribute of one cell.
uint8_t AttributeAt(const sim::RunResult& result, int column, int row);
// A hex word, as notes and failure messages show registers: "0E07".
std::string Hex4(unsigned value);

// Interrupt calls of the run as "INT:AX" (e.g. "10:0E07"), from log entry
// `first` to the one before `last`.
std::vector<std::string> InterruptTrail(const sim::RunResult& result, size_t first = 0, size_t last = SIZE_MAX);

// Notes the log's length: the body's part of the log starts there.
void NoteLogPosition();
size_t LoggedPosition(const sim::RunResult& result, size_t note = 0);

}  // namespace test
