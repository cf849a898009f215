// The value of NCD, any bytes of any length, through ReadReplacementDir:
// either one of its messages ends the run with exit code 3 and the target
// stays, or the directory it keeps is a valid one.
#include <cstring>
#include <string>

#include "fuzz/fuzz_run.h"
#include "harness/run.h"
#include "rt/program.h"
#include "tools/tools.h"
#include "torvi/torvi.h"

namespace {

constexpr size_t MostValueBytes = 30000;  // the environment block holds 32 KiB

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), std::min(size, MostValueBytes));
    sim::Scenario pc = fuzz::BasePc();
    pc.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
    // A zero byte ends the entry; what follows becomes entries of its own.
    pc.environment = {"COMSPEC=C:\\COMMAND.COM", "NCD=" + value};
    sim::RunResult result = fuzz::RunProgram(pc, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, [] {
            torvi::ReadReplacementDir();
            harness::Note(std::string(torvi::ReplacementDir.Data(), torvi::ReplacementDir.Length()));
        });
    });
    fuzz::Check(result.exitCode == (result.notes.empty() ? 3 : 0), "exit code " + std::to_string(result.exitCode));
    fuzz::Check(result.target == "C:\\NCD\\ALT.NCD", "the target changed");
    if (result.notes.empty()) {
        // Ended by a message of its own.
        std::string row0;
        for (size_t i = 0; i < 80 && 2 * i < result.screen.size(); ++i) row0.push_back(result.screen[2 * i]);
        fuzz::Check(row0.rfind("Fehler: Environment-Variable NCD ", 0) == 0, "ended without its message: " + row0);
        return 0;
    }
    const std::string& dir = result.notes[0];
    fuzz::Check(dir.size() >= 3 && dir.size() <= torvi::LongestReplacementDir, "length " + std::to_string(dir.size()));
    fuzz::Check(dir[0] >= 'A' && dir[0] <= 'Z' && dir[1] == ':' && dir[2] == '\\' && dir.back() == '\\',
                "not a drive's absolute directory: " + dir);
    std::string first = value.substr(0, value.find('\0'));
    std::string upper;
    // The table is built at a program's start, in the child: here too.
    tools::FillUpperCaseTable();
    for (char c : first) upper.push_back(static_cast<char>(tools::UpperCaseTable[static_cast<uint8_t>(c)]));
    if (upper.empty() || upper.back() != '\\') upper.push_back('\\');
    fuzz::Check(dir == upper, "the directory is not the value in upper case with its backslash: " + dir);
    return 0;
}
