/*
 * Copies a request header's fields out of simulated memory and keeps its address, through which
 * the status word is accessed in place.
 */
#include "sim/device_request.h"

#include "sim/bus.h"

namespace sim::request {

Header Header::Read(Bus& bus, pc::FarPtr at) {
    Header header;
    header.at = at;
    uint32_t linear = at.Linear();
    header.length = bus.Peek(linear + Length);
    header.command = bus.Peek(linear + Command);
    // Read whatever the length; below IoctlLength, transfer and count may come from bytes past the
    // header's end.
    header.transfer = bus.PeekFar(linear + Transfer);
    header.count = bus.PeekWord(linear + Count);
    return header;
}

// Inside Header, plain Status would name this method, not the offset.
uint16_t Header::Status(Bus& bus) const { return bus.PeekWord(at.Linear() + request::Status); }

void Header::SetStatus(Bus& bus, uint16_t status) const { bus.PokeWord(at.Linear() + request::Status, status); }

}  // namespace sim::request
