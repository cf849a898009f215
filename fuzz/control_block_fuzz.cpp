// The redirector's control block, any 96 bytes and any presence answer,
// through FindRedirector, ReadTarget and SetTarget: a block that is taken
// reads back every target written, one that is refused is never written.
#include <cstring>
#include <string>

#include "fuzz/fuzz_run.h"
#include "harness/run.h"
#include "redirector/redirector.h"
#include "rt/program.h"
#include "tools/tools.h"

namespace {

namespace cb = redirector;

const char* const Written = "C:\\NCD\\EINE-LANGE-CD-BEZEICHNUNG.NCD";

std::string Text(const rt::ShortString& text) { return std::string(text.Data(), text.Length()); }

void Body() {
    bool found = cb::FindRedirector();
    harness::Note(found ? "found" : "refused");
    harness::Note(Text(cb::ReadTarget()));
    harness::Note(cb::SetTarget(Written) ? "set" : "not set");
    harness::Note(Text(cb::ReadTarget()));
    harness::Note(cb::SetTarget("") ? "set" : "not set");
    harness::Note(Text(cb::ReadTarget()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < cb::BlockSize) return 0;
    sim::Scenario pc = fuzz::BasePc();
    sim::RedirectorSetup setup = sim::RedirectorSetup::Watching('E');
    std::memcpy(setup.block.data(), data, cb::BlockSize);
    if (size >= cb::BlockSize + 2) setup.presenceAnswer = static_cast<uint16_t>(data[96] | (data[97] << 8));
    pc.redirector = setup;
    sim::RunResult result = fuzz::RunProgram(pc, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, Body);
    });
    fuzz::Check(result.notes.size() == 6, "the body ran");
    const uint8_t* block = setup.block.data();
    auto letter = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    bool valid = setup.presenceAnswer == cb::PresenceAnswer && (block[0] | block[1] | block[2] | block[3]) != 0 &&
                 letter(block[cb::DriveLetterOffset]) &&
                 std::memcmp(block + cb::LowerNameOffset, "treeinfo.ncd", 13) == 0 &&
                 std::memcmp(block + cb::UpperNameOffset, "TREEINFO.NCD", 13) == 0;
    fuzz::Check((result.notes[0] == "found") == valid, "the check decided wrongly: " + result.notes[0]);
    std::vector<const sim::LogEntry*> writes;
    for (const sim::LogEntry& entry : result.log)
        if (entry.kind == sim::LogEntry::Kind::BlockWrite) writes.push_back(&entry);
    if (!valid) {
        fuzz::Check(writes.empty(), "a refused block was written");
        fuzz::Check(result.notes[1].empty() && result.notes[2] == "not set", "a refused block was used");
        return 0;
    }
    std::string before(reinterpret_cast<const char*>(block + cb::TargetOffset), cb::TargetCapacity);
    fuzz::Check(result.notes[1] == before.substr(0, before.find('\0')), "the target read is not the block's");
    fuzz::Check(result.notes[2] == "set" && result.notes[3] == Written, "the target written does not read back");
    std::string own = std::string(1, static_cast<char>(block[cb::DriveLetterOffset])) + ":\\TREEINFO.NCD";
    fuzz::Check(result.notes[4] == "set" && result.notes[5] == own, "the drive's own tree file does not read back");
    for (const sim::LogEntry* write : writes) {
        fuzz::Check(!write->interruptsEnabled, "the block was written with interrupts enabled");
        fuzz::Check(write->in.bx >= cb::TargetOffset && write->in.bx <= cb::TargetOffset + cb::TargetCapacity,
                    "a write outside the target field");
    }
    return 0;
}
