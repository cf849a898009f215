/*
 * Answers a test's questions about a finished run from the bytes and the log that the run left.
 * The three log queries share one filter and differ only in the condition they hand to it. Screen
 * rows are cut out of pairs of character and attribute, interrupt vectors out of a raw table.
 */
#include "harness/result.h"

#include <algorithm>

namespace harness {

namespace {

std::vector<sim::LogEntry> EntriesWhere(const sim::RunResult& result, auto&& wanted) {
    std::vector<sim::LogEntry> entries;
    for (const sim::LogEntry& entry : result.log)
        if (wanted(entry)) entries.push_back(entry);
    return entries;
}

}  // namespace

std::string ScreenRow(const sim::RunResult& result, int row) {
    std::string text;
    ScreenRow(result, row, text);
    return text;
}

void ScreenRow(const sim::RunResult& result, int row, std::string& text) {
    // Two bytes a cell: row 2 of an 80-column screen starts at byte 320.
    const size_t start = static_cast<size_t>(row) * result.screenColumns * 2;
    // A row past the end has no columns; the + 1 still counts a last character whose attribute is
    // missing.
    const size_t columns = start < result.screen.size()
                               ? std::min<size_t>(result.screenColumns, (result.screen.size() - start + 1) / 2)
                               : 0;
    text.resize(columns);
    for (size_t column = 0; column < columns; ++column) text[column] = result.screen[start + 2 * column];
    // For an all-blank row npos + 1 wraps to 0, which empties the text.
    text.resize(text.find_last_not_of(' ') + 1);
}

std::vector<sim::LogEntry> Calls(const sim::RunResult& result, uint8_t interrupt, int function) {
    return EntriesWhere(result, [&](const sim::LogEntry& entry) {
        return entry.kind == sim::LogEntry::Kind::Interrupt && entry.number == interrupt &&
               (function < 0 || entry.in.ah() == function);
    });
}

std::vector<sim::LogEntry> DeviceRequests(const sim::RunResult& result) {
    return EntriesWhere(result,
                        [](const sim::LogEntry& entry) { return entry.kind == sim::LogEntry::Kind::DeviceRequest; });
}

std::vector<sim::LogEntry> PortAccesses(const sim::RunResult& result, sim::LogEntry::Kind kind, uint16_t port) {
    return EntriesWhere(result,
                        [&](const sim::LogEntry& entry) { return entry.kind == kind && entry.port == port; });
}

pc::FarPtr VectorIn(const std::string& table, uint8_t number) {
    if (table.size() != 1024) return pc::NullPtr;
    // Vector 21h starts at byte 132; both halves lie low byte first.
    auto byte = [&](unsigned i) { return static_cast<uint8_t>(table[number * 4u + i]); };
    return pc::FarPtr{static_cast<uint16_t>(byte(0) | (byte(1) << 8)), static_cast<uint16_t>(byte(2) | (byte(3) << 8))};
}

}  // namespace harness
