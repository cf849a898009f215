// The command tail, any length byte and any 127 bytes behind it, through
// the tools module's switch tests and both programs' runs.
#include <cstring>
#include <string>

#include "fuzz/fuzz_run.h"
#include "harness/run.h"
#include "lidra/lidra.h"
#include "rt/program.h"
#include "sim/machine.h"
#include "tools/tools.h"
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

constexpr const char* Names[] = {"?", "OFF", "CHANGE", "EJECT", "NL"};

void SwitchTests() {
    std::string tail(tools::CommandTail.Data(), tools::CommandTail.Length());
    harness::Note(tail);
    for (const char* name : Names) {
        bool exact = tools::SwitchGiven(name, true);
        bool anyCase = tools::SwitchGiven(name, false);
        harness::Note(std::string(exact ? "1" : "0") + (anyCase ? "1" : "0"));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    lengthByte = data[0];
    std::memset(tailBytes, '\r', sizeof tailBytes);
    std::memcpy(tailBytes, data + 1, std::min(size - 1, PrefixTailBytes));
    sim::Scenario pc = fuzz::BasePc();

    sim::RunResult result = fuzz::RunProgram(pc, [] {
        WriteTail();
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, SwitchTests);
    });
    fuzz::Check(result.notes.size() == 1 + std::size(Names), "the switch tests ran");
    // The copy is the prefix's bytes, at most 127 of them.
    std::string expected(reinterpret_cast<const char*>(tailBytes), std::min<size_t>(lengthByte, PrefixTailBytes));
    fuzz::Check(result.notes[0] == expected, "the tail is copied as the prefix holds it");
    std::string upperTail;
    // The table is built at a program's start, in the child: here too.
    tools::FillUpperCaseTable();
    for (char c : expected) upperTail.push_back(static_cast<char>(tools::UpperCaseTable[static_cast<uint8_t>(c)]));
    for (size_t i = 0; i < std::size(Names); ++i) {
        const std::string& given = result.notes[1 + i];
        fuzz::Check(given != "10", std::string("/") + Names[i] + " given exactly but not in any case");
        if (given[1] == '1')
            fuzz::Check(upperTail.find(std::string("/") + Names[i]) != std::string::npos,
                        std::string("/") + Names[i] + " given without standing on the tail");
    }

    // Whatever the tail, each program ends through DOS: with exit code 0
    // when it shows its help (or Torvi switches VELMAR off), else with 4,
    // since this PC has no CD-ROM extension (Lidra finds none before it
    // looks at a drive named in front of the switches). Torvi takes /? and
    // /OFF in any case, Lidra only /? as given.
    bool torviDone = result.notes[1][1] == '1' || result.notes[2][1] == '1';
    bool lidraHelp = result.notes[1][0] == '1';
    for (void (*program)() : {TorviProgram, LidraProgram}) {
        static void (*run)();
        run = program;
        pc.programName = program == TorviProgram ? "C:\\TORVI.COM" : "C:\\LIDRA.COM";
        result = fuzz::RunProgram(pc, [] {
            WriteTail();
            run();
        });
        int expectedCode = (program == TorviProgram ? torviDone : lidraHelp) ? 0 : 4;
        fuzz::Check(result.exitCode == expectedCode, "a program ended with exit code " + std::to_string(result.exitCode));
        fuzz::Check(!result.target || *result.target == "E:\\TREEINFO.NCD" || program == TorviProgram,
                    "Lidra changed the redirector's target");
    }
    return 0;
}
