// Channel 2 of the interval timer (the 8253 or 8254): its mode register at
// port 43h and its counter at 42h, which the speaker's tone comes from.
// Channels 0 and 1 drive the clock and the memory refresh; a program that
// programs them stops the run.
#pragma once

#include <stdint.h>

#include "sim/run_result.h"
#include "sim/service.h"

namespace sim {

class Bus;

class IntervalTimer : public PortDevice {
public:
    explicit IntervalTimer(Bus& bus) : bus_(bus) {}

    std::vector<PortRange> Ports() const override { return {{0x42, 0x43}}; }
    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;

    // Channel 2's divisor (the tone is 1193182 Hz divided by it), 0 until
    // the program loaded one, and its mode (3: square wave).
    uint16_t Divisor() const { return divisor_; }
    uint8_t Mode() const { return mode_; }
    void Report(RunResult& result) const override { result.speakerDivisor = divisor_; }

private:
    Bus& bus_;
    // As the BIOS's start-up beep leaves channel 2: low then high byte,
    // square wave; its divisor differs from BIOS to BIOS and stands at 0.
    uint8_t access_ = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool highNext_ = false;
    uint8_t mode_ = 3;
    uint16_t divisor_ = 0;
};

}  // namespace sim
