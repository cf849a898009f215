// The simulated PC that a host executable's command line describes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "screen_picture/console_font.h"
#include "sim/machine_setup.h"
#include "sim/run_result.h"

namespace host {

// How a host executable ends when it does not run the program to its end
// (the programs' own exit codes are 0 to 8 and 255), in the manner of
// sysexits.h.
inline constexpr int UsageRefused = 64;  // the command line asks for what cannot be: a message, the usage line
inline constexpr int InputRefused = 66;  // a file or folder that it names cannot be used
inline constexpr int RunStopped = 70;    // the simulated PC stopped the program
inline constexpr int FontMissing = 72;   // --screen-png: the console font that draws the picture cannot be used
inline constexpr int OutputFailed = 74;  // the screen could not be written out

// --velmar: the DOS build's VELMAR.COM, loaded first with the drive as its
// command line and its output to NUL, then its target set.
struct VelmarLoad {
    char drive = 0;
    std::string target;   // X:\TREEINFO.NCD unless --velmar-target gives one
    std::string comFile;  // --velmar-com; empty: VELMAR.COM of the DOS build's folder
};

struct Parsed {
    sim::Scenario scenario;
    std::optional<VelmarLoad> velmar;
    std::string screenDump;       // where --screen-dump writes the screen
    std::string screenPng;        // where --screen-png draws it
    bool showAttributes = false;  // --screen attributes
    std::string comFile;          // --com: the real program to run instead of the module code
    std::vector<std::string> loads;  // --load: "FILE TAIL", the .COM programs to run first, in order
    std::string error;            // empty when the options were understood
    bool inputMissing = false;    // the error is a folder that cannot be used
    bool helpAsked = false;       // --help: print the options instead of a run
};

// Reads the command line: the machine options of the table below, then --
// and the words of the command tail. The first refused option ends the
// reading with `error`; --help ends it with `helpAsked`. `programName`
// (lower case, "torvi") names the program in its environment block
// unless --com names its file.
Parsed ParseMachineOptions(const std::vector<std::string>& arguments, const char* programName = "torvi");

struct Parsing;  // the machine being described, while the options are read

// One option of the host executables: its name, what follows it, what
// --help says of it, and what it does to the machine being described.
// This table is the one list of the options: the parser looks them up in
// it and --help prints it.
struct MachineOption {
    const char* name;    // "--disk"
    const char* syntax;  // the value that follows it, "X=DIR"; empty for a switch
    const char* help;    // its lines in --help, '\n' between them
    // Sets up the machine from `value`; false, with the reason in the
    // parsing's error, for a value that it refuses.
    bool (*apply)(Parsing& parsing, const std::string& value);
    const char* heading = nullptr;  // a line of --help in front of a group of options
};

std::span<const MachineOption> MachineOptions();

// The name DOS gives a program started from the host file `hostPath`:
// C:\ and the file's name in capitals.
std::string DosProgramName(const std::string& hostPath);

// "usage: NAME [machine options] [-- command tail]" and a line end.
std::string UsageLine(const char* name);

// The options as --help shows them, from the table, and the exit statuses.
std::string MachineOptionsHelp();

// What Report writes besides the screen's text.
struct ReportOutputs {
    std::string screenDump;       // the cells' bytes, if named
    std::string screenPng;        // the picture, if named, drawn with `font`
    const screen_picture::Font* font = nullptr;
    bool showAttributes = false;  // each cell's attribute below the text
};

// Prints the run's screen as UTF-8 (with `showAttributes` also the
// attribute of each cell), writes the dump and the picture if named, then
// "exit code N" and the redirector's target (control characters as \xNN)
// to standard error; returns the process exit code. `name` begins its
// messages.
int Report(const char* name, const sim::RunResult& result, const ReportOutputs& outputs);

// The whole host executable `name`: reads the machine options, runs
// `program` (or, with --com, the real .COM under the emulated CPU) on that
// PC and reports.
int RunHostProgram(int argc, char** argv, const char* name, void (*program)());

}  // namespace host
