// The command tail, any length byte and any 127 bytes behind it, through
// the tools module's switch tests and both programs' runs. The target
// decides by the switch rules itself whether each switch is given, in
// either case and as written, and holds the switch tests and the programs'
// ends to it both ways: a switch given is found, one not given is not;
// /OFF points the redirector at the drive's own tree file; a tail with a
// part that a program does not know ends it with 3 and changes nothing.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_run.h"
#include "fuzz/rules.h"
#include "harness/run.h"
#include "lidra/lidra.h"
#include "redirector/control_block.h"
#include "rt/exit_code.h"
#include "rt/program.h"
#include "sim/machine.h"
#include "tools/tools.h"
#include "torvi/options.h"
#include "torvi/torvi.h"

namespace {

constexpr size_t PrefixTailBytes = 127;  // 81h to FFh
uint8_t lengthByte;
uint8_t tailBytes[PrefixTailBytes];

// Puts the tail into the prefix as it stands, past what DOS would keep.
void WriteTail() {
    uint32_t prefix = sim::layout::PrefixSegment * 16u;
    sim::Current().Poke(prefix + 0x80, lengthByte);
    for (uint32_t i = 0; i < PrefixTailBytes; ++i) sim::Current().Poke(prefix + 0x81 + i, tailBytes[i]);
}

// Every switch that either program asks for: Torvi's options, and Lidra's
// /NL beside the /? that both know.
const std::vector<std::string> Names = [] {
    std::vector<std::string> names;
    for (uint8_t i = 0; i < torvi::OptionCount; ++i) names.push_back(tools::TextAt(torvi::OptionNames, i));
    names.push_back("NL");
    return names;
}();

void SwitchTests() {
    std::string tail(tools::CommandTail.Data(), tools::CommandTail.Length());
    harness::Note(tail);
    for (const std::string& name : Names) {
        bool exact = tools::SwitchGiven(name.c_str(), true);
        bool anyCase = tools::SwitchGiven(name.c_str(), false);
        harness::Note(std::string(exact ? "1" : "0") + (anyCase ? "1" : "0"));
    }
}

// A switch is given when its first occurrence, a "/" and the name (in any
// case unless `exact`), is followed by nothing but blanks up to the next
// "/" or the end of the tail.
bool Given(const std::string& tail, const std::string& name, bool exact) {
    std::string pattern = "/" + (exact ? name : fuzz::Upper(name));
    size_t at = (exact ? tail : fuzz::Upper(tail)).find(pattern);
    if (at == std::string::npos) return false;
    std::string rest = tail.substr(at + pattern.size());
    return fuzz::Trim(rest.substr(0, rest.find('/'))).empty();
}

// The tail holds a part that a program does not know: a part is a "/" and
// what follows it up to the next "/"; it is known when the rest, blanks
// behind it aside, is one of `names` in any case (ADD with a value behind
// a blank), and no earlier part was the same name. Text in front of the first "/" is a part of its own,
// known when blank or when `textInFront` lets it pass (Lidra's drive).
bool HoldsUnknownPart(const std::string& tail, const std::vector<std::string>& names, bool textInFront) {
    size_t slash = tail.find('/');
    std::string front = tail.substr(0, slash);
    if (!textInFront && !fuzz::Trim(front).empty()) return true;
    std::vector<std::string> seen;
    while (slash != std::string::npos) {
        size_t next = tail.find('/', slash + 1);
        std::string rest = tail.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
        while (!rest.empty() && fuzz::Blank(rest.back())) rest.pop_back();
        std::string name = fuzz::Upper(rest);
        // Torvi's /ADD takes a value behind a blank.
        if (name.rfind("ADD", 0) == 0 && name.size() > 3 && fuzz::Blank(name[3])) name = "ADD";
        bool known = false;
        for (const std::string& candidate : names) known = known || candidate == name;
        for (const std::string& before : seen) known = known && before != name;
        if (!known) return true;
        seen.push_back(name);
        slash = next;
    }
    return false;
}

const char* const StartTarget = "C:\\NCD\\ALT.NCD";
const char* const OwnTreeFile = "E:\\TREEINFO.NCD";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    lengthByte = data[0];
    std::memset(tailBytes, '\r', sizeof tailBytes);
    std::memcpy(tailBytes, data + 1, std::min(size - 1, PrefixTailBytes));
    sim::Scenario pc = fuzz::BasePc();
    pc.redirector = sim::RedirectorSetup::Watching('E', StartTarget);

    sim::RunResult result = fuzz::RunProgram(pc, [] {
        WriteTail();
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, SwitchTests);
    });
    fuzz::Check(result.notes.size() == 1 + Names.size(), "the switch tests ran");
    // The copy is the prefix's bytes, at most 127 of them.
    std::string tail(reinterpret_cast<const char*>(tailBytes), std::min<size_t>(lengthByte, PrefixTailBytes));
    fuzz::Check(result.notes[0] == tail, "the tail is copied as the prefix holds it");
    for (size_t i = 0; i < Names.size(); ++i) {
        std::string given =
            std::string(Given(tail, Names[i], true) ? "1" : "0") + (Given(tail, Names[i], false) ? "1" : "0");
        fuzz::Check(result.notes[1 + i] == given,
                    "/" + Names[i] + " exactly and in any case: " + result.notes[1 + i] + " instead of " + given);
    }

    // Whatever the tail, each program ends through DOS: with exit code 0
    // when it shows its help (or Torvi switches VELMAR off, with its
    // closing line), else with 4, since this PC has no CD-ROM extension
    // (Lidra finds none before it looks at a drive named in front of the
    // switches). Torvi takes /? and /OFF in any case, Lidra only /? as
    // given.
    // A tail with a part that the program does not know ends it with 3
    // (Lidra: unless it shows its help first), VELMAR left alone.
    std::vector<std::string> torviNames(Names.begin(), Names.end() - 1);
    bool torviUnknown = HoldsUnknownPart(tail, torviNames, false);
    bool torviHelp = !torviUnknown && Given(tail, "?", false);
    bool torviOff = !torviUnknown && !torviHelp && Given(tail, "OFF", false);
    bool discChange = Given(tail, "CHANGE", false) || Given(tail, "EJECT", false);
    bool lidraHelp = Given(tail, "?", true);
    bool lidraUnknown = !lidraHelp && HoldsUnknownPart(tail, {"?", "NL"}, true);
    for (void (*program)() : {TorviProgram, LidraProgram}) {
        static void (*run)();
        run = program;
        bool torvi = program == TorviProgram;
        pc.programName = torvi ? "C:\\TORVI.COM" : "C:\\LIDRA.COM";
        result = fuzz::RunProgram(pc, [] {
            WriteTail();
            run();
        });
        std::string name = torvi ? "Torvi" : "Lidra";
        int expectedCode = (torvi ? torviHelp || torviOff : lidraHelp) ? rt::ExitDone : rt::ExitNoExtension;
        if (torvi ? torviUnknown : lidraUnknown) expectedCode = rt::ExitSetupFault;
        fuzz::Check(result.exitCode == expectedCode, name + " ended with exit code " + std::to_string(result.exitCode));
        // Torvi's wait for the drive, which finds no extension, points the
        // redirector back at the drive's own tree file too; the disc change
        // dialog in front of it finds none either and leaves the target.
        std::string target =
            torvi && !torviUnknown && (torviOff || (!torviHelp && !discChange)) ? OwnTreeFile : StartTarget;
        fuzz::Check(result.target == target, name + " left the target " + result.target.value_or("(none)"));
        std::string written;
        for (const sim::LogEntry& entry : result.log)
            if (entry.kind == sim::LogEntry::Kind::BlockWrite) written.push_back(static_cast<char>(entry.in.ax));
        fuzz::Check(written == (target == OwnTreeFile ? target + '\0' : ""),
                    name + " wrote into the block: " + written);
        if (torvi && torviOff)
            fuzz::Check(fuzz::Shows(result, std::string(OwnTreeFile) + " wird durch " + OwnTreeFile + " ersetzt."),
                        "/OFF without its closing line");
    }
    return 0;
}
