// Port 61h, the system control port: bit 0 gates timer channel 2 and bit
// 1 connects the speaker to it; the speaker sounds while both are set.
// The other bits are kept as written.
#pragma once

#include <stdint.h>

#include "sim/run_result.h"
#include "sim/service.h"

namespace sim {

class Speaker : public PortDevice {
public:
    std::vector<PortRange> Ports() const override { return {{0x61, 0x61}}; }
    uint8_t In(uint16_t) override { return value_; }
    void Out(uint16_t, uint8_t value) override { value_ = value; }
    bool Sounding() const { return (value_ & 3) == 3; }
    void Report(RunResult& result) const override { result.speakerOn = Sounding(); }

private:
    uint8_t value_ = 0x30;  // bits 4 and 5 as an AT may show them at rest
};

}  // namespace sim
