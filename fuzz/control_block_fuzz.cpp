// The redirector's control block, any 96 bytes and any presence answer
// (the input laid over a sound block and answer), through FindRedirector, ReadTarget and SetTarget with targets of any
// bytes up to past the target field's 64 characters: a block that is
// taken reads back every target written and holds exactly what the
// target works out (the target, its zero byte, the bytes behind it as
// they were); one that is refused is never written; the writes go into
// the target field only, with interrupts disabled, and nothing outside
// the block is written.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_run.h"
#include "harness/run.h"
#include "redirector/redirector.h"
#include "rt/program.h"
#include "sim/machine.h"
#include "tools/tools.h"

namespace {

namespace cb = redirector;

constexpr size_t LongestTried = cb::TargetCapacity + 5;
const char* const Written = "C:\\NCD\\EINE-LANGE-CD-BEZEICHNUNG.NCD";

std::string Text(const rt::ShortString& text) { return std::string(text.Data(), text.Length()); }

// The targets written in turn; the last one is always the empty one.
std::vector<std::string> targets;
uint32_t blockStart;

std::string BlockNow() {
    std::string bytes;
    for (uint32_t i = 0; i < cb::BlockSize; ++i)
        bytes.push_back(static_cast<char>(sim::Current().Peek(blockStart + i)));
    return bytes;
}

void Body() {
    bool found = cb::FindRedirector();
    harness::Note(found ? "found" : "refused");
    harness::Note(Text(cb::ReadTarget()));
    for (const std::string& target : targets) {
        rt::ShortString text;
        for (char c : target) text.Append(c);
        harness::Note(cb::SetTarget(text) ? "set" : "not set");
        harness::Note(Text(cb::ReadTarget()));
        harness::Note(BlockNow());
    }
}

// Watches every write into the megabyte outside the block too while
// `body` runs (the program's own objects are not in it): each one logs a
// block write, at its distance from the block's end. Notes the part of
// the log that the body made.
void WatchingAllMemory(void (*body)()) {
    sim::Current().WatchWrites((blockStart + cb::BlockSize) % sim::layout::MemorySize,
                               sim::layout::MemorySize - cb::BlockSize);
    size_t from = sim::Current().Result().log.size();
    body();
    harness::Note(std::to_string(from) + " " + std::to_string(sim::Current().Result().log.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input: the lengths of two targets (the first 0: a target of
    // the programs' own kind; the second 0: none), then its bytes over a
    // sound block and presence answer (a zero byte keeps the byte as it
    // is), then the targets' characters. A short input is taken too: the
    // characters that it lacks follow a pattern of path characters.
    auto byte = [&](size_t at) { return at < size ? data[at] : uint8_t{0}; };
    constexpr size_t BlockFrom = 2, CharactersFrom = BlockFrom + cb::BlockSize + 2;
    sim::Scenario pc = fuzz::BasePc();
    sim::RedirectorSetup setup = sim::RedirectorSetup::Watching('E');
    for (size_t i = 0; i < cb::BlockSize; ++i) setup.block[i] ^= byte(BlockFrom + i);
    for (size_t i = 0; i < 2; ++i)
        setup.presenceAnswer ^= static_cast<uint16_t>(byte(BlockFrom + cb::BlockSize + i) << (8 * i));
    pc.redirector = setup;
    blockStart = setup.blockAddress.Linear() % sim::layout::MemorySize;
    targets.clear();
    size_t at = CharactersFrom;
    for (size_t i = 0; i < 2; ++i) {
        size_t length = byte(i) % (LongestTried + 1);
        if (length == 0) {
            if (i == 0) targets.push_back(Written);
            continue;
        }
        std::string target;
        for (size_t k = 0; k < length; ++k, ++at)
            target.push_back(at < size ? static_cast<char>(data[at]) : "C:\\NCD.-_"[k % 9]);
        targets.push_back(target);
    }
    targets.push_back("");

    sim::RunResult result = fuzz::RunProgram(pc, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, [] { WatchingAllMemory(Body); });
    });
    fuzz::Check(result.notes.size() == 2 + 3 * targets.size() + 1, "the body ran");
    size_t bodyFrom = 0, bodyTo = 0;
    std::sscanf(result.notes.back().c_str(), "%zu %zu", &bodyFrom, &bodyTo);
    const uint8_t* block = setup.block.data();
    auto letter = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    bool valid = setup.presenceAnswer == cb::PresenceAnswer && (block[0] | block[1] | block[2] | block[3]) != 0 &&
                 letter(block[cb::DriveLetterOffset]) &&
                 std::memcmp(block + cb::LowerNameOffset, "treeinfo.ncd", 13) == 0 &&
                 std::memcmp(block + cb::UpperNameOffset, "TREEINFO.NCD", 13) == 0;
    fuzz::Check((result.notes[0] == "found") == valid, "the check decided wrongly: " + result.notes[0]);

    // The block as it must be after each target, and the writes that make it.
    std::string model(reinterpret_cast<const char*>(block), cb::BlockSize);
    auto targetIn = [](const std::string& bytes) {
        std::string field = bytes.substr(cb::TargetOffset, cb::TargetCapacity);
        return field.substr(0, field.find('\0'));
    };
    std::vector<std::pair<uint16_t, uint8_t>> expectedWrites;
    fuzz::Check(result.notes[1] == (valid ? targetIn(model) : ""), "the target read is not the block's");
    for (size_t i = 0; i < targets.size(); ++i) {
        std::string target = targets[i];
        if (target.empty())
            target = std::string(1, static_cast<char>(block[cb::DriveLetterOffset])) + ":\\TREEINFO.NCD";
        bool fits = valid && target.size() <= cb::TargetCapacity;
        std::string what = "target " + std::to_string(i + 1) + " (" + std::to_string(targets[i].size()) + " bytes): ";
        fuzz::Check(result.notes[2 + 3 * i] == (fits ? "set" : "not set"), what + result.notes[2 + 3 * i]);
        if (fits) {
            target.push_back('\0');
            for (size_t at = 0; at < target.size(); ++at) {
                model[cb::TargetOffset + at] = target[at];
                expectedWrites.emplace_back(cb::TargetOffset + at, static_cast<uint8_t>(target[at]));
            }
        }
        fuzz::Check(result.notes[3 + 3 * i] == (valid ? targetIn(model) : ""), what + "read back wrongly");
        fuzz::Check(result.notes[4 + 3 * i] == model, what +
                                                          "the block holds other bytes than the target, its zero "
                                                          "and what stood behind it");
    }
    // Every write while the body ran; after it (when the run time puts its
    // vectors back) those into the block and right behind it. A write
    // outside the block shows as one that the targets do not make.
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    for (size_t i = 0; i < result.log.size(); ++i) {
        const sim::LogEntry& entry = result.log[i];
        if (entry.kind != sim::LogEntry::Kind::BlockWrite) continue;
        bool inBody = i >= bodyFrom && i < bodyTo;
        if (!inBody && entry.detail != "offset " + std::to_string(entry.in.bx)) continue;
        if (!inBody && entry.in.bx >= cb::BlockSize) continue;
        fuzz::Check(!entry.interruptsEnabled, "memory was written with interrupts enabled: " + entry.detail);
        writes.emplace_back(entry.in.bx, static_cast<uint8_t>(entry.in.ax));
    }
    fuzz::Check(writes == expectedWrites, valid ? "the writes into memory are not the targets' bytes in order"
                                                : "a refused block, or memory outside it, was written");
    return 0;
}
