// The CRT controller (a 6845 or the EGA's and VGA's own) at its address,
// data and status ports: 3B4h, 3B5h, 3BAh in mode 7, 3D4h, 3D5h, 3DAh in
// the colour modes. The status port's bit 0 (horizontal retrace) and bit 3
// (vertical retrace) follow the simulated clock. The video BIOS sets the
// registers directly, as the adapter's own ROM does; a program's port
// accesses go through the machine and its log.
#pragma once

#include <stdint.h>

#include <vector>

#include "sim/service.h"
#include "sim/video_adapter.h"

namespace sim {

class Bus;
class Clock;

class Crtc : public PortDevice {
public:
    Crtc(Bus& bus, const Clock& clock, const AdapterInfo& adapter) : bus_(bus), clock_(clock), adapter_(adapter) {}

    // The adapter's port ranges: 3B4h to 3BAh and 3D4h to 3DAh, where it
    // has them.
    std::vector<PortRange> Ports() const override;
    // The mode set now: its address port (3B4h or 3D4h), and whether it is
    // one of the colour text modes (0 to 3), whose cells a CGA shows snow on.
    void SetMode(uint16_t addressPort, bool colourText) {
        base_ = addressPort;
        colourText_ = colourText;
    }
    uint16_t Base() const { return base_; }

    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;

    uint8_t Register(uint8_t index) const { return registers_[index & 0x1F]; }
    void SetRegister(uint8_t index, uint8_t value) { registers_[index & 0x1F] = value; }
    // Registers 0Eh (high byte) and 0Fh: the cell the cursor blinks in.
    uint16_t CursorCell() const { return static_cast<uint16_t>((registers_[0x0E] << 8) | registers_[0x0F]); }
    void SetCursorCell(uint16_t cell);
    // The beam is returning (status bit 0), so video memory may be written
    // without snow.
    bool InRetrace() const;
    // The program wrote the byte at `linear`: on a CGA a write into its
    // colour text screen outside a retrace shows as snow.
    void ProgramWrote(uint32_t linear);
    // The cursor cell and the snow.
    void Report(RunResult& result) const override;

private:
    uint8_t Status();
    void Check(uint16_t port);

    Bus& bus_;
    const Clock& clock_;
    const AdapterInfo& adapter_;
    uint16_t base_ = 0x3D4;
    bool colourText_ = false;
    uint32_t snowyWrites_ = 0;
    uint8_t index_ = 0;
    uint8_t registers_[0x20] = {};
    uint64_t lastStatusAt_ = 0;
    unsigned statusReadsWithoutTime_ = 0;
};

}  // namespace sim
