#include "torvi/drive_wait.h"

#include "cdrom/cdrom.h"
#include "console/console.h"
#include "pc/bios_data_area.h"
#include "pc/machine.h"
#include "rt/cp437.h"
#include "rt/text_file.h"
#include "door/door.h"
#include "torvi/disc_change.h"
#include "torvi/torvi.h"

namespace torvi {

int32_t Deadline;

namespace {

using rt::operator""_cp437;
using rt::Output;
using rt::Write;

constexpr pc::FarPtr TickCount = pc::bios::Field(pc::bios::TickCount);

constexpr const char* Checking = "Prüfe ..."_cp437;
constexpr const char* MediaChange = "\rMedienwechel wird verarbeitet, bitte warten ...";
constexpr const char* NotReadyYet = "\rLaufwerk noch nicht bereit, bitte warten ...";
// Behind the device's text, when the drive still gives an error past the
// deadline.
constexpr const char* RetryHint = ", neuer Versuch ... (Strg+Pause bricht ab)";

int32_t waitStart;

bool NotReady() {
    uint8_t code = cdrom::DeviceStatus.ErrorCode;
    return code == cdrom::DriveNotReady || code == cdrom::DriveNotReadyToo;
}

void AskForDisc() {
    uint8_t lowestTrack, highestTrack;
    uint32_t leadOut;
    cdrom::GetAudioDiskInfo(lowestTrack, highestTrack, leadOut);
}

// One pass: asks for the disc and decides by the answer. True when the
// wait is over, whether the drive answered or the time ran out.
bool WaitIsOver() {
    door::ClearStatusLine();
    // An error that keeps coming back past the deadline is asked again as
    // before, but the status line names it and the way out: in AUTOEXEC a
    // PC that only says "Prüfe ..." seems to hang.
    if (cdrom::DeviceStatus.Error && TicksAfter(waitStart) > Deadline) {
        rt::WriteText(Output, cdrom::StatusWords());
        door::Show(RetryHint);
    } else {
        door::Show(Checking);
    }
    AskForDisc();
    switch (cdrom::DeviceStatus.ErrorCode) {
        case 0:
            return true;
        case cdrom::InvalidMediaChange:
            door::Show(MediaChange);
            cdrom::ResetDrive();
            // After a successful reset the disc is not asked again.
            return cdrom::DeviceStatus.ErrorCode == 0;
        case cdrom::DriveNotReady:
        case cdrom::DriveNotReadyToo:
            // The deadline stays where the wait's start put it: a drive
            // that first says not ready after other errors may find the
            // time used up.
            if (TicksAfter(waitStart) >= Deadline) return true;
            door::Show(NotReadyYet);
            while (TicksAfter(waitStart) <= Deadline && NotReady()) {
                // Nothing is printed here, but a Ctrl-Break still ends the
                // run at once, not only once the deadline has passed.
                door::HandleBreak();
                AskForDisc();
            }
            return cdrom::DeviceStatus.ErrorCode == 0 || NotReady();
        default:
            // Any other error: asked again at once, for as long as the
            // drive gives it; each pass rewrites the status line and so
            // acts on Ctrl-Break.
            return false;
    }
}

}  // namespace

// One 32-bit load, which the timer interrupt cannot split. Out of line, as
// ChangeDisc: each copy of a far read costs TORVI.COM bytes.
[[gnu::noinline]] int32_t BiosTicks() { return static_cast<int32_t>(pc::ReadDword(TickCount)); }

[[gnu::noinline]] int32_t TicksAfter(int32_t start) {
    int32_t now = BiosTicks();
    return now < start ? now + TicksPerDay : now;
}

void WaitUntilReady() {
    // An error before the first request: the CD-ROM module found no usable
    // extension at start, and no request can reach a drive.
    if (!cdrom::DeviceStatus.Error) {
        waitStart = BiosTicks();
        Deadline = waitStart + ReadyPatience;
        while (!WaitIsOver()) {
        }
        door::ClearStatusLine();
    }
    if (cdrom::DeviceStatus.Error) {
        ApplyTarget(NoText);
        door::CheckDevice();  // ends the program with the device's text
    }
}

}  // namespace torvi
