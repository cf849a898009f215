// The host executables' options: one table, put together from the groups
// (machine_parsing.h), that the parser looks each option up in and that
// --help prints; what the options settle only together.
#include "host/machine_options.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <tuple>
#include <vector>

#include "host/machine_parsing.h"
#include "sim/memory_map.h"
#include "sim/video_bios.h"

namespace host {

namespace {

// The blank put before each word counts too: -- AB CD makes a tail of 6 characters.
constexpr size_t MaxTailLength = 126;

const MachineOption* Find(const std::string& name) {
    const std::string& wanted = name == "-h" ? std::string("--help") : name;  // the short form that tools know
    for (const MachineOption& option : MachineOptions())
        if (wanted == option.name) return &option;
    return nullptr;
}

}  // namespace

std::span<const MachineOption> MachineOptions() {
    static const std::vector<MachineOption> all = [] {
        std::vector<MachineOption> options;
        for (std::span<const MachineOption> group :
             {DriveAndMachineOptions(), CdDriveOptions(), UserAndClockOptions(), ScreenAndProgramOptions()})
            options.insert(options.end(), group.begin(), group.end());
        return options;
    }();
    return all;
}

std::string DosProgramName(const std::string& hostPath) {
    std::string name = "C:\\";
    for (char c : hostPath.substr(hostPath.find_last_of('/') + 1))
        name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return name;
}

// Ends in a newline, so callers put the next text straight behind it.
std::string UsageLine(const char* name) {
    return std::string("usage: ") + name + " [machine options] [-- command tail]\n";
}

std::string MachineOptionsHelp() {
    // Name and value in a column of 24, the help beside it, filled word by
    // word into lines that fit 80 columns; a longer name puts its help on
    // the lines below. A line break in the table's help is a blank.
    constexpr size_t Column = 24, Width = 80;
    std::string help;
    for (const MachineOption& option : MachineOptions()) {
        if (option.heading != nullptr) help += std::string(option.heading) + "\n";
        std::string line = std::string("  ") + option.name + (*option.syntax != '\0' ? " " : "") + option.syntax;
        if (line.size() < Column) {
            line.resize(Column, ' ');
        } else {
            help += line + "\n";
            line = std::string(Column, ' ');
        }
        std::string words = option.help;
        std::replace(words.begin(), words.end(), '\n', ' ');
        for (size_t at = 0; at < words.size();) {
            size_t end = std::min(words.find(' ', at), words.size());
            std::string word = words.substr(at, end - at);
            at = end + 1;
            if (word.empty()) continue;
            if (line.size() > Column && line.size() + 1 + word.size() > Width) {
                help += line + "\n";
                line = std::string(Column, ' ');
            }
            line += (line.size() > Column ? " " : "") + word;
        }
        help += line + "\n";
    }
    return help +
           "exit status: the program's exit code (docs/exit-codes.md); 64 a command line\n"
           "refused, 66 a file or folder that cannot be used, 70 a run that the simulated PC\n"
           "stopped (ten minutes of simulated time without an end, among others), 72 no\n"
           "console font for --screen-png, 74 a screen that could not be written\n";
}

// What the options settle only together, once all are read.
bool Parsing::Finish(const char* programName) {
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
    if (velmarTargetGiven && velmarDrive == 0)
        return Refuse("--velmar-target needs --velmar X, the redirector it sets");
    if (!velmarCom.empty() && velmarDrive == 0) return Refuse("--velmar-com needs --velmar X, the load it names");
    if (velmarDrive != 0)
        parsed.velmar = VelmarLoad{velmarDrive, velmarTarget.empty() ? std::string(1, velmarDrive) + ":\\TREEINFO.NCD" : velmarTarget,
                                   velmarCom};
    if (std::optional<std::string> why = sim::ScreenItCannotShow(scenario.video)) return Refuse(*why);
    // The environment block ends in the program's own name, as DOS started
    // it: the .COM file's name, or this executable's.
    scenario.programName = DosProgramName(parsed.comFile.empty() ? std::string(programName) + ".COM" : parsed.comFile);
    if (size_t bytes = sim::EnvironmentBlock(scenario.environment, scenario.programName).size(); bytes > sim::layout::EnvironmentCapacity)
        return Refuse("the environment block (the --set entries and the program's name) is " + std::to_string(bytes) +
                      " bytes long; DOS gives it at most " + std::to_string(sim::layout::EnvironmentCapacity));
    // DOS passes the tail in the prefix's 127 bytes: its characters and a CR.
    if (!Cp437Text(tail, scenario.commandTail, "the command tail", parsed.error)) return false;
    if (scenario.commandTail.size() > MaxTailLength)
        return Refuse("the command tail (a blank and the words after --) is " +
                      std::to_string(scenario.commandTail.size()) + " characters long; DOS passes at most " +
                      std::to_string(MaxTailLength));
    return true;
}

Parsed ParseMachineOptions(const std::vector<std::string>& arguments, const char* programName) {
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
    parsing.Finish(programName);
    return parsing.parsed;
}

}  // namespace host
