// The host executables' options: one table that the parser looks each
// option up in and that --help prints.
#include "host/machine_options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "harness/key_names.h"
#include "host/option_values.h"
#include "redirector/control_block.h"
#include "sim/keyboard_bios.h"
#include "sim/machine.h"
#include "sim/video_adapter.h"

namespace host {

// The machine being described while the options are read: the scenario
// and what later options still change (the CD drive that the drive
// options set up, the redirector, the extension), settled at the end.
struct Parsing {
    Parsed parsed;
    sim::Scenario& scenario = parsed.scenario;
    std::string option, value;  // the option being applied, for its messages
    char velmarDrive = 0;
    std::string velmarTarget;
    bool velmarTargetGiven = false;
    bool cdromExtension = true;
    sim::CdromExtensionSetup extension;
    std::optional<std::pair<uint16_t, uint16_t>> cdromDrives;
    // The drive options set up the CD drive of the last --cd before them;
    // those before the first --cd (key 0) go to the first.
    std::string cdLetters;  // of the --cd drives, in order
    char cdLetter = 0;
    std::map<char, sim::CdDriveSetup> cdSetups;
    std::string tail;
    std::vector<std::pair<char, uint32_t>> diskFree;

    sim::CdDriveSetup& Cd() { return cdSetups[cdLetter]; }
    bool Refuse(const std::string& why) {
        parsed.error = why;
        return false;
    }
    // "--mode takes ..., not VALUE".
    bool Takes(const std::string& what) { return Refuse(option + " takes " + what + ", not " + value); }
    bool Cp437(const std::string& text, std::string& cp437) { return Cp437Text(text, cp437, option, parsed.error); }
    bool Tick(uint32_t& tick) { return NumberSpec(value, tick) || Takes("a tick"); }
    // One of two words: true for the first.
    bool Either(const char* yes, const char* no, bool& first) {
        first = value == yes;
        return first || value == no || Takes(std::string(yes) + " or " + no);
    }
    bool Drive(bool cdrom);
    bool Clocks(uint32_t& field) {
        uint32_t clocks = 0;
        if (!NumberSpec(value, clocks)) return Takes("a number of timer clocks");
        field = clocks;
        return true;
    }
    // An event at a tick that acts on the CD drive being set up (0: the first).
    bool DriveEvent(const char* what, void (*act)(sim::CdDrive&)) {
        uint32_t tick = 0;
        if (!Tick(tick)) return false;
        scenario.events.push_back(
            sim::Event::AtTick(tick, what, [letter = cdLetter, act](sim::Machine& m) { act(m.CdromDrive(letter)); }));
        return true;
    }
    bool Finish();
};

namespace {

constexpr size_t MaxTailLength = 126;

using P = Parsing;
using V = const std::string&;

const MachineOption Options[] = {
    {"--disk", "X=DIR", "drive X: is a hard disk backed by the folder DIR",
     [](P& p, V) { return p.Drive(false); }, "the drives and the machine:"},
    {"--disk-free", "X=BYTES",
     "drive X: has BYTES free: its files may grow by no more (a write\n"
     "beyond writes what fits, as DOS does on a full disk)",
     [](P& p, V v) {
         uint32_t bytes = 0;
         if (v.size() < 3 || v[1] != '=' || !std::isalpha(static_cast<unsigned char>(v[0])) ||
             !NumberSpec(v.substr(2), bytes))
             return p.Takes("X=BYTES");
         p.diskFree.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(v[0]))), bytes);
         return true;
     }},
    {"--cd", "X=DIR",
     "drive X: is a CD-ROM drive with the disc DIR (read-only); X= without\n"
     "a disc. Repeat --cd for more drives, their letters following one\n"
     "another (E, F, ...)",
     [](P& p, V) { return p.Drive(true); }},
    {"--set", "NAME=VALUE", "an environment entry, in the order given (repeatable)",
     [](P& p, V v) {
         std::string entry;
         if (!p.Cp437(v, entry)) return false;
         p.scenario.environment.push_back(entry);
         return true;
     }},
    {"--velmar", "X", "the resident redirector is loaded and watches drive X:",
     [](P& p, V v) {
         if (v.size() != 1 || !std::isalpha(static_cast<unsigned char>(v[0]))) return p.Takes("a drive letter");
         p.velmarDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
         return true;
     }},
    {"--velmar-target", "T", "its target at start (default X:\\TREEINFO.NCD)",
     [](P& p, V v) {
         if (!p.Cp437(v, p.velmarTarget)) return false;
         if (p.velmarTarget.size() > redirector::TargetCapacity)
             return p.Refuse("--velmar-target takes at most " + std::to_string(redirector::TargetCapacity) +
                             " characters, the size of the redirector's field, not " +
                             std::to_string(p.velmarTarget.size()));
         p.velmarTargetGiven = true;
         return true;
     }},
    {"--no-cdrom-extension", "", "no CD-ROM extension is loaded",
     [](P& p, V) {
         p.cdromExtension = false;
         return true;
     }},
    {"--cdrom-version", "V",
     "the extension's version, M.NN (default 2.23), or none for one that\n"
     "does not know the version function",
     [](P& p, V v) { return VersionSpec(v, p.extension.version) || p.Takes("M.NN (for instance 2.10) or none"); }},
    {"--cdrom-drives", "N,FIRST",
     "the extension reports N drive letters from FIRST on (a letter or\n"
     "a number, 0 = A:); default the --cd drives, else none",
     [](P& p, V v) {
         uint16_t count = 0, first = 0;
         if (!DrivesSpec(v, count, first)) return p.Takes("N,FIRST (for instance 1,E or 26,0)");
         p.cdromDrives = std::make_pair(count, first);
         return true;
     }},
    {"--memory-top", "SEG",
     "conventional memory ends at segment SEG (hex; default A000,\n"
     "the program's prefix lies at 1000)",
     [](P& p, V v) {
         char* end = nullptr;
         unsigned long segment = std::strtoul(v.c_str(), &end, 16);
         if (v.empty() || *end != '\0' || segment < 0x1010 || segment > 0xA000)
             return p.Takes("a hexadecimal segment from 1010 to A000");
         p.scenario.memoryTop = static_cast<uint16_t>(segment);
         return true;
     }},

    {"--door", "open|closed", "the CD drive's door at the start (default closed)",
     [](P& p, V) { return p.Either("open", "closed", p.Cd().doorOpen); },
     "the CD drive: these set up the drive of the last --cd before them;\n"
     "those before any --cd the first one"},
    {"--disc", "yes|no",
     "a disc in the CD drive at the start (default: yes with --cd X=DIR,\n"
     "no with --cd X=); a disc DIR that is out can go in later",
     [](P& p, V) {
         bool present = false;
         if (!p.Either("yes", "no", present)) return false;
         p.Cd().discPresent = present;
         return true;
     }},
    {"--ready-at", "TICK", "the drive answers not ready until tick TICK (spinning up)",
     [](P& p, V) { return p.Tick(p.Cd().readyAtTick); }},
    {"--media-change", "", "the drive reports a media change until it is reset",
     [](P& p, V) {
         p.Cd().mediaChanged = true;
         return true;
     }},
    {"--insert-disc-at", "TICK", "the disc goes in at tick TICK",
     [](P& p, V) { return p.DriveEvent("disc inserted", [](sim::CdDrive& d) { d.SetDiscPresent(true); }); }},
    {"--remove-disc-at", "TICK", "the disc is taken out at tick TICK",
     [](P& p, V) { return p.DriveEvent("disc taken out", [](sim::CdDrive& d) { d.RemoveDisc(); }); }},
    {"--door-opens-after", "N",
     "an eject request opens the door once N device status requests\n"
     "found it closed; never: the door never opens",
     [](P& p, V v) {
         uint32_t polls = 0;
         if (v == "never") {
             p.Cd().eject = {};
         } else if (NumberSpec(v, polls)) {
             p.Cd().doorOpensAfterPolls = polls;
         } else {
             return p.Takes("a number of polls or never");
         }
         return true;
     }},
    {"--tray", "motor|manual", "a close request pulls the tray in (motor, default) or does nothing",
     [](P& p, V) {
         bool motor = false;
         if (!p.Either("motor", "manual", motor)) return false;
         p.Cd().closeTray = motor ? sim::CdEffect{false, std::nullopt} : sim::CdEffect{};
         return true;
     }},
    {"--close-door-at", "TICK", "the user closes the door by hand at tick TICK",
     [](P& p, V) { return p.DriveEvent("door closed by hand", [](sim::CdDrive& d) { d.SetDoorOpen(false); }); }},
    {"--answers", "KIND=LIST",
     "the drive's next answers to requests of KIND (status, info, eject,\n"
     "reset, close), in order, the last one staying: ok (its own\n"
     "answer), an error code (2, 12, 15, ...), a status word wXXXX (hex)\n"
     "or refused",
     [](P& p, V v) {
         sim::CdRequest kind{};
         std::vector<sim::CdAnswer> answers;
         if (!AnswersSpec(v, kind, answers))
             return p.Takes("KIND=A,B,... (status, info, eject, reset or close; ok, a code, wXXXX or refused)");
         p.Cd().answers[kind] = answers;
         return true;
     }},

    {"--volume", "ID[,DATE]",
     "the disc's volume: the identifier ID (at most 32 characters) and\n"
     "its creation time DATE, YYYYMMDDhhmmsscc (default all zeros), in\n"
     "the primary volume descriptor that the extension's absolute read\n"
     "finds in sector 16; none (default): the disc has no descriptor",
     [](P& p, V v) {
         if (v == "none") {
             p.Cd().volume.reset();
             return true;
         }
         sim::CdVolume volume;
         size_t comma = v.rfind(',');
         if (!p.Cp437(v.substr(0, comma), volume.identifier)) return false;
         if (comma != std::string::npos) volume.created = v.substr(comma + 1);
         bool digits = volume.created.size() == 16 &&
                       std::all_of(volume.created.begin(), volume.created.end(), [](char c) { return std::isdigit(c); });
         if (volume.identifier.size() > 32 || !digits)
             return p.Takes("an identifier of at most 32 characters and a time YYYYMMDDhhmmsscc, or none");
         p.Cd().volume = volume;
         return true;
     }},

    {"--keys", "TEXT",
     "keys typed ahead, in order: characters, and {Enter}, {Esc},\n"
     "{F1}, {Up}, {Ctrl-Break}, {Alt-224}, {1C0D}, ... (every name:\n"
     "docs/host-executables.md)",
     [](P& p, V v) {
         std::string why;
         std::optional<std::vector<sim::Keystroke>> keys = harness::KeysFromText(v, &why);
         if (!keys) return p.Refuse("--keys: " + why);
         p.scenario.keyboard.keys.insert(p.scenario.keyboard.keys.end(), keys->begin(), keys->end());
         return true;
     },
     "the user:"},
    {"--keys-at", "TICK:KEYS", "keys typed once the run has lasted TICK ticks",
     [](P& p, V v) {
         std::string when, why;
         std::vector<sim::Keystroke> keys;
         uint32_t tick = 0;
         if (!WhenAndKeys(v, false, when, keys, why) || !NumberSpec(when, tick))
             return p.Refuse("--keys-at: " + (why.empty() ? "takes TICK:KEYS, not " + v : why));
         p.scenario.events.push_back(sim::Event::AtTick(tick, "keys " + v.substr(when.size() + 1), keys));
         return true;
     }},
    {"--keys-on", "TEXT:KEYS",
     "keys typed when TEXT first shows on the screen (split at the last\n"
     "colon; a colon among the keys is {273A})",
     [](P& p, V v) {
         std::string when, why, text;
         std::vector<sim::Keystroke> keys;
         if (!WhenAndKeys(v, true, when, keys, why))
             return p.Refuse("--keys-on: " + (why.empty() ? "takes TEXT:KEYS, not " + v : why));
         if (!p.Cp437(when, text)) return false;
         p.scenario.events.push_back(sim::Event::OnText(text, "keys " + v.substr(when.size() + 1), keys));
         return true;
     }},
    {"--break-at", "TICK", "Ctrl-Break pressed at tick TICK of the run",
     [](P& p, V) {
         uint32_t tick = 0;
         if (!p.Tick(tick)) return false;
         p.scenario.events.push_back(sim::Event::BreakAt(tick));
         return true;
     }},
    {"--break-on", "TEXT", "Ctrl-Break pressed when TEXT first shows on the screen",
     [](P& p, V v) {
         std::string text;
         if (!p.Cp437(v, text)) return false;
         p.scenario.events.push_back(sim::Event::BreakOn(text));
         return true;
     }},

    {"--start-ticks", "T",
     "the BIOS tick count at the start: a number, or a time of day\n"
     "HH:MM:SS (default 0, midnight)",
     [](P& p, V v) {
         return StartTicksSpec(v, p.scenario.clock.startTicks) || p.Takes("a tick count below 1573040 or HH:MM:SS");
     },
     "the clock, in timer clocks (65536 a tick):"},
    {"--clock-per-interrupt", "N", "the clocks that pass per software interrupt (default 4096)",
     [](P& p, V) { return p.Clocks(p.scenario.clock.perInterrupt); }},
    {"--clock-per-poll", "N", "per poll of the clock or keyboard (default 1024)",
     [](P& p, V) { return p.Clocks(p.scenario.clock.perPoll); }},
    {"--clock-per-port", "N", "per port access (default 16)",
     [](P& p, V) { return p.Clocks(p.scenario.clock.perPortAccess); }},

    {"--adapter", "A", "the video adapter: mda, cga, ega or vga (default vga)",
     [](P& p, V v) {
         std::optional<sim::Adapter> adapter = sim::AdapterNamed(v);
         if (!adapter) return p.Takes("mda, cga, ega or vga");
         p.scenario.video.adapter = *adapter;
         return true;
     },
     "the screen:"},
    {"--mode", "N", "the video mode at the start (default 7 on an MDA, else 3)",
     [](P& p, V v) {
         char* end = nullptr;
         unsigned long mode = std::strtoul(v.c_str(), &end, 0);
         if (v.empty() || *end != '\0' || mode > 0x7F) return p.Takes("a video mode number from 0 to 127");
         p.scenario.video.mode = static_cast<uint8_t>(mode);
         return true;
     }},
    {"--rows", "R", "25, or 43 (EGA) or 50 (VGA) with the 8x8 font loaded",
     [](P& p, V v) {
         if (v != "25" && v != "43" && v != "50") return p.Takes("25, 43 or 50");
         p.scenario.video.rows = static_cast<uint8_t>(std::stoi(v));
         return true;
     }},
    {"--screen", "attributes", "show the attribute of each cell (hex) below the screen text",
     [](P& p, V) { return p.Either("attributes", "text", p.parsed.showAttributes); }},
    {"--screen-dump", "FILE",
     "also write the final screen to FILE: 4000 bytes of character and\n"
     "attribute pairs, then the cursor's column and row",
     [](P& p, V v) {
         p.parsed.screenDump = v;
         return true;
     }},

    {"--com", "FILE",
     "run the real program FILE (the DOS build's .COM) under an emulated\n"
     "CPU instead of the module code built into this executable",
     [](P& p, V v) {
         p.parsed.comFile = v;
         return true;
     },
     "the program:"},
    {"--help", "", "print this text and end (also -h)",
     [](P& p, V) {
         p.parsed.helpAsked = true;
         return true;
     }},
    {"--", "WORDS...",
     "the command tail: the words joined by blanks, behind one blank\n"
     "(at most 126 characters, as DOS passes it)",
     [](P& p, V v) {
         p.tail = v;
         return true;
     }},
};

const MachineOption* Find(const std::string& name) {
    const std::string& wanted = name == "-h" ? std::string("--help") : name;  // the short form that tools know
    for (const MachineOption& option : Options)
        if (wanted == option.name) return &option;
    return nullptr;
}

}  // namespace

std::span<const MachineOption> MachineOptions() { return Options; }

std::string UsageLine(const char* name) {
    return std::string("usage: ") + name + " [machine options] [-- command tail]\n";
}

std::string MachineOptionsHelp() {
    // Name and value in a column of 24, the help beside it; a longer name
    // puts its help on the lines below.
    constexpr size_t Column = 24;
    std::string help;
    for (const MachineOption& option : Options) {
        if (option.heading != nullptr) help += std::string(option.heading) + "\n";
        std::string left = std::string("  ") + option.name + (*option.syntax != '\0' ? " " : "") + option.syntax;
        if (left.size() < Column) {
            left.resize(Column, ' ');
        } else {
            help += left + "\n";
            left = std::string(Column, ' ');
        }
        for (const char* line = option.help; *line != '\0';) {
            const char* end = std::strchr(line, '\n');
            size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
            help += left + std::string(line, length) + "\n";
            left = std::string(Column, ' ');
            line += length + (end != nullptr ? 1 : 0);
        }
    }
    return help +
           "exit status: the program's exit code (docs/exit-codes.md); 64 a command line\n"
           "refused, 66 a file or folder that cannot be used, 70 a run that the simulated PC\n"
           "stopped (ten minutes of simulated time without an end, among others), 74 a screen\n"
           "that could not be written\n";
}

bool Parsing::Drive(bool cdrom) {
    sim::Drive drive;
    drive.cdrom = cdrom;
    if (!DriveSpec(value, drive, !cdrom)) return Takes("X=DIR");
    for (const sim::Drive& other : scenario.drives)
        if (other.letter == drive.letter) return Refuse("drive " + std::string(1, drive.letter) + ": is given twice");
    if (std::string why; !drive.hostFolder.empty() && !IsFolder(drive.hostFolder, why)) {
        parsed.inputMissing = true;
        return Refuse(option + " " + value + ": " + why);
    }
    if (cdrom) {
        // Options before the first --cd go to it.
        if (cdLetters.empty() && cdSetups.count(0) != 0) {
            cdSetups[drive.letter] = cdSetups[0];
            cdSetups.erase(0);
        }
        cdLetters.push_back(drive.letter);
        cdLetter = drive.letter;
    }
    scenario.drives.push_back(drive);
    return true;
}

// What the options settle only together, once all are read.
bool Parsing::Finish() {
    for (const auto& [letter, bytes] : diskFree) {
        auto disk = std::find_if(scenario.drives.begin(), scenario.drives.end(),
                                 [&](const sim::Drive& d) { return d.letter == letter && !d.cdrom; });
        if (disk == scenario.drives.end())
            return Refuse("--disk-free " + std::string(1, letter) + "=...: no --disk " + letter + "= given");
        scenario.freeBytes[letter] = bytes;
    }
    // Drive options before the first --cd went to it; with no --cd, to the
    // drive behind the extension that DOS does not know (letter 0).
    for (const auto& [letter, setup] : cdSetups) scenario.cdDrives[letter] = setup;
    // The extension numbers its drives from the first on, as DOSBox's
    // does, which refuses a mount that leaves a gap.
    std::string sorted = cdLetters;
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 1; k < sorted.size(); ++k)
        if (sorted[k] != sorted[k - 1] + 1)
            return Refuse("the --cd drives need letters that follow one another (E, F, G, ...), not " + sorted);
    // Like DOSBox's extension: always there, with the --cd drives from the
    // lowest letter on, or none.
    if (cdromExtension) {
        extension.driveCount = static_cast<uint16_t>(sorted.size());
        extension.firstDrive = sorted.empty() ? 0 : static_cast<uint16_t>(sorted[0] - 'A');
        if (cdromDrives) std::tie(extension.driveCount, extension.firstDrive) = *cdromDrives;
        scenario.cdromExtension = extension;
    }
    if (velmarTargetGiven && velmarDrive == 0) return Refuse("--velmar-target needs --velmar X, the redirector it sets");
    if (velmarDrive != 0) scenario.redirector = sim::RedirectorSetup::Watching(velmarDrive, velmarTarget);
    // DOS passes the tail in the prefix's 127 bytes: its characters and a CR.
    if (!Cp437Text(tail, scenario.commandTail, "the command tail", parsed.error)) return false;
    if (scenario.commandTail.size() > MaxTailLength)
        return Refuse("the command tail (a blank and the words after --) is " +
                      std::to_string(scenario.commandTail.size()) + " characters long; DOS passes at most " +
                      std::to_string(MaxTailLength));
    return true;
}

Parsed ParseMachineOptions(const std::vector<std::string>& arguments) {
    Parsing parsing;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name.size() < 2 || name[0] != '-') {
            parsing.Refuse(name + " is not an option: the program's command tail follows --, as in -- " + name);
            return parsing.parsed;
        }
        const MachineOption* option = Find(name);
        if (option == nullptr) {
            parsing.Refuse("unknown option " + name);
            return parsing.parsed;
        }
        parsing.option = option->name;
        parsing.value.clear();
        if (parsing.option == "--") {
            // Every word after it is the program's, options too.
            for (size_t k = i + 1; k < arguments.size(); ++k) parsing.value += " " + arguments[k];
            i = arguments.size();
        } else if (*option->syntax != '\0') {
            if (i + 1 >= arguments.size()) {
                parsing.Refuse("option " + name + " needs a value");
                return parsing.parsed;
            }
            parsing.value = arguments[++i];
        }
        if (!option->apply(parsing, parsing.value) || parsing.parsed.helpAsked) return parsing.parsed;
    }
    parsing.Finish();
    return parsing.parsed;
}

}  // namespace host
