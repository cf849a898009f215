// How the simulated DOS reads a file name: the one place that every file
// call, the canonical name (function 60h) and the simulated redirector go
// through, so that they all agree on which file a name means.
//
// As DOS does: an optional drive letter and colon ("E:NAME" is relative to
// E:'s current directory, "\NAME" to the root of the drive), "/" as "\",
// doubled separators as one, "." and ".." ("\.." stays in the root), each
// part in upper case and cut to 8 + 3 characters, a trailing dot dropped
// ("DIR." is "DIR"); a second dot, a character that DOS does not allow in
// a name or a wildcard in a directory part makes the name invalid. Device
// names (NUL, CON, AUX, PRN, CLOCK$, COM1-4, LPT1-3) are found in every
// directory, with any extension.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sim::dos_names {

// Upper case as DOS makes it of a name: a to z only (the one conversion of
// the simulated PC; the redirector's comparisons use it too).
constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline std::string Upper(std::string text) {
    for (char& c : text) c = Upper(c);
    return text;
}

// DOS takes names of at most 127 characters.
inline constexpr size_t MostNameCharacters = 127;

// What a name is read against: the current drive, the drives there are and
// each drive's current directory ("" for the root, else "DIR\SUB").
struct Context {
    char currentDrive = 'C';
    std::string drives;                       // their letters, upper case
    std::array<std::string, 26> directories;  // by letter, A first
};

struct Name {
    uint16_t error = 0;              // 0, or DOS's error: 2 file not found, 3 path not found
    char drive = 0;                  // upper case
    std::vector<std::string> parts;  // from the root, as DOS keeps them ("NAME.EXT")
    bool device = false;             // the last part names a device
    bool wildcard = false;           // the last part holds "*" or "?"
    bool trailingSeparator = false;  // "DIR\": only a directory
};

Name Resolve(const std::string& text, const Context& context);

// The answer of function 60h, as MS-DOS gives it: "C:\DIR\NAME.EXT", a
// device as "C:/NUL", and on a drive of the CD-ROM extension (a network
// drive to DOS) "\\E.\A.\DIR\NAME.EXT". A "*" fills its part of the name
// or extension with "?".
std::string Canonical(const Name& name, bool cdromExtensionDrive);

// Function 29h: a file name parsed into the drive byte and the 11 name
// characters of a file control block. The flags (AL) as DOS takes them:
namespace fcbparse {
enum : uint8_t {
    SkipSeparator = 0x01,  // one of ":.;,=+" in front (blanks are always skipped)
    KeepDrive = 0x02,      // no drive in the text: the FCB's stays
    KeepName = 0x04,       // no name: the FCB's stays
    KeepExtension = 0x08,  // no extension: the FCB's stays
};
}
struct ParsedFcbName {
    uint8_t result = 0;  // AL: 0, 1 wildcards in it, FFh a drive that is not there
    std::array<uint8_t, 12> fcb{};
    size_t consumed = 0;  // where the name ended (SI moves there)
};
// `fcb`: the drive byte and name fields as they were; `drives`: the
// letters there are.
ParsedFcbName ParseFcbName(std::string_view text, uint8_t flags, const std::string& drives,
                           std::array<uint8_t, 12> fcb);

}  // namespace sim::dos_names
