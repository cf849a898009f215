#include "torvi/example_list.h"

#include "rt/cp437.h"
#include "rt/text_file.h"
#include "tools/tools.h"
#include "torvi/cd_list.h"
#include "torvi/packed_texts.h"
#include "torvi/torvi.h"

namespace torvi {

namespace {

using rt::operator""_cp437;

constexpr const char* ExampleNotWritten = "Kann Beispieldatei nicht anlegen"_said;

}  // namespace

// Writes the example list through the list buffer: one DOS write, when the
// file is closed. The file is only ever created, never emptied: when the
// probe missed a list that is there (a drive that failed for a moment), the
// user's list stays. An example that could not be written whole (a full
// disk writes what fits) is removed again, so that the next run writes it
// anew instead of reading a cut list.
void WriteExampleList() {
    rt::RewriteNew(CdListFile);
    if (rt::IsOpen(CdListFile)) {
        WriteExampleText();
        rt::Close(CdListFile);
        if (rt::IoResult() == 0) return;
        rt::Erase(CdListFile);
    }
    EndWithError(ExampleNotWritten, rt::ExitListFault);
}

}  // namespace torvi
