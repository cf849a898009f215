#include "sim/crtc.h"

#include <cstdio>
#include <string>

#include "sim/bus.h"
#include "sim/clock.h"
#include "sim/hex.h"
#include "sim/memory_map.h"
#include "sim/run_result.h"

namespace sim {

namespace {

// A scan line lasts about 76 timer clocks (15.7 kHz), a frame 19886 (60
// Hz); the retraces take the end of each.
constexpr uint32_t LineClocks = 76, LineRetraceFrom = 60;
constexpr uint32_t FrameClocks = 19886, FrameRetraceFrom = 18700;
constexpr uint16_t StatusOffset = 6;
constexpr unsigned MostStatusReadsWithoutTime = 100000;

}  // namespace

std::vector<PortRange> Crtc::Ports() const {
    std::vector<PortRange> ports;
    if (adapter_.monoCrtcPort != 0) ports.push_back(PortRange{0x3B4, 0x3BA});
    if (adapter_.colourCrtcPort != 0) ports.push_back(PortRange{0x3D4, 0x3DA});
    return ports;
}

void Crtc::SetCursorCell(uint16_t cell) {
    registers_[0x0E] = static_cast<uint8_t>(cell >> 8);
    registers_[0x0F] = static_cast<uint8_t>(cell);
}

// The adapter answers at the ports of its current mode only; the ports in
// between (mode control, colour select, light pen) are not simulated.
void Crtc::Check(uint16_t port) {
    if (port != base_ && port != base_ + 1 && port != base_ + StatusOffset)
        bus_.Fail("port " + Hex(port, 4) + " of the " + adapter_.name + " is not simulated (the CRT controller is at " +
                  Hex(base_, 4) + ")");
}

bool Crtc::InRetrace() const {
    uint64_t now = clock_.Elapsed();
    return now % LineClocks >= LineRetraceFrom || now % FrameClocks >= FrameRetraceFrom;
}

void Crtc::Report(RunResult& result) const {
    result.hardwareCursor = CursorCell();
    result.snowyWrites = snowyWrites_;
}

void Crtc::ProgramWrote(uint32_t linear) {
    if (adapter_.kind == Adapter::Cga && colourText_ && linear >= layout::ColourText &&
        linear < layout::VideoMemoryEnd && !InRetrace())
        ++snowyWrites_;
}

uint8_t Crtc::Status() {
    uint64_t now = clock_.Elapsed();
    // A wait for the retrace in a machine where no time passes would never end.
    statusReadsWithoutTime_ = now == lastStatusAt_ ? statusReadsWithoutTime_ + 1 : 0;
    lastStatusAt_ = now;
    if (statusReadsWithoutTime_ > MostStatusReadsWithoutTime)
        bus_.Fail("the program waits for a retrace, but no time passes on a port access");
    // Bit 0 during either retrace, bit 3 during the vertical one.
    return static_cast<uint8_t>((InRetrace() ? 0x01 : 0) | (now % FrameClocks >= FrameRetraceFrom ? 0x08 : 0));
}

uint8_t Crtc::In(uint16_t port) {
    Check(port);
    if (port == base_ + StatusOffset) return Status();
    if (port == base_) return index_;
    return Register(index_);
}

void Crtc::Out(uint16_t port, uint8_t value) {
    Check(port);
    if (port == base_) {
        index_ = value;
    } else if (port == base_ + 1) {
        SetRegister(index_, value);
    } else {
        bus_.Fail("a write to the CRT status port " + Hex(port, 4));
    }
}

}  // namespace sim
