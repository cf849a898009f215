// The example list that Torvi writes where the CD list is missing: a
// valid list of two entries with comments that explain its form.
#pragma once

namespace torvi {

// Writes the example list into CdListFile, bound to the list's path: the
// file is only ever created, never emptied. An example that cannot be
// created or written whole is reported, what was written of it removed,
// and the program ends.
void WriteExampleList();

}  // namespace torvi
