// The disc's volume: the volume identifier and creation time that its ISO
// 9660 primary volume descriptor (sector 16) holds, and that tell pressed
// discs apart where their files do not. A volume key of the CD list names
// one in the form
//     KEY="SPIELE_1" 1995-10-12-14-30-00-00
// the identifier in quotes, then the creation time (year, month, day,
// hours, minutes, seconds, hundredths); without the time any disc of that
// identifier matches. A key file always begins with "\", so neither is
// ever taken for the other.
#pragma once

#include "rt/short_string.h"

namespace torvi {

using rt::ShortString;

inline constexpr char VolumeKeyMark = '"';
inline constexpr uint8_t LongestVolumeIdentifier = 32;

// Checks the volume key `key` (a KEY= value that begins with a quote):
// the fault as a list error's message, or null for a sound key, which is
// then brought into the form that VolumeMatches takes (upper case, the
// identifier trimmed).
const char* CheckVolumeKey(ShortString& key);

// The disc in the drive has the volume that the checked key `key` names.
// The descriptor is read once a run, when first asked for.
bool VolumeMatches(const ShortString& key);

// The disc's volume key as the list writes it, the identifier in its own
// case, with the time; null for a disc without a readable descriptor.
const ShortString* DiscVolumeKey();
// The identifier alone, once DiscVolumeKey found it.
const ShortString& DiscVolumeIdentifier();

}  // namespace torvi
