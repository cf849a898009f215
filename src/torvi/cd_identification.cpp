#include "torvi/cd_identification.h"

#include "door/door.h"
#include "redirector/control_block.h"
#include "rt/text_file.h"
#include "tools/probes.h"
#include "torvi/cd_add.h"
#include "torvi/cd_list.h"
#include "torvi/disc_volume.h"
#include "torvi/torvi.h"

namespace torvi {

namespace {

using rt::LineEnd;
using rt::Output;
using rt::Write;

// The CD's own tree file under the one spelling that the redirector leaves
// alone, so that the probe reaches the file on the CD itself whatever the
// target.
constexpr redirector::RootPath OwnTreeProbe = redirector::InRoot(redirector::OwnTreeProbeName);

// The entry being looked at, and the probe path or target being built.
constinit CdListEntry entry;
constinit ShortString path;

// The drive letter, then `rest`.
ShortString& OnDrive(char drive, const char* rest) {
    path.Clear();
    path.Append(drive).Append(rest);
    return path;
}

}  // namespace

void IdentifyCd() {
    // Every probe goes to the drive that the redirector watches, as it
    // holds the letter.
    char drive = WatchedDrive;
    // Makes DOS look at the disc before the first key is probed; the answer
    // itself does not count.
    probes::DirExists(OnDrive(drive, ":\\"));
    while (ReadListEntry(entry)) {
        // A long list takes a while: a Ctrl-Break ends it at the next entry.
        door::HandleBreak();
        // A volume key costs no probe: the disc's descriptor, read once,
        // answers it.
        bool found = entry.KeyFile[0] == VolumeKeyMark ? VolumeMatches(entry.KeyFile)
                                                       : probes::FileExists(OnDrive(drive, ":").Append(entry.KeyFile));
        if (!found) {
            if (Adding) NoteListName(entry.ReplacementName);
            continue;
        }
        if (Adding) Say("Die CD-ROM steht schon in der CD-Liste.\r\n"_said);
        SetTargetAndEnd(ReplacementFile(path, entry.ReplacementName), "CD-ROM \"\x01\" eingestellt.\r\n\r\n"_said,
                        &entry.CdName);
    }
    if (Adding) AddCd(true);
    if (probes::FileExists(OnDrive(drive, OwnTreeProbe.text))) SetTargetAndEnd(NoText, "CD-ROM mit TREEINFO.NCD eingestellt.\r\n"_said);
    path.Clear();
    path.Append(UnknownCdTarget);
    SetTargetAndEnd(path, "Unbekannte CD-ROM eingestellt.\r\n"_said);
}

}  // namespace torvi
