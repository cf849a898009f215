// The CD list, any bytes up to 64 KiB (past the 63000 bytes of the list's
// buffer), through Torvi's run and through the list reader entry by entry.
// The target reads the list by the list's rules on its own and works out
// what the run must do: the first entry whose key file the disc has sets
// its replacement file; a list error in front of it ends the run with
// that error and its line, and nothing is written into the redirector's
// block; a list without a match sets the disc's own tree file when the
// disc carries one, else C:\TREEINFO.CD!. The reader must hand on exactly
// the entries of that reading and end, or fail, where it does. The list
// file is never changed.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_run.h"
#include "fuzz/rules.h"
#include "harness/run.h"
#include "pc/machine.h"
#include "redirector/control_block.h"
#include "rt/exit_code.h"
#include "rt/program.h"
#include "sim/machine.h"
#include "tools/tools.h"
#include "torvi/cd_list.h"
#include "torvi/torvi.h"

namespace {

constexpr size_t MostListBytes = 65536;
const char* const StartTarget = "C:\\NCD\\ALT.NCD";
const char* const Dir = "C:\\NCD\\";  // NCD's value as ReplacementDir holds it

std::string Text(const rt::ShortString& text) { return std::string(text.Data(), text.Length()); }

// ---- The list as its rules read it.

struct Entry {
    std::string key, name, cdName;
    int32_t lineAfter;  // the number of the entry's last line
};

struct Reading {
    std::vector<Entry> entries;  // the entries in front of the error (all of them when none)
    bool refused = false;
    std::string message;  // the error, when refused
    int32_t line = 0;     // the line of the error, or the lines read to the end
};

// The physical lines: the text ends at the first Ctrl-Z, a line at CR (an LF
// right behind it belongs to the line end), and only its first 255
// characters count. The lines are views into `bytes`.
std::vector<std::string_view> Lines(const std::string& bytes) {
    std::string_view text = std::string_view(bytes).substr(0, bytes.find('\x1A'));
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t cr = text.find('\r', at);
        size_t length = (cr == std::string_view::npos ? text.size() : cr) - at;
        lines.push_back(text.substr(at, std::min<size_t>(length, 255)));
        if (cr == std::string_view::npos) break;
        at = cr + 1;
        if (at < text.size() && text[at] == '\n') ++at;
    }
    return lines;
}

class ListRules {
public:
    explicit ListRules(const std::string& bytes) : lines_(Lines(bytes)) {}

    Reading Read() {
        Entry entry;
        while (Keyed("KEY=", entry.key)) {
            if (entry.key.size() < 2) return Refuse("Eindeutiger Dateiname erwartet");
            if (entry.key[1] == ':') return Refuse("Laufwerkbezeichner ist hier nicht erlaubt");
            if (entry.key[0] != '\\') return Refuse("Absoluter Dateiname erwartet");
            if (entry.key.find('\0') != std::string::npos) return Refuse("Eindeutiger Dateiname erwartet");
            if (!Keyed("NCD=", entry.name)) return reading_;
            if (entry.name.empty()) return Refuse("Dateiname erwartet");
            if (entry.name.size() > 8) return Refuse("Dateiname ist zu lang");
            if (entry.name.find_first_of(std::string(".\\/:\0", 5)) != std::string::npos)
                return Refuse("Laufwerk, Pfad und Extension sind hier nicht erlaubt");
            if (!Keyed("NAM=", entry.cdName)) return reading_;
            if (entry.cdName.empty()) return Refuse("CD-Bezeichnung erwartet");
            if (entry.cdName.size() > 70) return Refuse("CD-Bezeichnung zu lang");
            entry.lineAfter = line_;
            reading_.entries.push_back(entry);
        }
        if (!reading_.refused) reading_.line = line_;
        return reading_;
    }

private:
    Reading& Refuse(const std::string& message) {
        reading_.refused = true;
        reading_.message = message;
        reading_.line = line_;
        return reading_;
    }

    // The next line that is neither empty nor a comment, its key `key` in
    // any case; false at the end of the list or on an error.
    bool Keyed(const std::string& key, std::string& value) {
        for (;;) {
            if (line_ == static_cast<int32_t>(lines_.size())) {
                if (key != "KEY=") Refuse("Unerwartetes Dateiende");
                return false;
            }
            value = fuzz::Trim(lines_[line_++]);
            if (!value.empty() && value[0] != ';') break;
        }
        if (fuzz::Upper(value.substr(0, key.size())) != key) {
            Refuse("\"" + key + " ...\" erwartet");
            return false;
        }
        value = fuzz::Trim(value.substr(key.size()));
        return true;
    }

    std::vector<std::string_view> lines_;  // views into the list, which outlives the reading
    int32_t line_ = 0;
    Reading reading_;
};

// ---- The runs.

// The keys to probe: the disc's answer for each, asked of DOS itself.
std::vector<std::string> keysToProbe;
char probeName[256];

bool DiscHas(const std::string& path) {
    std::memcpy(probeName, path.data(), path.size());
    probeName[path.size()] = '\0';
    pc::Registers regs{};
    regs.ax = 0x4300;
    regs.SetDsDx(pc::AddressOf(probeName));
    pc::Interrupt(0x21, regs);
    return (regs.flags & 1) == 0;
}

// The list reader on its own, after the probes: each entry and the line
// number after it: 0 right after the list was opened. Each key is asked
// once (a long list repeats its keys): the disc does not change during the
// run.
void ReadEntries() {
    std::map<std::string, bool> answers;
    for (const std::string& key : keysToProbe) {
        auto known = answers.find(key);
        bool present = known != answers.end() ? known->second : (answers[key] = DiscHas("E:" + key));
        harness::Note(present ? "present" : "absent");
    }
    torvi::ReadReplacementDir();
    torvi::OpenCdList();
    harness::Note(std::to_string(torvi::LineNumber));
    torvi::CdListEntry entry;
    while (torvi::ReadListEntry(entry)) {
        // Each value a note of its own: any byte may stand in a CD name.
        harness::Note(Text(entry.KeyFile));
        harness::Note(Text(entry.ReplacementName));
        harness::Note(Text(entry.CdName));
        harness::Note(std::to_string(torvi::LineNumber));
    }
    harness::Note("end " + std::to_string(torvi::LineNumber));
}

// The rows of the screen at the end of a run, read once.
std::vector<std::string> Rows(const sim::RunResult& result) {
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) rows.push_back(harness::ScreenRow(result, row));
    return rows;
}

// The list error on the screen: its message and its line, or "" for none.
std::string ShownListError(const std::vector<std::string>& rows) {
    for (size_t row = 0; row + 1 < rows.size(); ++row)
        if (rows[row + 1].rfind("        (C:\\NCD\\TORVI.INI, Zeile ", 0) == 0) return rows[row] + "\n" + rows[row + 1];
    return "";
}

bool Shows(const std::vector<std::string>& rows, const std::string& line) {
    for (const std::string& row : rows)
        if (row == line) return true;
    return false;
}

std::string ErrorRows(const Reading& reading) {
    return "Fehler: " + reading.message + " !\n        (C:\\NCD\\TORVI.INI, Zeile " + std::to_string(reading.line) +
           ")";
}

std::vector<const sim::LogEntry*> BlockWrites(const sim::RunResult& result) {
    std::vector<const sim::LogEntry*> writes;
    for (const sim::LogEntry& entry : result.log)
        if (entry.kind == sim::LogEntry::Kind::BlockWrite) writes.push_back(&entry);
    return writes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string list(reinterpret_cast<const char*>(data), std::min(size, MostListBytes));
    sim::Scenario pc = fuzz::BasePc();
    pc.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
    // Two discs with a file and a folder that a list's keys may name; the
    // second carries its own tree file too. The length of the list picks one.
    static std::string discs[2];
    if (discs[0].empty()) {
        for (int i = 0; i < 2; ++i) {
            discs[i] = fuzz::ProcessFolder() + (i == 0 ? "/disc" : "/tree-disc");
            std::filesystem::create_directories(discs[i] + "/DATEN");
            std::ofstream(discs[i] + "/KEY.TXT") << "k";
        }
        std::ofstream(discs[1] + "/TREEINFO.NCD") << "tree";
        for (const std::string& disc : discs) fuzz::Settle(disc);
    }
    bool ownTree = list.size() % 2 == 1;
    pc.drives[1].hostFolder = discs[ownTree ? 1 : 0];
    // The CD-ROM extension and its drive with the disc: the readiness wait
    // lets the run go on to the list at once.
    pc.cdromExtension = sim::CdromExtensionSetup{};
    std::string listFile = pc.drives[0].hostFolder + "/NCD/TORVI.INI";
    std::ofstream(listFile, std::ios::binary | std::ios::trunc) << list;
    static bool listSettled = false;  // the list's folder gained the list once
    if (!listSettled) fuzz::Settle(pc.drives[0].hostFolder);
    listSettled = true;

    Reading reading = ListRules(list).Read();
    keysToProbe.clear();
    for (const Entry& entry : reading.entries) keysToProbe.push_back(entry.key);

    // The reader, and the disc's answers for the keys.
    sim::RunResult entries = fuzz::RunProgram(pc, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, ReadEntries);
    });
    fuzz::Check(entries.notes.size() >= keysToProbe.size(), "the keys were probed");
    size_t match = reading.entries.size();
    for (size_t i = 0; i < keysToProbe.size() && match == reading.entries.size(); ++i)
        if (entries.notes[i] == "present") match = i;
    std::vector<std::string> handedOn(entries.notes.begin() + static_cast<long>(keysToProbe.size()),
                                      entries.notes.end());
    bool ended = !handedOn.empty() && handedOn.back().rfind("end ", 0) == 0;
    if (ended) handedOn.pop_back();
    std::vector<std::string> expected{"0"};
    for (const Entry& entry : reading.entries)
        expected.insert(expected.end(), {entry.key, entry.name, entry.cdName, std::to_string(entry.lineAfter)});
    fuzz::Check(handedOn == expected, "the reader handed on other entries than the list holds");
    if (reading.refused) {
        fuzz::Check(!ended && entries.exitCode == rt::ExitListFault, "the reader took a faulty list");
        const std::string shown = ShownListError(Rows(entries));
        fuzz::Check(shown == ErrorRows(reading),
                    "the reader reported \"" + shown + "\" for \"" + ErrorRows(reading) + "\"");
    } else {
        fuzz::Check(ended && entries.exitCode == rt::ExitDone, "the reader refused a valid list");
        fuzz::Check(entries.notes.back() == "end " + std::to_string(reading.line),
                    "the reader ended at " + entries.notes.back() + " of " + std::to_string(reading.line) + " lines");
    }

    // The run itself.
    sim::RunResult run = fuzz::RunProgram(pc, TorviProgram);
    std::stringstream after;
    after << std::ifstream(listFile, std::ios::binary).rdbuf();
    fuzz::Check(after.str() == list, "the list file changed");
    fuzz::Check(run.target.has_value(), "no target read");
    std::vector<const sim::LogEntry*> writes = BlockWrites(run);
    const std::vector<std::string> rows = Rows(run);
    const std::string shown = ShownListError(rows);
    if (match == reading.entries.size() && reading.refused) {
        fuzz::Check(run.exitCode == rt::ExitListFault,
                    "a faulty list ended with exit code " + std::to_string(run.exitCode));
        fuzz::Check(shown == ErrorRows(reading),
                    "the run reported \"" + shown + "\" for \"" + ErrorRows(reading) + "\"");
        fuzz::Check(*run.target == StartTarget, "a refused list set the target " + *run.target);
        fuzz::Check(writes.empty(), "a refused list wrote into the redirector's block");
        return 0;
    }
    std::string target = match < reading.entries.size() ? Dir + reading.entries[match].name + ".NCD"
                         : ownTree                      ? "E:\\TREEINFO.NCD"
                                                        : "C:\\TREEINFO.CD!";
    fuzz::Check(run.exitCode == rt::ExitDone, "the run ended with exit code " + std::to_string(run.exitCode));
    fuzz::Check(shown.empty(), "the run reported a list error: " + shown);
    fuzz::Check(*run.target == target, "the run set the target " + *run.target + " instead of " + target);
    // The line that says which CD was set, where a name of printable
    // characters fits one row.
    std::string setLine = "Unbekannte CD-ROM eingestellt.";
    if (match < reading.entries.size())
        setLine = "CD-ROM \"" + reading.entries[match].cdName + "\" eingestellt.";
    else if (ownTree)
        setLine = "CD-ROM mit TREEINFO.NCD eingestellt.";
    bool printable = setLine.size() <= 80;
    for (char c : setLine) printable = printable && static_cast<uint8_t>(c) >= 0x20;
    fuzz::Check(!printable || Shows(rows, setLine), "the run did not show " + setLine);
    // The target and its zero byte, each byte once, in order, with
    // interrupts disabled.
    std::string bytes = target + '\0';
    fuzz::Check(writes.size() == bytes.size(), "the run wrote " + std::to_string(writes.size()) +
                                                   " bytes into the block for " + std::to_string(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        fuzz::Check(
            writes[i]->in.bx == redirector::TargetOffset + i && writes[i]->in.ax == static_cast<uint8_t>(bytes[i]),
            "a write into the block other than the target's: " + writes[i]->detail);
        fuzz::Check(!writes[i]->interruptsEnabled, "the block was written with interrupts enabled");
    }
    return 0;
}
