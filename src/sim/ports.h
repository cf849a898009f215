// The I/O ports of the simulated PC: each range belongs to one device
// (service.h), and every access is logged; an access to a port that no
// device owns stops the run.
#pragma once

#include <stdint.h>

#include <vector>

#include "sim/service.h"

namespace sim {

class Bus;

class Ports {
public:
    explicit Ports(Bus& bus) : bus_(bus) {}

    // Gives `device` the ports `first` to `last`; two devices on one port
    // stop the run.
    void Claim(uint16_t first, uint16_t last, PortDevice& device);
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t value);

private:
    struct Range {
        uint16_t first, last;
        PortDevice* device;
    };
    PortDevice* DeviceAt(uint16_t port) const;
    void Log(bool read, uint16_t port, uint8_t value);

    Bus& bus_;
    std::vector<Range> ranges_;
};

}  // namespace sim
