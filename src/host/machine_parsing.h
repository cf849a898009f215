// The host executables' options while they are read: the machine being
// described, and the tables of the options by group, each in a file of its
// own (options_*.cpp), which machine_options.cpp puts together in order.
#pragma once

#include <stdint.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/machine_options.h"
#include "host/option_values.h"
#include "sim/machine.h"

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
    std::string velmarCom;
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
    // An option that keeps its value, or a switch.
    bool Keep(std::string& field) {
        field = value;
        return true;
    }
    // A file name, given once: an empty one names no file, and of two the
    // last would win unseen.
    bool KeepFileName(std::string& field) {
        if (value.empty()) return Refuse(option + " needs a file name");
        if (!field.empty()) return Refuse(option + " is given twice: " + field + " and " + value);
        return Keep(field);
    }
    bool Set(bool& flag, bool to = true) {
        flag = to;
        return true;
    }
    // At least one clock: an act that takes no time would let a run that
    // waits (for a drive, a tick) go on for ever, past the limit of
    // simulated time.
    bool Clocks(uint32_t& field) {
        uint32_t clocks = 0;
        if (!NumberSpec(value, clocks) || clocks == 0) return Takes("a number of timer clocks from 1 to 4294967295");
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
    bool Finish(const char* programName);
};

// The short names that the entries of the option tables use.
using P = Parsing;
using V = const std::string&;

// The groups of the options, in the order --help shows them.
std::span<const MachineOption> DriveAndMachineOptions();
std::span<const MachineOption> CdDriveOptions();
std::span<const MachineOption> UserAndClockOptions();
std::span<const MachineOption> ScreenAndProgramOptions();

}  // namespace host
