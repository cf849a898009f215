#include "host/machine_options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "emu/run_com.h"
#include "redirector/control_block.h"
#include "sim/cp437.h"
#include "sim/key_names.h"
#include "sim/keyboard_bios.h"
#include "sim/machine.h"
#include "sim/run.h"
#include "sim/video_adapter.h"

namespace host {

const char* MachineOptionsHelp =
    "  --disk X=DIR          drive X: is a hard disk backed by the folder DIR\n"
    "  --disk-free X=BYTES   drive X: has BYTES free: its files may grow by no more (a write\n"
    "                        beyond writes what fits, as DOS does on a full disk)\n"
    "  --cd X=DIR            drive X: is a CD-ROM drive with the disc DIR (read-only)\n"
    "  --cd X=               drive X: is a CD-ROM drive without a disc; repeat --cd for more\n"
    "                        drives, their letters following one another (E, F, ...)\n"
    "  --set NAME=VALUE      an environment entry, in the order given (repeatable)\n"
    "  --velmar X            the resident redirector is loaded and watches drive X:\n"
    "  --velmar-target T     its target at start (default X:\\TREEINFO.NCD)\n"
    "  --no-cdrom-extension  no CD-ROM extension is loaded\n"
    "  --cdrom-version V     the extension's version, M.NN (default 2.23), or none for one that\n"
    "                        does not know the version function\n"
    "  --cdrom-drives N,FIRST\n"
    "                        the extension reports N drive letters from FIRST on (a letter or\n"
    "                        a number, 0 = A:); default the --cd drives, else none\n"
    "  --memory-top SEG      conventional memory ends at segment SEG (hex; default A000,\n"
    "                        the program's prefix lies at 1000)\n"
    "  --screen-dump FILE    also write the final screen to FILE: 4000 bytes of character and\n"
    "                        attribute pairs, then the cursor's column and row\n"
    "  --screen attributes   show the attribute of each cell (hex) below the screen text\n"
    "  --adapter A           the video adapter: mda, cga, ega or vga (default vga)\n"
    "  --mode N              the video mode at the start (default 7 on an MDA, else 3)\n"
    "  --rows R              25, or 43 (EGA) or 50 (VGA) with the 8x8 font loaded\n"
    "  --keys TEXT           keys typed ahead, in order: characters, and {Enter}, {Esc},\n"
    "                        {F1}, {Up}, {Ctrl-Break}, {Alt-224}, {1C0D}, ... (see README)\n"
    "  --keys-at TICK:KEYS   keys typed once the run has lasted TICK ticks\n"
    "  --keys-on TEXT:KEYS   keys typed when TEXT first shows on the screen (split at the last\n"
    "                        colon; a colon among the keys is {273A})\n"
    "  --break-at TICK       Ctrl-Break pressed at tick TICK of the run\n"
    "  --break-on TEXT       Ctrl-Break pressed when TEXT first shows on the screen\n"
    "  the drive options (--door ... --answers) set up the CD drive of the last --cd\n"
    "  before them; those before any --cd the first one\n"
    "  --door open|closed    the CD drive's door at the start (default closed)\n"
    "  --disc yes|no         a disc in the CD drive at the start (default: yes with --cd X=DIR,\n"
    "                        no with --cd X=); a disc DIR that is out can go in later\n"
    "  --ready-at TICK       the drive answers not ready until tick TICK (spinning up)\n"
    "  --media-change        the drive reports a media change until it is reset\n"
    "  --insert-disc-at TICK the disc goes in at tick TICK\n"
    "  --remove-disc-at TICK the disc is taken out at tick TICK\n"
    "  --door-opens-after N  an eject request opens the door once N device status requests\n"
    "                        found it closed; never: the door never opens\n"
    "  --tray motor|manual   a close request pulls the tray in (motor, default) or does nothing\n"
    "  --close-door-at TICK  the user closes the door by hand at tick TICK\n"
    "  --answers KIND=LIST   the drive's next answers to requests of KIND (status, info, eject,\n"
    "                        reset, close), in order, the last one staying: ok (its own\n"
    "                        answer), an error code (2, 12, 15, ...), a status word wXXXX (hex)\n"
    "                        or refused\n"
    "  --start-ticks T       the BIOS tick count at the start: a number, or a time of day\n"
    "                        HH:MM:SS (default 0, midnight)\n"
    "  --clock-per-interrupt N, --clock-per-poll N, --clock-per-port N\n"
    "                        timer clocks (65536 a tick) that pass per software interrupt\n"
    "                        (default 4096), per poll of the clock or keyboard (1024) and per\n"
    "                        port access (16)\n"
    "  --com FILE            run the real program FILE (the DOS build's .COM) under an emulated\n"
    "                        CPU instead of the module code built into this executable\n"
    "  -- WORDS...           the command tail: the words joined by blanks, behind one blank\n"
    "                        (at most 126 characters, as DOS passes it)\n"
    "exit status: the program's exit code; 64 a command line refused, 66 a file or folder\n"
    "that cannot be used, 70 a run that the simulated PC stopped (ten minutes of simulated\n"
    "time without an end, among others), 74 a screen that could not be written\n";

namespace {

constexpr size_t MaxTailLength = 126;

bool DriveSpec(const std::string& value, sim::Drive& drive, bool folderRequired) {
    if (value.size() < 2 || value[1] != '=' || !std::isalpha(static_cast<unsigned char>(value[0]))) return false;
    drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    drive.hostFolder = value.substr(2);
    return !folderRequired || !drive.hostFolder.empty();
}

// "2.23" as 0217h: major and minor, the minor in two decimal digits.
bool VersionSpec(const std::string& value, std::optional<uint16_t>& version) {
    if (value == "none") {
        version.reset();
        return true;
    }
    size_t dot = value.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 3 || value.size() != dot + 3) return false;
    for (size_t i = 0; i < value.size(); ++i)
        if (i != dot && !std::isdigit(static_cast<unsigned char>(value[i]))) return false;
    unsigned major = static_cast<unsigned>(std::stoul(value.substr(0, dot)));
    unsigned minor = static_cast<unsigned>(std::stoul(value.substr(dot + 1)));
    if (major > 255) return false;
    version = static_cast<uint16_t>(major << 8 | minor);
    return true;
}

// A decimal number up to 65535.
bool WordSpec(const std::string& value, uint16_t& word) {
    if (value.empty() || value.size() > 5) return false;
    for (char c : value)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    unsigned long number = std::stoul(value);
    if (number > 0xFFFF) return false;
    word = static_cast<uint16_t>(number);
    return true;
}

// "N,FIRST": FIRST a drive letter (colon optional) or a drive number.
bool DrivesSpec(const std::string& value, uint16_t& count, uint16_t& first) {
    size_t comma = value.find(',');
    if (comma == std::string::npos || !WordSpec(value.substr(0, comma), count)) return false;
    std::string drive = value.substr(comma + 1);
    if ((drive.size() == 1 || (drive.size() == 2 && drive[1] == ':')) &&
        std::isalpha(static_cast<unsigned char>(drive[0]))) {
        first = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(drive[0])) - 'A');
        return true;
    }
    return WordSpec(drive, first);
}

// A decimal number up to 2^32 - 1.
bool NumberSpec(const std::string& value, uint32_t& number) {
    if (value.empty() || value.size() > 10) return false;
    for (char c : value)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    unsigned long long n = std::stoull(value);
    if (n > 0xFFFFFFFFull) return false;
    number = static_cast<uint32_t>(n);
    return true;
}

// A tick count: a number, or a time of day HH:MM:SS as the BIOS counts it
// (1193182 / 65536 ticks a second).
bool StartTicksSpec(const std::string& value, uint32_t& ticks) {
    if (value.find(':') == std::string::npos) return NumberSpec(value, ticks) && ticks < sim::timing::TicksPerDay;
    unsigned hours = 0, minutes = 0, seconds = 0;
    char rest = 0;
    if (value.size() != 8 || std::sscanf(value.c_str(), "%2u:%2u:%2u%c", &hours, &minutes, &seconds, &rest) != 3 ||
        hours > 23 || minutes > 59 || seconds > 59)
        return false;
    uint64_t second = hours * 3600ull + minutes * 60ull + seconds;
    ticks = static_cast<uint32_t>(second * 1193182ull / sim::timing::TimerClocksPerTick);
    return true;
}

std::optional<sim::CdRequest> RequestKind(const std::string& name) {
    static const std::pair<const char*, sim::CdRequest> kinds[] = {
        {"status", sim::CdRequest::DriveStatus}, {"info", sim::CdRequest::AudioDiskInfo},
        {"eject", sim::CdRequest::Eject},        {"reset", sim::CdRequest::Reset},
        {"close", sim::CdRequest::CloseTray},
    };
    for (const auto& [n, kind] : kinds)
        if (name == n) return kind;
    return std::nullopt;
}

// "KIND=A,B,...": the answers to one kind of request.
bool AnswersSpec(const std::string& value, sim::CdRequest& kind, std::vector<sim::CdAnswer>& answers) {
    size_t equals = value.find('=');
    if (equals == std::string::npos) return false;
    std::optional<sim::CdRequest> named = RequestKind(value.substr(0, equals));
    if (!named) return false;
    kind = *named;
    std::string list = value.substr(equals + 1) + ",";
    for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
        std::string item = list.substr(at, comma - at);
        uint16_t code = 0;
        if (item == "ok") {
            answers.push_back(sim::CdAnswer::Own());
        } else if (item == "refused") {
            answers.push_back(sim::CdAnswer::Refused());
        } else if (item.size() == 5 && item[0] == 'w' &&
                   item.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            answers.push_back(sim::CdAnswer::Word(static_cast<uint16_t>(std::stoul(item.substr(1), nullptr, 16))));
        } else if (WordSpec(item, code) && code <= 0xFF) {
            answers.push_back(sim::CdAnswer::Error(static_cast<uint8_t>(code)));
        } else {
            return false;
        }
    }
    return true;
}

// The options that a value follows.
bool TakesValue(const std::string& option) {
    static const std::string options =
        " --disk --disk-free --cd --set --velmar --velmar-target --cdrom-version --cdrom-drives --memory-top --screen-dump"
        " --screen --adapter --mode --rows --keys --keys-at --keys-on --break-at --break-on --door --disc"
        " --ready-at --insert-disc-at --remove-disc-at --door-opens-after --tray --close-door-at --answers"
        " --start-ticks --clock-per-interrupt --clock-per-poll --clock-per-port --com ";
    return option.find(' ') == std::string::npos && options.find(" " + option + " ") != std::string::npos;
}

// `text` (UTF-8) in code page 437, as the PC holds it; false, with the
// reason, for a character that the code page does not have or bytes that
// are no UTF-8, which would otherwise turn into another character unseen.
bool Cp437Text(const std::string& text, std::string& cp437, const std::string& what, std::string& why) {
    cp437.clear();
    for (size_t at = 0; at < text.size();) {
        auto lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
        bool whole = length > 0 && at + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[at + k]) & 0xC0) == 0x80;
        std::string character = whole ? sim::Utf8ToCp437(text.substr(at, length)) : "?";
        if (length > 1 && character == "?") whole = false;
        if (!whole) {
            why = what + " has a character that code page 437 does not have:" + (text[0] == ' ' ? "" : " ") + text;
            return false;
        }
        cp437 += character;
        at += length;
    }
    return true;
}

// A folder that a drive can be backed by.
bool IsFolder(const std::string& path, std::string& why) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        why = "not a folder";
        return false;
    }
    return true;
}

// "TICK:KEYS" or "TEXT:KEYS": split at the first colon for a tick, at the
// last one for a text.
bool WhenAndKeys(const std::string& value, bool text, std::string& when, std::vector<sim::Keystroke>& keys,
                 std::string& why) {
    size_t colon = text ? value.rfind(':') : value.find(':');
    if (colon == std::string::npos || colon == 0) {
        why = "takes " + std::string(text ? "TEXT" : "TICK") + ":KEYS, not " + value;
        return false;
    }
    when = value.substr(0, colon);
    std::optional<std::vector<sim::Keystroke>> typed = sim::KeysFromText(value.substr(colon + 1), &why);
    if (!typed) return false;
    keys = *typed;
    return true;
}

}  // namespace

Parsed ParseMachineOptions(const std::vector<std::string>& arguments) {
    Parsed parsed;
    sim::Scenario& scenario = parsed.scenario;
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
    auto cd = [&]() -> sim::CdDriveSetup& { return cdSetups[cdLetter]; };
    std::string tail;
    std::vector<std::pair<char, uint32_t>> diskFree;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--") {
            for (size_t k = i + 1; k < arguments.size(); ++k) tail += " " + arguments[k];
            break;
        }
        if (option == "--no-cdrom-extension") {
            cdromExtension = false;
            continue;
        }
        if (option == "--media-change") {
            cd().mediaChanged = true;
            continue;
        }
        if (option.size() < 2 || option[0] != '-') {
            parsed.error = option + " is not an option: the program's command tail follows --, as in -- " + option;
            return parsed;
        }
        if (!TakesValue(option)) {
            parsed.error = "unknown option " + option;
            return parsed;
        }
        if (i + 1 >= arguments.size()) {
            parsed.error = "option " + option + " needs a value";
            return parsed;
        }
        const std::string& value = arguments[++i];
        sim::Drive drive;
        if (option == "--disk" || option == "--cd") {
            drive.cdrom = option == "--cd";
            if (!DriveSpec(value, drive, !drive.cdrom)) {
                parsed.error = option + " takes X=DIR, not " + value;
                return parsed;
            }
            for (const sim::Drive& other : scenario.drives)
                if (other.letter == drive.letter) {
                    parsed.error = "drive " + std::string(1, drive.letter) + ": is given twice";
                    return parsed;
                }
            if (std::string why; !drive.hostFolder.empty() && !IsFolder(drive.hostFolder, why)) {
                parsed.error = option + " " + value + ": " + why;
                parsed.inputMissing = true;
                return parsed;
            }
            if (drive.cdrom) {
                // Options before the first --cd go to it.
                if (cdLetters.empty() && cdSetups.count(0) != 0) {
                    cdSetups[drive.letter] = cdSetups[0];
                    cdSetups.erase(0);
                }
                cdLetters.push_back(drive.letter);
                cdLetter = drive.letter;
            }
            scenario.drives.push_back(drive);
        } else if (option == "--disk-free") {
            uint32_t bytes = 0;
            if (value.size() < 3 || value[1] != '=' || !std::isalpha(static_cast<unsigned char>(value[0])) ||
                !NumberSpec(value.substr(2), bytes)) {
                parsed.error = "--disk-free takes X=BYTES, not " + value;
                return parsed;
            }
            diskFree.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(value[0]))), bytes);
        } else if (option == "--set") {
            std::string entry;
            if (!Cp437Text(value, entry, option, parsed.error)) return parsed;
            scenario.environment.push_back(entry);
        } else if (option == "--velmar") {
            if (value.size() != 1 || !std::isalpha(static_cast<unsigned char>(value[0]))) {
                parsed.error = "--velmar takes a drive letter, not " + value;
                return parsed;
            }
            velmarDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        } else if (option == "--velmar-target") {
            if (!Cp437Text(value, velmarTarget, option, parsed.error)) return parsed;
            if (velmarTarget.size() > redirector::TargetCapacity) {
                parsed.error = "--velmar-target takes at most " + std::to_string(redirector::TargetCapacity) +
                               " characters, the size of the redirector's field, not " +
                               std::to_string(velmarTarget.size());
                return parsed;
            }
            velmarTargetGiven = true;
        } else if (option == "--cdrom-version") {
            if (!VersionSpec(value, extension.version)) {
                parsed.error = "--cdrom-version takes M.NN (for instance 2.10) or none, not " + value;
                return parsed;
            }
        } else if (option == "--cdrom-drives") {
            uint16_t count = 0, first = 0;
            if (!DrivesSpec(value, count, first)) {
                parsed.error = "--cdrom-drives takes N,FIRST (for instance 1,E or 26,0), not " + value;
                return parsed;
            }
            cdromDrives = std::make_pair(count, first);
        } else if (option == "--memory-top") {
            char* end = nullptr;
            unsigned long segment = std::strtoul(value.c_str(), &end, 16);
            if (value.empty() || *end != '\0' || segment < 0x1010 || segment > 0xA000) {
                parsed.error = "--memory-top takes a hexadecimal segment from 1010 to A000, not " + value;
                return parsed;
            }
            scenario.memoryTop = static_cast<uint16_t>(segment);
        } else if (option == "--screen-dump") {
            parsed.screenDump = value;
        } else if (option == "--screen") {
            if (value != "attributes" && value != "text") {
                parsed.error = "--screen takes attributes or text, not " + value;
                return parsed;
            }
            parsed.showAttributes = value == "attributes";
        } else if (option == "--adapter") {
            std::optional<sim::Adapter> adapter = sim::AdapterNamed(value);
            if (!adapter) {
                parsed.error = "--adapter takes mda, cga, ega or vga, not " + value;
                return parsed;
            }
            scenario.video.adapter = *adapter;
        } else if (option == "--mode") {
            char* end = nullptr;
            unsigned long mode = std::strtoul(value.c_str(), &end, 0);
            if (value.empty() || *end != '\0' || mode > 0x7F) {
                parsed.error = "--mode takes a video mode number from 0 to 127, not " + value;
                return parsed;
            }
            scenario.video.mode = static_cast<uint8_t>(mode);
        } else if (option == "--rows") {
            if (value != "25" && value != "43" && value != "50") {
                parsed.error = "--rows takes 25, 43 or 50, not " + value;
                return parsed;
            }
            scenario.video.rows = static_cast<uint8_t>(std::stoi(value));
        } else if (option == "--keys") {
            std::string why;
            std::optional<std::vector<sim::Keystroke>> keys = sim::KeysFromText(value, &why);
            if (!keys) {
                parsed.error = "--keys: " + why;
                return parsed;
            }
            scenario.keyboard.keys.insert(scenario.keyboard.keys.end(), keys->begin(), keys->end());
        } else if (option == "--keys-at" || option == "--keys-on") {
            bool onText = option == "--keys-on";
            std::string when, why;
            std::vector<sim::Keystroke> keys;
            uint32_t tick = 0;
            if (!WhenAndKeys(value, onText, when, keys, why) || (!onText && !NumberSpec(when, tick))) {
                parsed.error = option + ": " + (why.empty() ? "takes TICK:KEYS, not " + value : why);
                return parsed;
            }
            std::string what = "keys " + value.substr(when.size() + 1), text;
            if (onText && !Cp437Text(when, text, option, parsed.error)) return parsed;
            scenario.events.push_back(onText ? sim::Event::OnText(text, what, sim::TypeKeys(keys))
                                             : sim::Event::AtTick(tick, what, sim::TypeKeys(keys)));
        } else if (option == "--break-on") {
            std::string text;
            if (!Cp437Text(value, text, option, parsed.error)) return parsed;
            scenario.events.push_back(sim::Event::OnText(text, "Ctrl-Break", sim::TypeKeys({sim::Keystroke::Break()})));
        } else if (option == "--door" || option == "--disc" || option == "--tray") {
            const char* words[3][2] = {{"open", "closed"}, {"yes", "no"}, {"motor", "manual"}};
            const char* const* pair = words[option == "--door" ? 0 : option == "--disc" ? 1 : 2];
            if (value != pair[0] && value != pair[1]) {
                parsed.error = option + " takes " + pair[0] + " or " + pair[1] + ", not " + value;
                return parsed;
            }
            bool first = value == pair[0];
            if (option == "--door") cd().doorOpen = first;
            if (option == "--disc") cd().discPresent = first;
            if (option == "--tray") cd().closeTray = first ? sim::CdEffect{false, std::nullopt} : sim::CdEffect{};
        } else if (option == "--door-opens-after") {
            uint32_t polls = 0;
            if (value == "never") {
                cd().eject = {};
            } else if (NumberSpec(value, polls)) {
                cd().doorOpensAfterPolls = polls;
            } else {
                parsed.error = "--door-opens-after takes a number of polls or never, not " + value;
                return parsed;
            }
        } else if (option == "--ready-at" || option == "--insert-disc-at" || option == "--remove-disc-at" ||
                   option == "--close-door-at" || option == "--break-at") {
            uint32_t tick = 0;
            if (!NumberSpec(value, tick)) {
                parsed.error = option + " takes a tick, not " + value;
                return parsed;
            }
            char letter = cdLetter;  // 0: the first CD drive
            if (option == "--ready-at") {
                cd().readyAtTick = tick;
            } else if (option == "--insert-disc-at") {
                scenario.events.push_back(sim::Event::AtTick(
                    tick, "disc inserted", [letter](sim::Machine& m) { m.CdromDrive(letter).SetDiscPresent(true); }));
            } else if (option == "--remove-disc-at") {
                scenario.events.push_back(sim::Event::AtTick(
                    tick, "disc taken out", [letter](sim::Machine& m) { m.CdromDrive(letter).RemoveDisc(); }));
            } else if (option == "--close-door-at") {
                scenario.events.push_back(sim::Event::AtTick(tick, "door closed by hand", [letter](sim::Machine& m) {
                    m.CdromDrive(letter).SetDoorOpen(false);
                }));
            } else {
                scenario.events.push_back(
                    sim::Event::AtTick(tick, "Ctrl-Break", sim::TypeKeys({sim::Keystroke::Break()})));
            }
        } else if (option == "--answers") {
            sim::CdRequest kind{};
            std::vector<sim::CdAnswer> answers;
            if (!AnswersSpec(value, kind, answers)) {
                parsed.error =
                    "--answers takes KIND=A,B,... (status, info, eject, reset or close; ok, a code, "
                    "wXXXX or refused), not " +
                    value;
                return parsed;
            }
            cd().answers[kind] = answers;
        } else if (option == "--start-ticks") {
            if (!StartTicksSpec(value, scenario.clock.startTicks)) {
                parsed.error = "--start-ticks takes a tick count below 1573040 or HH:MM:SS, not " + value;
                return parsed;
            }
        } else if (option == "--clock-per-interrupt" || option == "--clock-per-poll" || option == "--clock-per-port") {
            uint32_t clocks = 0;
            if (!NumberSpec(value, clocks)) {
                parsed.error = option + " takes a number of timer clocks, not " + value;
                return parsed;
            }
            uint32_t& field = option == "--clock-per-interrupt" ? scenario.clock.perInterrupt
                              : option == "--clock-per-poll"    ? scenario.clock.perPoll
                                                                : scenario.clock.perPortAccess;
            field = clocks;
        } else if (option == "--com") {
            parsed.comFile = value;
        } else {
            parsed.error = "unknown option " + option;
            return parsed;
        }
    }
    for (const auto& [letter, bytes] : diskFree) {
        auto disk = std::find_if(scenario.drives.begin(), scenario.drives.end(),
                                 [&](const sim::Drive& d) { return d.letter == letter && !d.cdrom; });
        if (disk == scenario.drives.end()) {
            parsed.error = "--disk-free " + std::string(1, letter) + "=...: no --disk " + letter + "= given";
            return parsed;
        }
        scenario.freeBytes[letter] = bytes;
    }
    // The first --cd drive takes the scenario's cdDrive, the others their
    // own entries.
    for (const auto& [letter, setup] : cdSetups) {
        if (letter == 0 || (!cdLetters.empty() && letter == cdLetters[0]))
            scenario.cdDrive = setup;
        else
            scenario.moreCdDrives[letter] = setup;
    }
    // The extension numbers its drives from the first on, as DOSBox's
    // does, which refuses a mount that leaves a gap.
    std::string sorted = cdLetters;
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 1; k < sorted.size(); ++k)
        if (sorted[k] != sorted[k - 1] + 1) {
            parsed.error = "the --cd drives need letters that follow one another (E, F, G, ...), not " + sorted;
            return parsed;
        }
    // Like DOSBox's extension: always there, with the --cd drives from the
    // lowest letter on, or none.
    if (cdromExtension) {
        extension.driveCount = static_cast<uint16_t>(sorted.size());
        extension.firstDrive = sorted.empty() ? 0 : static_cast<uint16_t>(sorted[0] - 'A');
        if (cdromDrives) std::tie(extension.driveCount, extension.firstDrive) = *cdromDrives;
        scenario.cdromExtension = extension;
    }
    if (velmarTargetGiven && velmarDrive == 0) {
        parsed.error = "--velmar-target needs --velmar X, the redirector it sets";
        return parsed;
    }
    if (velmarDrive != 0) scenario.redirector = sim::RedirectorSetup::Watching(velmarDrive, velmarTarget);
    // DOS passes the tail in the prefix's 127 bytes: its characters and a CR.
    if (!Cp437Text(tail, scenario.commandTail, "the command tail", parsed.error)) return parsed;
    if (scenario.commandTail.size() > MaxTailLength) {
        parsed.error = "the command tail (a blank and the words after --) is " +
                       std::to_string(scenario.commandTail.size()) + " characters long; DOS passes at most " +
                       std::to_string(MaxTailLength);
        return parsed;
    }
    return parsed;
}

// A text for the terminal: control characters as \xNN, so that a target
// with one shows what it holds and does nothing to the terminal.
std::string Shown(const std::string& cp437) {
    std::string shown;
    for (char c : cp437) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += sim::Cp437ToUtf8(std::string(1, c));
        }
    }
    return shown;
}

int Report(const char* name, const sim::RunResult& result, const std::string& screenDump, bool showAttributes) {
    // The screen down to its last written row, or the cursor's row.
    int lastRow = result.cursorColumn > 0 ? result.cursorRow : result.cursorRow - 1;
    for (int row = 0; row < result.screenRows; ++row)
        if (!result.ScreenRow(row).empty() && row > lastRow) lastRow = row;
    for (int row = 0; row <= lastRow; ++row) std::printf("%s\n", sim::Cp437ToUtf8(result.ScreenRow(row), true).c_str());
    if (showAttributes) {
        // Below a rule, each row's attributes: two hex digits a cell.
        std::printf("%s\n", std::string(result.screenColumns, '-').c_str());
        for (int row = 0; row <= lastRow; ++row) {
            for (int column = 0; column < result.screenColumns; ++column) {
                size_t at = (static_cast<size_t>(row) * result.screenColumns + column) * 2 + 1;
                std::printf("%02x", at < result.screen.size() ? static_cast<uint8_t>(result.screen[at]) : 0);
            }
            std::printf("\n");
        }
    }
    std::string unwritten;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) unwritten = std::string("the screen: ") + std::strerror(errno);
    if (!screenDump.empty()) {
        // What a program that dumps the page's first 4000 bytes writes.
        std::string bytes = result.screen.substr(0, 4000);
        bytes.resize(4000, '\0');
        bytes.push_back(static_cast<char>(result.cursorColumn));
        bytes.push_back(static_cast<char>(result.cursorRow));
        // A full disk often shows only when the buffer goes out, at the close.
        std::FILE* file = std::fopen(screenDump.c_str(), "wb");
        bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        int error = errno;
        if (file != nullptr && std::fclose(file) != 0 && written) {
            written = false;
            error = errno;
        }
        if (!written && unwritten.empty()) unwritten = screenDump + ": " + std::strerror(error);
    }
    int status = result.exitCode;
    if (!result.failure.empty()) {
        std::fprintf(stderr, "%s: the simulated PC stopped the program: %s\n", name, result.failure.c_str());
        status = RunStopped;
    } else {
        std::fprintf(stderr, "exit code %u\n", result.exitCode);
        if (result.target) std::fprintf(stderr, "target: %s\n", Shown(*result.target).c_str());
    }
    if (!unwritten.empty()) {
        std::fprintf(stderr, "%s: cannot write %s\n", name, unwritten.c_str());
        status = OutputFailed;
    }
    return status;
}

int RunHostProgram(int argc, char** argv, const char* name, void (*program)()) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::printf("usage: %s [machine options] [-- command tail]\n%s", name, MachineOptionsHelp);
        return 0;
    }
    Parsed parsed = ParseMachineOptions(arguments);
    if (parsed.inputMissing) {
        std::fprintf(stderr, "%s: %s\n", name, parsed.error.c_str());
        return InputRefused;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s\nusage: %s [machine options] [-- command tail]\n%s", name, parsed.error.c_str(),
                     name, MachineOptionsHelp);
        return UsageRefused;
    }
    std::string image;
    if (std::string why; !parsed.comFile.empty() && !emu::ReadComFile(parsed.comFile, image, why)) {
        std::fprintf(stderr, "%s: --com %s: %s\n", name, parsed.comFile.c_str(), why.c_str());
        return InputRefused;
    }
    // The environment block ends in the program's own name, as DOS started
    // it: the .COM file's name, or this executable's.
    std::string file = std::string(name) + ".COM";
    if (!parsed.comFile.empty()) file = parsed.comFile.substr(parsed.comFile.find_last_of('/') + 1);
    parsed.scenario.programName = "C:\\";
    for (char c : file)
        parsed.scenario.programName.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    sim::RunResult result =
        parsed.comFile.empty() ? sim::Run(parsed.scenario, program) : emu::RunComImage(parsed.scenario, image);
    return Report(name, result, parsed.screenDump, parsed.showAttributes);
}

}  // namespace host
