// A device request as the CD-ROM extension hands it to a drive's device
// driver (INT 2Fh AX = 1510h, ES:BX the header): the fields of the request
// header that the simulated extension and drive read and write, and the
// status words of the driver protocol.
#pragma once

#include <stdint.h>

#include "pc/machine.h"

namespace sim {
class Bus;
}

namespace sim::request {

// Offsets in the request header.
inline constexpr uint16_t Length = 0;     // byte: the header's length
inline constexpr uint16_t Command = 2;    // byte: the command code
inline constexpr uint16_t Status = 3;     // word: what the driver answers
inline constexpr uint16_t Transfer = 14;  // far pointer: an IOCTL's control block
inline constexpr uint16_t Count = 18;     // word: the control block's length
// An IOCTL request's header reaches at least to the end of its count.
inline constexpr uint16_t IoctlLength = 20;

// Command codes.
inline constexpr uint8_t IoctlInput = 3;
inline constexpr uint8_t IoctlOutput = 12;

// The header's fields as the extension finds them when the request comes,
// read once and handed to the drive; the status word goes back where the
// header lies.
struct Header {
    pc::FarPtr at;
    uint8_t length = 0;
    uint8_t command = 0;
    pc::FarPtr transfer{};  // an IOCTL's control block
    uint16_t count = 0;     // its length

    static Header Read(Bus& bus, pc::FarPtr at);
    uint16_t Status(Bus& bus) const;
    void SetStatus(Bus& bus, uint16_t status) const;
};

}  // namespace sim::request

namespace sim {

// Status words of the device driver protocol: the bits, and the error
// codes of the low byte.
namespace cdstatus {
enum : uint16_t { Error = 0x8000, Busy = 0x0200, Done = 0x0100 };
enum : uint8_t { NotReady = 2, UnknownCommand = 3, BadLength = 5, MediaChanged = 15 };
}  // namespace cdstatus

}  // namespace sim
