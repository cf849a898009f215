/*
 * Runs a test's body inside a program that has started the tools module and the console, and reads
 * back what the run left on screen, in the log and in the notes. RunWithConsole hands body,
 * revision and line input over through file-level variables, because the lambdas given to
 * harness::Run and rt::RunProgram capture nothing; two runs must therefore not overlap.
 * NoteLogPosition, called within the body, and LoggedPosition, called on the result, work as a
 * pair: the position found is the `first` or `last` of InterruptTrail.
 */
#include "support/console_program.h"

#include <gtest/gtest.h>

#include "harness/cp437.h"
#include "harness/key_names.h"
#include "harness/run.h"
#include "rt/program.h"
#include "sim/hex.h"
#include "sim/machine.h"
#include "tools/tools.h"

namespace test {

namespace {

// Set just before the fork, read in the child.
std::function<void()> consoleBody;
const console::Revision* consoleRevision = nullptr;
rt::DeviceRoutine consoleLineInput = nullptr;

}  // namespace

sim::RunResult RunWithConsole(const sim::Scenario& scenario, const console::Revision& revision,
                              std::function<void()> body, rt::DeviceRoutine lineInput) {
    consoleBody = std::move(body);
    // Only the address is kept, so the caller's revision must live until harness::Run returns.
    consoleRevision = &revision;
    consoleLineInput = lineInput;
    return harness::Run(scenario, [] {
        static constexpr rt::ModuleStart modules[] = {
            tools::StartTools, [] { console::InitConsole(*consoleRevision, consoleLineInput); }};
        rt::RunProgram(modules, 2, [] { consoleBody(); });
    });
}

std::vector<sim::Keystroke> Keys(const std::string& utf8) {
    std::string why;
    std::optional<std::vector<sim::Keystroke>> keys = harness::KeysFromText(utf8, &why);
    EXPECT_TRUE(keys.has_value()) << utf8 << ": " << why;
    return keys.value_or(std::vector<sim::Keystroke>{});
}

std::string FullRow(const sim::RunResult& result, int row) {
    std::string text;
    for (int column = 0; column < result.screenColumns; ++column) {
        // Two bytes a cell, the character before its attribute: at 80 columns, column 5 of row 2
        // is cell 165, its character at byte 330 and its attribute at 331.
        size_t at = (static_cast<size_t>(row) * result.screenColumns + column) * 2;
        text.push_back(at < result.screen.size() ? result.screen[at] : '?');
    }
    return harness::Cp437ToUtf8(text, true);
}

uint8_t AttributeAt(const sim::RunResult& result, int column, int row) {
    size_t at = (static_cast<size_t>(row) * result.screenColumns + column) * 2 + 1;
    return at < result.screen.size() ? static_cast<uint8_t>(result.screen[at]) : 0;
}

std::string Hex4(unsigned value) { return sim::HexDigits(value & 0xFFFF, 4); }

std::vector<std::string> InterruptTrail(const sim::RunResult& result, size_t first, size_t last) {
    std::vector<std::string> trail;
    for (size_t i = first; i < result.log.size() && i < last; ++i) {
        const sim::LogEntry& entry = result.log[i];
        if (entry.kind != sim::LogEntry::Kind::Interrupt) continue;
        trail.push_back(sim::HexDigits(entry.number, 2) + ":" + sim::HexDigits(entry.in.ax, 4));
    }
    return trail;
}

void NoteLogPosition() { harness::Note("log " + std::to_string(sim::Current().Result().log.size())); }

size_t LoggedPosition(const sim::RunResult& result, size_t note) {
    size_t seen = 0;
    for (const std::string& line : result.notes)
        if (line.rfind("log ", 0) == 0 && seen++ == note) return std::stoul(line.substr(4));
    ADD_FAILURE() << "no log position noted";
    // The log's end as the fallback makes a trail that starts there empty.
    return result.log.size();
}

}  // namespace test
