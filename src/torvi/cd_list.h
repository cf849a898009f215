// The CD list TORVI.INI in the replacement directory: entries of three keyed
// lines (KEY=, NCD=, NAM=), read one at a time with line-numbered error
// reports; when the list is missing an example list is written instead.
#pragma once

#include <stdint.h>

#include "rt/short_string.h"
#include "rt/text_file.h"

namespace torvi {

using rt::ShortString;

// One entry of the list.
struct CdListEntry {
    // An absolute path without drive, "\" first, no zero byte, not the
    // root; or a volume key, a quote first (disc_volume.h).
    ShortString KeyFile;
    ShortString ReplacementName;  // 1 to 8 characters DOS takes in a name, not a device's
    ShortString CdName;           // 1 to 70 characters
};

inline constexpr const char* CdListName = "TORVI.INI";
inline constexpr uint16_t ListBufferSize = 63000;
inline constexpr uint8_t LongestReplacementName = 8;
inline constexpr uint8_t LongestCdName = 70;

// The list's text file; its 63000-byte buffer lies in a DOS memory block of
// its own, since the program's 64 KiB segment has no room for it.
extern rt::TextFile CdListFile;
// The physical lines read so far, empty lines and comments included: after
// each read the 1-based number of the line just read.
extern int32_t LineNumber;

// Takes the list buffer from DOS; without the memory for it the program
// ends with a message.
void ReserveListBuffer();

// Binds the list to ReplacementDir + "TORVI.INI" and its buffer. When the
// list exists it is opened for reading and LineNumber starts at 0 (one that
// cannot be opened is a list error); when it is missing the example list
// is written there and the program ends. An example that cannot be created
// or written whole is reported, and what was written of it removed.
void OpenCdList();

// Reads up to the next line that is neither empty nor a comment and
// expects it to begin with `key` (any case; one of the list's three keys,
// told apart by their first letters); `value` gets the trimmed rest.
// False only for "KEY=" at the end of the list; every other failure, a
// failed read included, is a list error and does not return.
bool ReadKeyedLine(const char* key, ShortString& value);

// The next entry, checked; false when the list ended where an entry was
// due. A faulty entry is a list error and does not return.
bool ReadListEntry(CdListEntry& entry);

// The reader refuses `c` in a replacement name: a path's character, a
// blank, a control character or one that DOS refuses in a name.
bool RefusedInName(char c);
// `name` is one of DOS's devices (NUL, CON, ...), in any case.
bool NamesDevice(const ShortString& name);

// Writes `entry` (whole lines, each ended by CR LF) behind the list's
// text in one write, or, without a list (`listExists` false), creates the
// list with it. The list's bytes stay as they are: a line end goes in
// front when its last line has none, and an end-of-file character (with
// what follows it, which is no part of the list) moves behind the entry.
// A list that would pass ListBufferSize, or an entry that cannot be
// written whole, ends the program with a message and the list as it was.
void AppendToList(const ShortString& entry, bool listExists);

// Closes the list, reports `message` (as Say takes it, with `value`) with
// the file name and LineNumber and ends the program with ExitListFault;
// the redirection stays as it was.
[[noreturn, gnu::noinline]] void ListError(const char* message, const ShortString* value);
// ListError for a message without a value: the callers pass one argument
// less.
[[noreturn, gnu::noinline]] void ListError(const char* message);

}  // namespace torvi
