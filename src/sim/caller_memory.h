// The blocks of memory that a call hands to a service: a read or write
// buffer, a name, a text, the DTA, a request header and its transfer
// buffer. The services reach them only through CallerMemory, which first
// makes sure that the block lies within its segment and within one block of
// memory that the program owns (OwnedMemory, which DOS keeps): its own block
// from the prefix on, its environment, the blocks it allocated and has not
// freed.
// Anything else stops the run, naming the call and the range: on a real PC
// such a call would read or overwrite someone else's memory unseen.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace sim {

class Bus;

// A block of memory that the program owns: its own block from the prefix
// on, a block it allocated, its environment; or the memory of a resident
// program loaded before it, whose own calls (the redirector's names) hand
// blocks of it on.
struct OwnedBlock {
    uint16_t segment;
    uint16_t paragraphs;
    const char* what;
};

// Who knows which memory the program owns (DOS).
class OwnedMemory {
public:
    virtual std::optional<OwnedBlock> OwnedBlockAt(uint32_t linear) const = 0;

protected:
    ~OwnedMemory() = default;
};

// The call that hands a block over, as a refusal names it.
struct CallName {
    const char* who;     // the service
    uint8_t interrupt;   // 21h, 2Fh
    bool byAx;           // the function is AX (2Fh), not AH (21h)
    pc::Registers regs;  // on entry
};

class CallerMemory {
public:
    CallerMemory(Bus& bus, const OwnedMemory& owned) : bus_(bus), owned_(owned) {}

    // Stops the run unless the `size` bytes at `at` lie in the program's
    // memory; `what` names the block ("the read buffer").
    void Check(const CallName& call, pc::FarPtr at, uint32_t size, const char* what);
    std::string Read(const CallName& call, pc::FarPtr at, uint32_t size, const char* what);
    void Write(const CallName& call, pc::FarPtr at, std::string_view bytes, const char* what);
    // The bytes at `at` up to the first `end` (which is not included), all
    // of them and `end` in the program's memory; nothing when the segment
    // ends first.
    std::optional<std::string> Until(const CallName& call, pc::FarPtr at, char end, const char* what);

private:
    [[noreturn]] void Refuse(const CallName& call, pc::FarPtr at, uint32_t size, const char* what);

    Bus& bus_;
    const OwnedMemory& owned_;
};

}  // namespace sim
