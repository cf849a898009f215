// The CD list, any bytes up to 64 KiB (past the 63000 bytes of the list's
// buffer), through Torvi's run and through the list reader entry by entry.
// The target reads the list by the list's rules on its own and works out
// what the run must do: the first entry whose key file the disc has sets
// its replacement file; a list error in front of it ends the run with
// that error and its line, and nothing is written into the redirector's
// block; a list without a match sets the disc's own tree file when the
// disc carries one, else C:\TREEINFO.CD!. The reader must hand on exactly
// the entries of that reading and end, or fail, where it does. The list
// file is never changed. A key may name the disc's volume instead of a key
// file (in quotes, with or without the creation time); the first disc has
// a volume, the second none.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_run.h"
#include "fuzz/rules.h"
#include "harness/result.h"
#include "pc/machine.h"
#include "redirector/control_block.h"
#include "rt/cp437.h"
#include "rt/exit_code.h"
#include "rt/program.h"
#include "sim/machine.h"
#include "tools/tools.h"
#include "torvi/cd_list.h"
#include "torvi/torvi.h"

namespace {

using rt::operator""_cp437;

constexpr size_t MostListBytes = 65536;
const char* const StartTarget = "C:\\NCD\\ALT.NCD";
const char* const Dir = "C:\\NCD\\";  // NCD's value as ReplacementDir holds it

// ---- The list as its rules read it.

// An entry's values are views into the list, which outlives the reading.
struct Entry {
    std::string_view key, name, cdName;
    int32_t lineAfter;  // the number of the entry's last line
    // A volume key as the reader hands it on: the identifier trimmed and in
    // upper case between its quotes, a blank and the time behind when
    // given; "" for a key file.
    std::string volume;
};

// The first disc's volume, as its descriptor holds it and as a key names it.
constexpr std::string_view DiscIdentifier = "Disc_One";
constexpr std::string_view DiscCreated = "1995101214300000";
constexpr std::string_view DiscTime = "1995-10-12-14-30-00-00";

struct Reading {
    std::vector<Entry> entries;  // the entries in front of the error (all of them when none)
    bool refused = false;
    std::string message;  // the error, when refused
    int32_t line = 0;     // the line of the error, or the lines read to the end
};

// The physical lines: the text ends at the first Ctrl-Z, a line at CR or a
// lone LF (an LF right behind a CR belongs to the line end), and only its
// first 255 characters count. The lines are views into `bytes`.
void Lines(std::string_view bytes, std::vector<std::string_view>& lines) {
    std::string_view text = bytes.substr(0, bytes.find('\x1A'));
    lines.clear();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        size_t length = (end == std::string_view::npos ? text.size() : end) - at;
        lines.push_back(text.substr(at, std::min<size_t>(length, 255)));
        if (end == std::string_view::npos) break;
        at = end + 1;
        if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    }
}

// `text` starts with `key` ("KEY="), in any case.
bool StartsWithKey(std::string_view text, std::string_view key) {
    if (text.size() < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (fuzz::Upper(text[i]) != key[i]) return false;
    return true;
}

// The key names the root: every part between separators empty, "." or "..".
bool NamesRoot(std::string_view key) {
    size_t part = 0;
    for (size_t i = 0; i <= key.size(); ++i) {
        char c = i < key.size() ? key[i] : '\\';
        if (c == '\\' || c == '/') {
            std::string_view piece = key.substr(part, i - part);
            if (piece != "" && piece != "." && piece != "..") return false;
            part = i + 1;
        }
    }
    return true;
}

// The name is one of DOS's own devices, in any case.
bool IsDevice(std::string_view name) {
    std::string upper;
    for (char c : name) upper += fuzz::Upper(c);
    for (const char* device :
         {"CON", "AUX", "PRN", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"})
        if (upper == device) return true;
    return false;
}

class ListRules {
public:
    // The reading goes into `reading`, whose room is kept from input to
    // input.
    ListRules(std::string_view bytes, Reading& reading) : reading_(reading) {
        static std::vector<std::string_view> lines;
        Lines(bytes, lines);
        lines_ = &lines;
        reading_.entries.clear();
        reading_.refused = false;
        reading_.message.clear();
        reading_.line = 0;
    }

    void Read() {
        Entry entry{};
        while (Keyed("KEY=", entry.key)) {
            entry.volume.clear();
            if (!entry.key.empty() && entry.key[0] == '"') {
                if (!VolumeKey(entry)) return;
            } else {
                if (entry.key.size() < 2) return Refuse("Eindeutiger Dateiname erwartet");
                if (entry.key[1] == ':') return Refuse("Laufwerkbezeichner ist hier nicht erlaubt");
                if (entry.key[0] != '\\') return Refuse("Absoluter Dateiname erwartet");
                if (entry.key.find('\0') != std::string_view::npos || NamesRoot(entry.key))
                    return Refuse("Eindeutiger Dateiname erwartet");
            }
            if (!Keyed("NCD=", entry.name)) return;
            if (entry.name.empty()) return Refuse("Dateiname erwartet");
            if (entry.name.size() > 8) return Refuse("Dateiname ist zu lang");
            if (entry.name.find_first_of(std::string_view(".\\/:\0", 5)) != std::string_view::npos)
                return Refuse("Laufwerk, Pfad und Extension sind hier nicht erlaubt");
            for (char c : entry.name)
                if (static_cast<unsigned char>(c) < ' ' ||
                    std::string_view(" *?|<>+=;,\"[]").find(c) != std::string_view::npos)
                    return Refuse("Leer- und Sonderzeichen sind hier nicht erlaubt");
            if (IsDevice(entry.name)) return Refuse("Gerätename ist hier nicht erlaubt"_cp437);
            if (!Keyed("NAM=", entry.cdName)) return;
            if (entry.cdName.empty()) return Refuse("CD-Bezeichnung erwartet");
            if (entry.cdName.size() > 70) return Refuse("CD-Bezeichnung zu lang");
            entry.lineAfter = line_;
            reading_.entries.push_back(entry);
        }
        if (!reading_.refused) reading_.line = line_;
    }

private:
    // The identifier between the first and the last quote, at most 32
    // characters once trimmed; behind it nothing or the time in the form
    // 1995-10-12-14-30-00-00.
    bool VolumeKey(Entry& entry) {
        size_t quote = entry.key.rfind('"');
        if (quote == 0) {
            Refuse("Datenträgerbezeichnung in Anführungszeichen erwartet"_cp437);
            return false;
        }
        std::string_view identifier = fuzz::Trim(entry.key.substr(1, quote - 1));
        std::string_view time = fuzz::Trim(entry.key.substr(quote + 1));
        if (identifier.size() > 32) {
            Refuse("Datenträgerbezeichnung ist zu lang"_cp437);
            return false;
        }
        bool timeSound = time.empty() || time.size() == DiscTime.size();
        for (size_t i = 0; timeSound && i < time.size(); ++i)
            timeSound = DiscTime[i] == '-' ? time[i] == '-' : time[i] >= '0' && time[i] <= '9';
        if (!timeSound) {
            Refuse("Zeit in der Form 1995-10-12-14-30-00-00 erwartet");
            return false;
        }
        entry.volume = "\"" + fuzz::Upper(std::string(identifier)) + "\"";
        if (!time.empty()) entry.volume += " " + std::string(time);
        return true;
    }

    void Refuse(const std::string& message) {
        reading_.refused = true;
        reading_.message = message;
        reading_.line = line_;
    }

    // The next line that is neither empty nor a comment, its key `key` in
    // any case; false at the end of the list or on an error.
    bool Keyed(const char* key, std::string_view& value) {
        for (;;) {
            if (line_ == static_cast<int32_t>(lines_->size())) {
                if (std::string_view(key) != "KEY=") Refuse("Unerwartetes Dateiende");
                return false;
            }
            value = fuzz::Trim((*lines_)[line_++]);
            if (!value.empty() && value[0] != ';') break;
        }
        if (!StartsWithKey(value, key)) {
            Refuse("\"" + std::string(key) + " ...\" erwartet");
            return false;
        }
        value = fuzz::Trim(value.substr(std::string_view(key).size()));
        return true;
    }

    const std::vector<std::string_view>* lines_;
    int32_t line_ = 0;
    Reading& reading_;
};

// ---- The runs.

// What the list reader's run compares with, and what it found.
const Reading* expected = nullptr;
std::vector<bool> keyPresent;  // for each entry of the reading: the disc has its key
bool keysProbed = false;
size_t handedOn = 0;           // the entries that the reader handed on
std::string readerDifference;  // the first difference from the reading, "" for none
bool readerEnded = false;
int32_t readerEndLine = 0;
char probeName[256];

bool DiscHas(std::string_view key) {
    probeName[0] = 'E';
    probeName[1] = ':';
    std::memcpy(probeName + 2, key.data(), key.size());
    probeName[key.size() + 2] = '\0';
    pc::Registers regs{};
    regs.ax = 0x4300;
    regs.SetDsDx(pc::AddressOf(probeName));
    pc::Interrupt(0x21, regs);
    return (regs.flags & 1) == 0;
}

std::string Text(const rt::ShortString& text) { return std::string(text.Data(), text.Length()); }

bool Same(const rt::ShortString& text, std::string_view value) {
    return std::string_view(text.Data(), text.Length()) == value;
}

// The list reader on its own, after the probes: each entry it hands on and
// the line number after it (0 right after the list was opened) compared
// with the reading. Each key is asked once (a long list repeats its keys):
// the disc does not change during the run.
bool firstDisc = false;  // the run's disc is the one with a volume

// The volume key `volume` names the run's disc.
bool DiscIs(const std::string& volume) {
    const std::string named = "\"" + fuzz::Upper(std::string(DiscIdentifier)) + "\"";
    return firstDisc && (volume == named || volume == named + " " + std::string(DiscTime));
}

void ReadEntries() {
    std::map<std::string_view, bool> answers;
    for (size_t i = 0; i < expected->entries.size(); ++i) {
        if (!expected->entries[i].volume.empty()) {
            keyPresent[i] = DiscIs(expected->entries[i].volume);
            continue;
        }
        std::string_view key = expected->entries[i].key;
        auto known = answers.find(key);
        keyPresent[i] = known != answers.end() ? known->second : (answers[key] = DiscHas(key));
    }
    keysProbed = true;
    torvi::ReadReplacementDir();
    torvi::OpenCdList();
    if (torvi::LineNumber != 0) readerDifference = "the open list stood at line " + std::to_string(torvi::LineNumber);
    torvi::CdListEntry entry;
    while (torvi::ReadListEntry(entry)) {
        size_t at = handedOn++;
        if (!readerDifference.empty()) continue;
        if (at >= expected->entries.size()) {
            readerDifference = "an entry more than the list holds, key " + Text(entry.KeyFile);
            continue;
        }
        const Entry& wanted = expected->entries[at];
        std::string_view wantedKey = wanted.volume.empty() ? wanted.key : std::string_view(wanted.volume);
        if (!Same(entry.KeyFile, wantedKey) || !Same(entry.ReplacementName, wanted.name) ||
            !Same(entry.CdName, wanted.cdName) || torvi::LineNumber != wanted.lineAfter)
            readerDifference = "entry " + std::to_string(at + 1) + ": " + Text(entry.KeyFile) + ", " +
                               Text(entry.ReplacementName) + ", " + Text(entry.CdName) + " up to line " +
                               std::to_string(torvi::LineNumber) + " for " + std::string(wantedKey) + ", " +
                               std::string(wanted.name) + ", " + std::string(wanted.cdName) + " up to line " +
                               std::to_string(wanted.lineAfter);
    }
    readerEnded = true;
    readerEndLine = torvi::LineNumber;
}

// The rows of the screen at the end of a run, read into strings whose room
// is kept from input to input.
const std::vector<std::string>& Rows(const sim::RunResult& result) {
    static std::vector<std::string> rows(25);
    for (int row = 0; row < 25; ++row) harness::ScreenRow(result, row, rows[static_cast<size_t>(row)]);
    return rows;
}

constexpr std::string_view ErrorPlace = "        (C:\\NCD\\TORVI.INI, Zeile ";

// The list error on the screen: its message and its line, or "" for none.
std::string ShownListError(const std::vector<std::string>& rows) {
    for (size_t row = 0; row + 1 < rows.size(); ++row)
        if (rows[row + 1].compare(0, ErrorPlace.size(), ErrorPlace) == 0) return rows[row] + "\n" + rows[row + 1];
    return "";
}

std::string ErrorRows(const Reading& reading) {
    return "Fehler: " + reading.message + " !\n" + std::string(ErrorPlace) + std::to_string(reading.line) + ")";
}

bool Shows(const std::vector<std::string>& rows, const std::string& line) {
    for (const std::string& row : rows)
        if (row == line) return true;
    return false;
}

std::vector<const sim::LogEntry*>& BlockWrites(const sim::RunResult& result) {
    static std::vector<const sim::LogEntry*> writes;
    writes.clear();
    for (const sim::LogEntry& entry : result.log)
        if (entry.kind == sim::LogEntry::Kind::BlockWrite) writes.push_back(&entry);
    return writes;
}

// Writes `bytes` as the file `path`, replacing it.
void WriteFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    fuzz::Check(fd >= 0, "cannot write the list file");
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        fuzz::Check(n > 0, "cannot write the list file");
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// The file `path` holds exactly `bytes`.
bool FileHolds(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    char piece[4096];
    size_t at = 0;
    bool same = true;
    for (ssize_t n; same && (n = ::read(fd, piece, sizeof piece)) > 0; at += static_cast<size_t>(n))
        same = at + static_cast<size_t>(n) <= bytes.size() &&
               std::memcmp(piece, bytes.data() + at, static_cast<size_t>(n)) == 0;
    ::close(fd);
    return same && at == bytes.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view list(reinterpret_cast<const char*>(data), std::min(size, MostListBytes));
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
    firstDisc = !ownTree;
    if (firstDisc) pc.cdDrives['E'].volume = sim::CdVolume{std::string(DiscIdentifier), std::string(DiscCreated)};
    // The CD-ROM extension and its drive with the disc: the readiness wait
    // lets the run go on to the list at once.
    pc.cdromExtension = sim::CdromExtensionSetup{};
    const std::string listFile = pc.drives[0].hostFolder + "/NCD/TORVI.INI";
    WriteFile(listFile, list);
    static bool listSettled = false;  // the list's folder gained the list once
    if (!listSettled) fuzz::Settle(pc.drives[0].hostFolder);
    listSettled = true;

    static Reading reading;
    ListRules(list, reading).Read();

    // The reader, and the disc's answers for the keys.
    expected = &reading;
    keyPresent.assign(reading.entries.size(), false);
    keysProbed = false;
    handedOn = 0;
    readerDifference.clear();
    readerEnded = false;
    sim::RunResult entries = fuzz::RunProgram(pc, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, ReadEntries);
    });
    fuzz::Check(keysProbed, "the reader's run ended before the keys were probed");
    size_t match = reading.entries.size();
    for (size_t i = 0; i < reading.entries.size() && match == reading.entries.size(); ++i)
        if (keyPresent[i]) match = i;
    fuzz::Check(readerDifference.empty(), [&] { return "the reader handed on other entries: " + readerDifference; });
    fuzz::Check(handedOn == reading.entries.size(), [&] {
        return "the reader handed on " + std::to_string(handedOn) + " entries for " +
               std::to_string(reading.entries.size());
    });
    if (reading.refused) {
        fuzz::Check(!readerEnded && entries.exitCode == rt::ExitListFault, "the reader took a faulty list");
        const std::string shown = ShownListError(Rows(entries));
        fuzz::Check(shown == ErrorRows(reading),
                    [&] { return "the reader reported \"" + shown + "\" for \"" + ErrorRows(reading) + "\""; });
    } else {
        fuzz::Check(readerEnded && entries.exitCode == rt::ExitDone, "the reader refused a valid list");
        fuzz::Check(readerEndLine == reading.line, [&] {
            return "the reader ended at " + std::to_string(readerEndLine) + " of " + std::to_string(reading.line) +
                   " lines";
        });
    }

    // The run itself.
    sim::RunResult run = fuzz::RunProgram(pc, TorviProgram);
    fuzz::Check(FileHolds(listFile, list), "the list file changed");
    fuzz::Check(run.target.has_value(), "no target read");
    const std::vector<const sim::LogEntry*>& writes = BlockWrites(run);
    const std::vector<std::string>& rows = Rows(run);
    const std::string shown = ShownListError(rows);
    if (match == reading.entries.size() && reading.refused) {
        fuzz::Check(run.exitCode == rt::ExitListFault,
                    [&] { return "a faulty list ended with exit code " + std::to_string(run.exitCode); });
        fuzz::Check(shown == ErrorRows(reading),
                    [&] { return "the run reported \"" + shown + "\" for \"" + ErrorRows(reading) + "\""; });
        fuzz::Check(*run.target == StartTarget, [&] { return "a refused list set the target " + *run.target; });
        fuzz::Check(writes.empty(), "a refused list wrote into the redirector's block");
        return 0;
    }
    std::string target = match < reading.entries.size() ? Dir + std::string(reading.entries[match].name) + ".NCD"
                         : ownTree                      ? "E:\\TREEINFO.NCD"
                                                        : "C:\\TREEINFO.CD!";
    fuzz::Check(run.exitCode == rt::ExitDone,
                [&] { return "the run ended with exit code " + std::to_string(run.exitCode); });
    fuzz::Check(*run.target == target,
                [&] { return "the run set the target " + *run.target + " instead of " + target; });
    // The line that says which CD was set, where a name of printable
    // characters fits one row. A name with control characters moves the
    // cursor as they do and may draw anything, a list error's look too.
    std::string setLine = "Unbekannte CD-ROM eingestellt.";
    if (match < reading.entries.size())
        setLine = "CD-ROM \"" + std::string(reading.entries[match].cdName) + "\" eingestellt.";
    else if (ownTree)
        setLine = "CD-ROM mit TREEINFO.NCD eingestellt.";
    bool printable = setLine.size() <= 80;
    for (char c : setLine) printable = printable && static_cast<uint8_t>(c) >= 0x20;
    fuzz::Check(!printable || shown.empty(), [&] { return "the run reported a list error: " + shown; });
    fuzz::Check(!printable || Shows(rows, setLine), [&] { return "the run did not show " + setLine; });
    // The target and its zero byte, each byte once, in order, with
    // interrupts disabled.
    const std::string bytes = target + '\0';
    fuzz::Check(writes.size() == bytes.size(), [&] {
        return "the run wrote " + std::to_string(writes.size()) + " bytes into the block for " +
               std::to_string(bytes.size());
    });
    for (size_t i = 0; i < bytes.size(); ++i) {
        fuzz::Check(
            writes[i]->in.bx == redirector::TargetOffset + i && writes[i]->in.ax == static_cast<uint8_t>(bytes[i]),
            [&] { return "a write into the block other than the target's: " + writes[i]->detail; });
        fuzz::Check(!writes[i]->interruptsEnabled, "the block was written with interrupts enabled");
    }
    return 0;
}
