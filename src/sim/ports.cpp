#include "sim/ports.h"

#include "sim/bus.h"
#include "sim/hex.h"

namespace sim {

void Ports::Claim(uint16_t first, uint16_t last, PortDevice& device) {
    for (const Range& range : ranges_)
        if (first <= range.last && range.first <= last) bus_.Fail("two devices claim port " + Hex(first, 4));
    ranges_.push_back(Range{first, last, &device});
}

PortDevice* Ports::DeviceAt(uint16_t port) const {
    for (const Range& range : ranges_)
        if (port >= range.first && port <= range.last) return range.device;
    return nullptr;
}

void Ports::Log(bool read, uint16_t port, uint8_t value) {
    LogEntry entry = bus_.NewEntry(read ? LogEntry::Kind::PortRead : LogEntry::Kind::PortWrite);
    entry.port = port;
    entry.value = value;
    bus_.Log(entry);
}

uint8_t Ports::In(uint16_t port) {
    PortDevice* device = DeviceAt(port);
    if (device == nullptr) {
        Log(true, port, 0xFF);
        bus_.Fail("read from port " + Hex(port, 4) + ", where no device is");
    }
    uint8_t value = device->In(port);
    Log(true, port, value);
    return value;
}

// The write is logged before the device sees it, so that a device that
// stops the run leaves it in the log.
void Ports::Out(uint16_t port, uint8_t value) {
    Log(false, port, value);
    PortDevice* device = DeviceAt(port);
    if (device == nullptr) bus_.Fail("write to port " + Hex(port, 4) + ", where no device is");
    device->Out(port, value);
}

}  // namespace sim
