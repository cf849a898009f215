// File, directory and environment probes. They ask DOS or read the
// environment block, print nothing and never end the program.
#pragma once

#include "rt/short_string.h"
#include "rt/text_file.h"

namespace probes {

using rt::ShortString;

// DOS can read the attributes of `name` (files and directories alike).
bool FileExists(const ShortString& name);
// The NUL device can be opened inside the directory `name`. A name longer
// than 251 characters leaves no room for "\NUL" and is refused: false.
bool DirExists(const ShortString& name);
// Closes `file` if it is open and then drops the pending I/O result; a file
// that is bound and closed is left alone, its pending result too.
void CloseIfOpen(rt::TextFile& file);
// The value of the environment variable `name` (looked up by its first 31
// characters, a-z taken as capitals); empty when it is not set.
ShortString GetEnv(const ShortString& name);

}  // namespace probes
