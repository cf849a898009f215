// The CD list, any bytes up to 64 KiB, through Torvi's run and through the
// list reader entry by entry: a run ends with exit code 2 exactly when it
// refuses the list (and 0 otherwise), a list that is refused never sets a
// target, the line number only grows, every entry handed on passes the
// checks (trimmed, no zero byte inside a key or a replacement name), and
// the list file is never changed.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/fuzz_run.h"
#include "harness/run.h"
#include "rt/program.h"
#include "sim/machine.h"
#include "tools/tools.h"
#include "torvi/cd_list.h"
#include "torvi/torvi.h"

namespace {

constexpr size_t MostListBytes = 65536;
const char* const StartTarget = "C:\\NCD\\ALT.NCD";

std::string Text(const rt::ShortString& text) { return std::string(text.Data(), text.Length()); }

// The list reader on its own: each entry and the line number after it.
void ReadEntries() {
    torvi::ReadReplacementDir();
    torvi::OpenCdList();
    torvi::CdListEntry entry;
    int32_t last = torvi::LineNumber;
    while (torvi::ReadListEntry(entry)) {
        if (torvi::LineNumber <= last) fuzz::Finding("the line number did not grow over an entry");
        last = torvi::LineNumber;
        // Each value a note of its own: any byte may stand in a CD name.
        harness::Note(Text(entry.KeyFile));
        harness::Note(Text(entry.ReplacementName));
        harness::Note(Text(entry.CdName));
    }
    harness::Note("end " + std::to_string(torvi::LineNumber));
}

// Trimmed values begin and end with none of the list's blanks: space, tab
// and the zero byte.
bool Trimmed(const std::string& value) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
    return value.empty() || (!blank(value.front()) && !blank(value.back()));
}

std::string Row(const sim::RunResult& result, int row) { return harness::ScreenRow(result, row); }

bool ShowsListError(const sim::RunResult& result) {
    for (int row = 0; row < 25; ++row)
        if (Row(result, row).rfind("        (C:\\NCD\\TORVI.INI, Zeile ", 0) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string list(reinterpret_cast<const char*>(data), std::min(size, MostListBytes));
    sim::Scenario pc = fuzz::BasePc();
    pc.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
    // A disc with a file and a folder that a list's keys may name.
    static std::string disc;
    if (disc.empty()) {
        disc = pc.drives[0].hostFolder + "-disc";
        std::filesystem::create_directories(disc + "/DATEN");
        std::ofstream(disc + "/KEY.TXT") << "k";
    }
    pc.drives[1].hostFolder = disc;
    // The CD-ROM extension and its drive with the disc: the readiness wait
    // lets the run go on to the list at once.
    pc.cdromExtension = sim::CdromExtensionSetup{};
    std::string listFile = pc.drives[0].hostFolder + "/NCD/TORVI.INI";
    std::ofstream(listFile, std::ios::binary | std::ios::trunc) << list;

    sim::RunResult run = fuzz::RunProgram(pc, TorviProgram);
    std::stringstream after;
    after << std::ifstream(listFile, std::ios::binary).rdbuf();
    fuzz::Check(after.str() == list, "the list file changed");
    fuzz::Check(run.target.has_value(), "no target read");
    bool refused = ShowsListError(run);
    fuzz::Check(run.exitCode == (refused ? 2 : 0), "exit code " + std::to_string(run.exitCode));
    if (refused) fuzz::Check(*run.target == StartTarget, "a refused list set the target " + *run.target);

    sim::RunResult entries = fuzz::RunProgram(pc, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, ReadEntries);
    });
    bool ended = !entries.notes.empty() && entries.notes.back().rfind("end ", 0) == 0;
    fuzz::Check(ended != ShowsListError(entries), "the reader neither ended nor reported an error");
    // The run stops reading at the first CD found; the reader goes on to the
    // end, so it meets every error the run met.
    fuzz::Check(!(refused && ended), "the run refused a list that the reader read to its end");
    // The notes of the entries, three each, then the end (when it came).
    size_t values = entries.notes.size() - (ended ? 1 : 0);
    fuzz::Check(values % 3 == 0, "an entry without its three values");
    for (size_t at = 0; at + 2 < values; at += 3) {
        const std::string& key = entries.notes[at];
        const std::string& name = entries.notes[at + 1];
        const std::string& cdName = entries.notes[at + 2];
        // A zero byte would cut a name short for DOS; a CD name may hold one.
        fuzz::Check(key.size() >= 2 && key[0] == '\\' && key[1] != ':' && key.find('\0') == std::string::npos,
                    "key " + key);
        fuzz::Check(!name.empty() && name.size() <= torvi::LongestReplacementName &&
                        name.find_first_of(std::string(".\\/:\0", 5)) == std::string::npos,
                    "replacement name " + name);
        fuzz::Check(!cdName.empty() && cdName.size() <= torvi::LongestCdName, "CD name " + cdName);
        fuzz::Check(Trimmed(key) && Trimmed(name) && Trimmed(cdName), "a value with a blank at an end");
    }
    if (!refused) {
        const std::string& target = *run.target;
        bool listed =
            target.rfind("C:\\NCD\\", 0) == 0 && target.size() > 11 && target.substr(target.size() - 4) == ".NCD";
        fuzz::Check(listed || target == "E:\\TREEINFO.NCD" || target == "C:\\TREEINFO.CD!",
                    "an accepted list set the target " + target);
    }
    return 0;
}
