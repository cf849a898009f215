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

#include <optional>
#include <vector>

#include "pc/machine.h"

namespace sim {

class Bus;
class CallerMemory;
class CdDrive;

// The CD-ROM extension, a resident program on the multiplex interrupt 2Fh.
struct CdromExtensionSetup {
    // Function 150Ch's answer in BX; unset: an extension that does not know
    // the function and leaves BX as it was.
    std::optional<uint16_t> version = 0x0217;  // 2.23, as DOSBox's
    // Function 1500h's answer: BX drive letters, CX the first drive (0 = A:).
    // The extension's drives are the numbers from the first on, as many as
    // the count says; the scenario's CD drives, in the order of their
    // letters, sit behind them one by one. Function 150Bh reports each of
    // those numbers as a CD drive, 150Dh lists them; a request for any
    // other drive, or for one without a CD drive behind it, is refused.
    uint16_t driveCount = 1;
    uint16_t firstDrive = 4;  // E:
};

class CdromExtension {
public:
    // Resident in segment `segment` (its hook at offset 104h, the old vector
    // at 100h). `drives`: the CD drives behind its drive numbers, the
    // first behind setup.firstDrive.
    // `caller`: the program's memory that a call hands over (buffers,
    // headers), checked.
    CdromExtension(Bus& bus, CallerMemory& caller, const CdromExtensionSetup& setup, std::vector<CdDrive*> drives,
                   uint16_t segment);

    // Hooks interrupt 2Fh; the handler found there gets everything else.
    void Load();

private:
    void Call(pc::Registers& regs);
    void DeviceRequest(pc::Registers& regs);
    void AbsoluteRead(pc::Registers& regs);
    // Drive number `drive` is one that function 1500h reports.
    bool OwnDrive(uint16_t drive) const;

    // The CD drive behind drive number `drive`, or null.
    CdDrive* DriveNumbered(uint16_t drive) const;

    Bus& bus_;
    CallerMemory& caller_;
    CdromExtensionSetup setup_;
    std::vector<CdDrive*> drives_;
    uint16_t segment_;
};

}  // namespace sim
