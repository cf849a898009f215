// The description of one simulated PC for one program run: the set-up of
// each of its parts, put together as the machine puts the parts together
// (machine.h). DOS's drives and the program that it loads are the fields
// of DosSetup and ProgramSetup (dos.h).
#pragma once

#include <stdint.h>

#include <map>
#include <optional>
#include <vector>

#include "sim/cd_drive.h"
#include "sim/cdrom_extension.h"
#include "sim/clock.h"
#include "sim/dos.h"
#include "sim/events.h"
#include "sim/faults.h"
#include "sim/keyboard_bios.h"
#include "sim/resident_redirector.h"
#include "sim/video_bios.h"

namespace sim {

struct Scenario : DosSetup, ProgramSetup {
    std::optional<RedirectorSetup> redirector;
    // The CD-ROM extension, loaded before the program (and before the
    // redirector).
    std::optional<CdromExtensionSetup> cdromExtension;
    // The CD drives among `drives`, by their letter; a CD drive without an
    // entry has the default set-up. A PC without a CD drive still has one
    // drive behind the extension, which DOS does not know: its set-up is
    // the entry of letter 0.
    std::map<char, CdDriveSetup> cdDrives;
    FaultPlan faults;
    ClockSetup clock;
    std::vector<Event> events;
    VideoSetup video;
    KeyboardSetup keyboard;
    uint8_t modelByte = 0xFC;  // at F000:FFFEh; FCh: AT class
};

}  // namespace sim
