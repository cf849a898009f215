// The CD-ROM extension (MSCDEX) as a resident program of the simulated PC:
// loaded before the program, it hooks the multiplex interrupt 2Fh, answers
// functions 1500h (drives), 1508h (absolute read), 150Bh (drive check),
// 150Ch (version), 150Dh (drive letters) and 1510h (device request) and passes every other AH on
// to the handler it replaced, as the real one does. A device request for
// one of its drives goes to that drive's driver (see cd_drive.h); each one
// is logged with its header and control block as sent, and each one is a
// failable call of FaultSource::CdromExtension; so is each absolute read
// (logged as a request without a header).
#pragma once

#include <stdint.h>

#include <vector>

#include "pc/machine.h"
#include "sim/scenario.h"

namespace sim {

class CdDrive;
class Bus;

class CdromExtension {
public:
    // Resident in segment `segment` (its hook at offset 104h, the old vector
    // at 100h). `drives`: the CD drives behind its drive numbers, the
    // first behind setup.firstDrive.
    CdromExtension(Bus& bus, const CdromExtensionSetup& setup, std::vector<CdDrive*> drives, uint16_t segment);

    // Hooks interrupt 2Fh; the handler found there gets everything else.
    void Load();

private:
    void Call(pc::Registers& regs);
    void DeviceRequest(pc::Registers& regs);
    void AbsoluteRead(pc::Registers& regs);
    // Drive number `drive` is one that function 1500h reports.
    bool OwnDrive(uint16_t drive) const;

    Bus& bus_;
    CdromExtensionSetup setup_;
    std::vector<CdDrive*> drives_;
    uint16_t segment_;
};

}  // namespace sim
