// The resident redirector's control block and installation check: the one
// description of what passes between Torvi and the redirector. The module,
// the simulated PC's redirector, VELMAR.COM (through the include file that
// the DOS build generates from this header) and the DOSBox harness all read
// their offsets, marks and names from here; keep every line in the form
// `inline constexpr TYPE NAME = VALUE;` (a number) or
// `inline constexpr char NAME[] = "TEXT";`, which the generator parses.
#pragma once

#include <stdint.h>

namespace redirector {

// Interrupt 21h, AX = InstallationCheck: a loaded redirector answers AX =
// PresenceAnswer and ES:BX = its control block.
inline constexpr uint16_t InstallationCheck = 0x20CD;
inline constexpr uint16_t PresenceAnswer = 0x4D56;

// The 96-byte block: a four-byte header (never zero), the watched drive's
// letter, the target (up to 64 characters and a zero byte) and the tree
// file's name in lower and in upper case, each with its zero byte.
inline constexpr uint16_t HeaderOffset = 0;
inline constexpr uint16_t DriveLetterOffset = 4;
inline constexpr uint16_t TargetOffset = 5;
inline constexpr uint16_t LowerNameOffset = 70;
inline constexpr uint16_t UpperNameOffset = 83;
inline constexpr uint16_t BlockSize = 96;
inline constexpr uint8_t TargetCapacity = 64;
inline constexpr uint8_t TreeFileNameSize = 13;

// What VELMAR.COM writes into the header (the check takes any four bytes
// but zero), and the tree file's name as the block holds it; the part
// before the dot, in any case, is what the redirector's cheap test of a
// name looks for.
inline constexpr char HeaderMark[] = "VLMR";
inline constexpr char LowerTreeFileName[] = "treeinfo.ncd";
inline constexpr char UpperTreeFileName[] = "TREEINFO.NCD";
inline constexpr uint8_t TreeFileStemLength = 8;

// The redirector takes every name that DOS resolves to the watched drive's
// root tree file, in any case, but one: a last part spelled exactly so.
// Torvi probes the CD's own tree file under it, behind any target.
inline constexpr char OwnTreeProbeName[] = "TrEeInFo.nCd";

// ":\" and a name of the tree file's size: the file in a drive's root
// behind the drive letter, put together at compile time.
struct RootPath {
    char text[2 + TreeFileNameSize];
};
constexpr RootPath InRoot(const char (&name)[TreeFileNameSize]) {
    RootPath path{{':', '\\'}};
    for (uint8_t i = 0; i < TreeFileNameSize; ++i) path.text[2 + i] = name[i];
    return path;
}

static_assert(sizeof HeaderMark - 1 == DriveLetterOffset - HeaderOffset);
static_assert(sizeof LowerTreeFileName == TreeFileNameSize && sizeof UpperTreeFileName == TreeFileNameSize);
static_assert(sizeof OwnTreeProbeName == TreeFileNameSize && UpperTreeFileName[TreeFileStemLength] == '.');

}  // namespace redirector
