// The options of the drives and the machine: disks, CD drives, the
// environment, the resident programs, memory.
#include <cctype>
#include <cstdlib>

#include "host/machine_parsing.h"
#include "redirector/control_block.h"
#include "sim/host_files.h"

namespace host {

namespace {

// Both --disk and --cd go through Parsing::Drive below, the flag telling them apart. Their order
// on the command line matters for --cd, which makes its drive the one that the CD drive options
// after it set up. The other handlers here store their own setting and do not depend on the drives
// read so far.
const MachineOption Options[] = {
    {"--disk", "X=DIR", "drive X: is a hard disk backed by the folder DIR", [](P& p, V) { return p.Drive(false); },
     "the drives and the machine:"},
    {"--disk-free", "X=BYTES",
     "drive X: has BYTES free: its files may grow by no more (a write\n"
     "beyond writes what fits, as DOS does on a full disk)",
     [](P& p, V v) {
         // The size test comes first, since it makes v[1] readable and asks for at least one
         // digit. "c=1000" is kept as drive C with 1000 bytes. Whether such a drive exists is not
         // tested here, so --disk-free may stand before its --disk.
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
         // An empty entry would end the block early, one without '=' is no
         // variable a program can look up.
         std::string entry;
         // An empty value after the sign is accepted, as in "NAME=". The name is stored as typed,
         // without a change of case or a search for an earlier entry of that name.
         if (v.find('=') == std::string::npos || v[0] == '=') return p.Takes("NAME=VALUE");
         if (!p.Cp437(v, entry)) return false;
         p.scenario.environment.push_back(entry);
         return true;
     }},
    {"--velmar", "X",
     "VELMAR.COM of the DOS build is loaded first (VELMAR X: > NUL) and\n"
     "watches drive X:",
     [](P& p, V v) {
         if (v.size() != 1 || !std::isalpha(static_cast<unsigned char>(v[0]))) return p.Takes("a drive letter");
         // One VELMAR: a second would refuse to load (or the last win unseen).
         if (p.velmarDrive != 0) return p.Refuse("--velmar is given twice: " + std::string(1, p.velmarDrive) + " and " + v);
         // A letter is never 0, so 0 can stand for "not given" in the test for a second --velmar.
         p.velmarDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
         return true;
     }},
    {"--velmar-target", "T", "its target at start (default X:\\TREEINFO.NCD)",
     [](P& p, V v) {
         // The flag is needed because an empty target is accepted: an empty string alone could not
         // show whether the option was given.
         if (p.velmarTargetGiven) return p.Refuse("--velmar-target is given twice");
         if (!p.Cp437(v, p.velmarTarget)) return false;
         // Measured after the conversion, since the field holds code page 437 bytes: an accented
         // letter takes one place here but two bytes in the UTF-8 value.
         if (p.velmarTarget.size() > redirector::TargetCapacity)
             return p.Refuse("--velmar-target takes at most " + std::to_string(redirector::TargetCapacity) +
                             " characters, the size of the redirector's field, not " +
                             std::to_string(p.velmarTarget.size()));
         p.velmarTargetGiven = true;
         return true;
     }},
    {"--velmar-com", "FILE", "the VELMAR.COM that --velmar loads (default: the DOS build's)",
     [](P& p, V) { return p.KeepFileName(p.velmarCom); }},
    {"--no-cdrom-extension", "", "no CD-ROM extension is loaded",
     [](P& p, V) { return p.Set(p.cdromExtension, false); }},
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
         // Kept as an optional pair, so that "0,0", no drives at all, differs from the option not
         // being given. "1,E" is stored as 1 and 4.
         p.cdromDrives = std::make_pair(count, first);
         return true;
     }},
    {"--canonical", "FORM",
     "how DOS's canonical name (60h) names a file on a CD drive: network\n"
     "(\\\\E.\\A.\\NAME, as MS-DOS; the default) or plain (E:\\NAME, as DOSBox)",
     [](P& p, V) {
         bool network = true;
         if (!p.Either("network", "plain", network)) return false;
         p.scenario.plainCdromNames = !network;
         return true;
     }},
    {"--memory-top", "SEG",
     "conventional memory ends at segment SEG (hex; default A000,\n"
     "the program's prefix lies at 1000)",
     [](P& p, V v) {
         // strtoul stops at the first character that is no hex digit, so `end` must be at the end
         // of the text; a "0x" in front is accepted. The lower limit 1010h is 16 paragraphs, or
         // 256 bytes, above segment 1000h: just the room of the program's prefix. The range is
         // tested before the cast to 16 bits, which would otherwise cut a larger number down to a
         // valid one.
         char* end = nullptr;
         unsigned long segment = std::strtoul(v.c_str(), &end, 16);
         if (v.empty() || *end != '\0' || segment < 0x1010 || segment > 0xA000)
             return p.Takes("a hexadecimal segment from 1010 to A000");
         p.scenario.memoryTop = static_cast<uint16_t>(segment);
         return true;
     }},
};

}  // namespace

std::span<const MachineOption> DriveAndMachineOptions() { return Options; }

// Adds a drive for --disk or --cd. The checks come before the first change to the scenario and the
// CD letters, so a refused drive leaves no half-made entry. Only a CD drive may have an empty
// folder, which means no disc.
bool Parsing::Drive(bool cdrom) {
    sim::Drive drive;
    drive.cdrom = cdrom;
    if (!DriveSpec(value, drive, !cdrom)) return Takes("X=DIR");
    // DriveSpec has put the letter in upper case, so "c=" and "C=" clash. Hard disks and CD drives
    // share this list, and with it the letters.
    for (const sim::Drive& other : scenario.drives)
        if (other.letter == drive.letter) return Refuse("drive " + std::string(1, drive.letter) + ": is given twice");
    // An empty folder is skipped here, as there is nothing on the host to look for. `inputMissing`
    // marks this failure apart from a badly written option.
    if (std::string why; !drive.hostFolder.empty() && !sim::IsHostFolder(drive.hostFolder, why)) {
        parsed.inputMissing = true;
        return Refuse(option + " " + value + ": " + why);
    }
    if (cdrom) {
        // Options before the first --cd go to it.
        if (cdLetters.empty() && cdSetups.count(0) != 0) {
            // With "--door open --cd E=DIR" the open door waits under key 0 and moves to E here.
            // Both lookups may stand in one statement because std::map keeps its references valid
            // when it inserts. Events made earlier by DriveEvent captured letter 0 and keep it,
            // which still means the first drive.
            cdSetups[drive.letter] = cdSetups[0];
            cdSetups.erase(0);
        }
        cdLetters.push_back(drive.letter);
        // From here on Cd() and DriveEvent act on this drive, until the next --cd.
        cdLetter = drive.letter;
    }
    scenario.drives.push_back(drive);
    return true;
}

}  // namespace host
