// The value of NCD, any bytes of any length, through ReadReplacementDir
// and through TORVI /OFF.
// The target checks the value by the rules itself, in their order: not set,
// too short, no drive letter, not absolute, too long (after the backslash
// is appended). A faulty value ends the run with exit code 3 and exactly
// its own message, the target left as it was; a good one is kept in upper
// case with its backslash, and TORVI /OFF sets the drive's own tree file.
#include <cstring>
#include <string>

#include "fuzz/fuzz_run.h"
#include "fuzz/rules.h"
#include "harness/result.h"
#include "harness/run.h"
#include "rt/cp437.h"
#include "rt/exit_code.h"
#include "rt/program.h"
#include "tools/tools.h"
#include "torvi/torvi.h"

namespace {

using rt::operator""_cp437;

constexpr size_t MostValueBytes = 30000;  // the environment block holds 32 KiB
const char* const StartTarget = "C:\\NCD\\ALT.NCD";
const char* const OwnTreeFile = "E:\\TREEINFO.NCD";

// The message for `value` as the environment holds it, or "" and the
// directory kept in `dir`.
std::string Fault(std::string value, std::string& dir) {
    value = value.substr(0, 255);
    if (value.empty()) return "Environment-Variable NCD ist nicht gesetzt";
    if (value.size() < 3) return "Environment-Variable NCD ist zu kurz";
    value = fuzz::Upper(value);
    if (value[1] != ':' || value[0] < 'A' || value[0] > 'Z')
        return "Environment-Variable NCD enthält keinen gültigen Laufwerksbezeichner"_cp437;
    if (value[2] != '\\') return "Environment-Variable NCD enthält kein absolutes Verzeichnis"_cp437;
    if (value.back() != '\\') value.push_back('\\');
    if (value.size() > 52) return "Environment-Variable NCD ist zu lang";
    dir = value;
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), std::min(size, MostValueBytes));
    sim::Scenario pc = fuzz::BasePc();
    pc.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
    // A zero byte ends the entry; what follows becomes entries of its own.
    pc.environment = {"COMSPEC=C:\\COMMAND.COM", "NCD=" + value};
    sim::RunResult result = fuzz::RunProgram(pc, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, [] {
            torvi::ReadReplacementDir();
            harness::Note(std::string(torvi::ReplacementDir.Data(), torvi::ReplacementDir.Length()));
        });
    });
    fuzz::Check(result.target == StartTarget, "reading the value changed the target");
    std::string dir;
    std::string fault = Fault(value.substr(0, value.find('\0')), dir);

    // TORVI /OFF on the same value: a faulty one ends the run with its
    // message before the target is touched; with a good one the drive's
    // own tree file is set.
    pc.commandTail = " /OFF";
    sim::RunResult off = fuzz::RunProgram(pc, TorviProgram);
    const char* target = fault.empty() ? OwnTreeFile : StartTarget;
    fuzz::Check(off.target == target, [&] {
        return "TORVI /OFF left the target " + off.target.value_or("(none)") + " instead of " + target;
    });
    fuzz::Check(off.exitCode == (fault.empty() ? rt::ExitDone : rt::ExitSetupFault),
                [&] { return "TORVI /OFF ended with exit code " + std::to_string(off.exitCode); });
    if (!fault.empty())
        fuzz::Check(fuzz::Shows(off, "Fehler: " + fault + " !"), "TORVI /OFF without the message \"" + fault + "\"");

    if (!fault.empty()) {
        fuzz::Check(result.exitCode == rt::ExitSetupFault && result.notes.empty(),
                    "a faulty value ended with exit code " + std::to_string(result.exitCode));
        fuzz::Check(harness::ScreenRow(result, 0) == "Fehler: " + fault + " !",
                    "the message \"" + harness::ScreenRow(result, 0) + "\" for \"" + fault + "\"");
        return 0;
    }
    fuzz::Check(result.exitCode == rt::ExitDone && result.notes.size() == 1,
                "a good value ended with exit code " + std::to_string(result.exitCode));
    fuzz::Check(result.notes[0] == dir, "the directory " + result.notes[0] + " kept instead of " + dir);
    return 0;
}
