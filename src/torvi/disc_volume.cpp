#include "torvi/disc_volume.h"

#include "cdrom/cdrom.h"
#include "pc/machine.h"
#include "rt/cp437.h"
#include "tools/tools.h"
#include "torvi/messages.h"
#include "torvi/torvi.h"

namespace torvi {

namespace {

using rt::operator""_cp437;

constexpr uint32_t PrimaryDescriptorSector = 16;
// The descriptor's head: type 1 (primary), "CD001", version 1.
constexpr char DescriptorHead[] = "\x01" "CD001\x01";
constexpr uint16_t IdentifierOffset = 40;
constexpr uint16_t CreatedOffset = 813;  // 16 digits, YYYYMMDDhhmmsscc, then the time zone
// The time as a key writes it: the digits with a dash after the year and
// after each pair.
constexpr char TimeForm[] = "0000-00-00-00-00-00-00";
constexpr uint8_t TimeLength = sizeof TimeForm - 1;

constexpr const char* NoClosingQuote = "Datenträgerbezeichnung in Anführungszeichen erwartet"_said;
constexpr const char* IdentifierTooLong = "Datenträgerbezeichnung ist zu lang"_said;
constexpr const char* BadTime = "Zeit in der Form 1995-10-12-14-30-00-00 erwartet"_said;

enum class Read : uint8_t { NotYet, Readable, Unreadable };
Read state = Read::NotYet;
// The disc's volume key, upper case, and its identifier as it is.
constinit ShortString discKey;  // as the list writes it
constinit ShortString discIdentifier;

// The sector read, in the program's own memory.
uint8_t sector[cdrom::SectorSize];

void ReadVolume() {
    if (state != Read::NotYet) return;
    state = Read::Unreadable;
    if (!cdrom::ReadSector(PrimaryDescriptorSector, pc::AddressOf(sector))) return;
    for (uint8_t i = 0; i < sizeof DescriptorHead - 1; ++i)
        if (sector[i] != static_cast<uint8_t>(DescriptorHead[i])) return;
    for (uint8_t i = 0; i < LongestVolumeIdentifier; ++i)
        discIdentifier.Append(static_cast<char>(sector[IdentifierOffset + i]));
    tools::TrimBlanks(discIdentifier);
    // A control character would end or break the list's line.
    for (uint8_t i = 0; i < discIdentifier.Length(); ++i)
        if (static_cast<uint8_t>(discIdentifier[i]) < ' ') return;
    discKey.Append(VolumeKeyMark).Append(discIdentifier).Append(VolumeKeyMark).Append(' ');
    // A time that is no digits (some discs leave it blank) reads as zeros,
    // the unspecified time.
    const uint8_t* digit = &sector[CreatedOffset];
    for (char form : TimeForm) {
        if (form == '\0') break;
        char c = form;
        if (form != '-') {
            c = static_cast<char>(*digit++);
            if (c < '0' || c > '9') c = '0';
        }
        discKey.Append(c);
    }
    state = Read::Readable;
}

}  // namespace

const char* CheckVolumeKey(ShortString& key) {
    // The identifier between the first and the last quote, the time behind.
    uint8_t quote = key.Length();
    while (--quote > 0 && key[quote] != VolumeKeyMark) {
    }
    if (quote == 0) return NoClosingQuote;
    ShortString time = tools::RestAfter(key, static_cast<uint8_t>(quote + 1));
    tools::TrimBlanks(time);
    // The opening quote as a blank: the trim takes it with the blanks
    // behind it.
    key.SetLength(quote);
    key.Set(0, ' ');
    tools::TrimBlanks(key);
    if (key.Length() > LongestVolumeIdentifier) return IdentifierTooLong;
    if (!time.IsEmpty()) {
        if (time.Length() != TimeLength) return BadTime;
        for (uint8_t i = 0; i < TimeLength; ++i) {
            char c = time[i];
            if (TimeForm[i] == '-' ? c != '-' : c < '0' || c > '9') return BadTime;
        }
    }
    // In the disc key's form, to be compared with it whole.
    ShortString identifier = tools::UpperCase(key);
    key.Clear();
    key.Append(VolumeKeyMark).Append(identifier).Append(VolumeKeyMark);
    if (!time.IsEmpty()) key.Append(' ').Append(time);
    return nullptr;
}

bool VolumeMatches(const ShortString& key) {
    ReadVolume();
    // A key without a time: the disc key up to its time. The disc key in
    // upper case, a character at a time.
    uint8_t length = key.Length();
    return state == Read::Readable &&
           (length == discKey.Length() || length + 1 + TimeLength == discKey.Length()) &&
           StartsInUpperCase(discKey, key);
}

const ShortString* DiscVolumeKey() {
    ReadVolume();
    return state == Read::Readable ? &discKey : nullptr;
}

const ShortString& DiscVolumeIdentifier() { return discIdentifier; }

}  // namespace torvi
