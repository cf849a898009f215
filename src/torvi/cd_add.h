// TORVI /ADD [name]: the disc in the drive goes into the CD list, keyed by
// its volume, under a replacement name made from the volume identifier,
// and becomes VELMAR's target. A disc that the list already knows is set
// as a plain run sets it.
#pragma once

#include "rt/short_string.h"

namespace torvi {

using rt::ShortString;

// Set by the run when /ADD is given; the CD name given behind it (empty:
// the volume identifier's).
extern bool Adding;
extern ShortString AddedCdName;

// A list entry's replacement name, which the new entry must not take
// (compared as DOS compares names, in any case).
void NoteListName(const ShortString& name);

// Writes the new entry behind the list's last one (`listExists`), or as a
// new list, sets its replacement file as the target and ends the program.
// A disc without a readable descriptor, or an entry that cannot be
// written whole, ends it with a message and the list as it was.
[[noreturn]] void AddCd(bool listExists);

}  // namespace torvi
