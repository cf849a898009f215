#include "torvi/cd_add.h"

#include "rt/cp437.h"
#include "rt/exit_code.h"
#include "rt/text_file.h"
#include "tools/probes.h"
#include "tools/tools.h"
#include "torvi/cd_list.h"
#include "torvi/disc_volume.h"
#include "torvi/torvi.h"

namespace torvi {

bool Adding = false;
constinit ShortString AddedCdName;

namespace {

using rt::operator""_cp437;
using rt::LineEnd;
using rt::Output;
using rt::Write;

constexpr const char* NoVolume = "CD ohne lesbare Datenträgerbezeichnung, bitte von Hand eintragen"_said;
constexpr const char* NoFreeName = "Kein freier Name für die Ersatzdatei"_said;
constexpr const char* CdNameTooLong = "CD-Bezeichnung zu lang"_said;

// The names tried for the new replacement file: the first from the volume
// identifier, then with 2, 3, ... in place of its last characters.
constexpr uint8_t NamesTried = 32;
uint32_t takenNames = 0;  // bit n - 1: the list has the n-th
constinit ShortString baseName;
constinit ShortString name, text;

// The first eight characters of the volume identifier that the list takes
// in a replacement name, in upper case; "CD" when it has none. Empty
// without a descriptor.
const ShortString& BaseName() {
    if (!baseName.IsEmpty() || DiscVolumeKey() == nullptr) return baseName;
    const ShortString& identifier = DiscVolumeIdentifier();
    for (uint8_t i = 0; i < identifier.Length() && baseName.Length() < LongestReplacementName; ++i) {
        char c = static_cast<char>(tools::UpperCaseTable[static_cast<uint8_t>(identifier[i])]);
        if (!RefusedInName(c)) baseName.Append(c);
    }
    if (baseName.IsEmpty()) baseName.Append("CD");
    return baseName;
}

// The n-th name tried (n from 1).
ShortString& NameTried(uint8_t n) {
    name = BaseName();
    if (n > 1) {
        char digits[3] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), '\0'};
        const char* number = n < 10 ? digits + 1 : digits;
        uint8_t room = static_cast<uint8_t>(LongestReplacementName - (n < 10 ? 1 : 2));
        if (name.Length() > room) name.SetLength(room);
        name.Append(number);
    }
    return name;
}

}  // namespace

void NoteListName(const ShortString& listName) {
    if (BaseName().IsEmpty()) return;
    for (uint8_t n = 1; n <= NamesTried; ++n) {
        const ShortString& tried = NameTried(n);
        if (tried.Length() == listName.Length() && StartsInUpperCase(listName, tried)) takenNames |= uint32_t{1} << (n - 1);
    }
}

void AddCd(bool listExists) {
    if (BaseName().IsEmpty()) EndWithError(NoVolume, rt::ExitNoVolume);
    // A name that neither the list nor a file of the NCD folder has.
    ShortString& target = text;
    // (A device's name, NUL.NCD, would lose the tree.)
    for (uint8_t n = 1;; ++n) {
        if (n > NamesTried) EndWithError(NoFreeName, rt::ExitNotAdded);
        if ((takenNames & (uint32_t{1} << (n - 1))) || NamesDevice(NameTried(n))) continue;
        if (!probes::FileExists(ReplacementFile(target, name))) break;
    }
    const ShortString* cdName = &AddedCdName;
    if (cdName->IsEmpty()) cdName = &DiscVolumeIdentifier();
    if (cdName->IsEmpty()) cdName = &name;
    if (cdName->Length() > LongestCdName) EndWithError(CdNameTooLong, rt::ExitNotAdded);
    ShortString entry = "KEY=";
    entry.Append(*DiscVolumeKey()).Append("\r\nNCD=").Append(name).Append("\r\nNAM=").Append(*cdName).Append("\r\n");
    AppendToList(entry, listExists);
    SetTargetAndEnd(target, "CD-ROM \"\x01\" in die CD-Liste aufgenommen.\r\n\r\n"_said, cdName);
}

}  // namespace torvi
