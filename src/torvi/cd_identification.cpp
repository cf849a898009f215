#include "torvi/cd_identification.h"

#include "redirector/redirector.h"
#include "rt/text_file.h"
#include "tools/probes.h"
#include "torvi/cd_list.h"
#include "torvi/torvi.h"

namespace torvi {

namespace {

using rt::LineEnd;
using rt::Output;
using rt::Write;

// The entry being looked at.
CdListEntry entry;

ShortString OnDrive(char drive, const ShortString& path) {
    ShortString full;
    full.Append(drive);
    full.Append(path);
    return full;
}

}  // namespace

void IdentifyCd() {
    // Every probe goes to the drive that the redirector watches, as it
    // holds the letter.
    char drive = redirector::RedirectedDrive();
    // Makes DOS look at the disc before the first key is probed; the answer
    // itself does not count.
    probes::DirExists(OnDrive(drive, ":\\"));
    while (ReadListEntry(entry)) {
        ShortString key = ":";
        key.Append(entry.KeyFile);
        if (!probes::FileExists(OnDrive(drive, key))) continue;
        ShortString target = ReplacementDir;
        target.Append(entry.ReplacementName).Append(".NCD");
        ApplyTarget(target);
        Write(Output) << "CD-ROM \"" << entry.CdName << "\" eingestellt." << LineEnd << LineEnd;
        EndProgram(ShortString(), true);
    }
    if (probes::FileExists(OnDrive(drive, OwnTreeProbe))) {
        ApplyTarget(ShortString());
        Write(Output) << "CD-ROM mit TREEINFO.NCD eingestellt." << LineEnd;
    } else {
        ApplyTarget(UnknownCdTarget);
        Write(Output) << "Unbekannte CD-ROM eingestellt." << LineEnd;
    }
    EndProgram(ShortString(), true);
}

}  // namespace torvi
