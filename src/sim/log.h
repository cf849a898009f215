// The log of a run: what the program asked of the simulated PC (its
// interrupts, its port accesses), what happened to it (events, critical
// errors, writes into a watched block) and the device requests that reached
// the CD-ROM extension, each stamped with the tick when it came.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "pc/machine.h"

namespace sim {

struct LogEntry {
    enum class Kind : uint8_t { Interrupt, CriticalError, BlockWrite, PortRead, PortWrite, Event, DeviceRequest } kind;
    uint8_t number = 0;   // interrupt number
    pc::Registers in{};   // registers on entry (block writes: bx = offset, ax = value)
    pc::Registers out{};  // registers on return
    bool interruptsEnabled = true;
    std::string detail;  // a file name, the offset of a block write, the event, ...
    uint16_t port = 0;   // port reads and writes
    uint8_t value = 0;   // the byte read or written
    uint32_t tick = 0;   // ticks since the program's start when it happened
    // Device requests that reached the CD-ROM extension (in: the registers
    // of the call, ES:BX the header, CX the drive; out: as it returned): the
    // header as sent, as long as its length byte says, and the control block
    // at its transfer address as sent, as long as its count says (at most
    // 256 bytes); the status word the request left; `detail` says what the
    // drive did.
    std::string header;
    std::string controlBlock;
    uint16_t status = 0;
};

// The entries in the order they came (kept in `entries`, the run result's
// log), and the program's interrupt being answered now, whose entry a
// service may describe.
class RunLog {
public:
    explicit RunLog(std::vector<LogEntry>& entries) : entries_(entries) {}

    // Adds `entry` stamped with `tick`; returns its index.
    size_t Add(LogEntry entry, uint32_t tick) {
        entry.tick = tick;
        entries_.push_back(std::move(entry));
        return entries_.size() - 1;
    }
    // The program's interrupt at `index` is being answered until EndCall,
    // which gets back the one answered before (a call within a call).
    size_t BeginCall(size_t index) {
        size_t outer = served_;
        served_ = index;
        return outer;
    }
    void EndCall(size_t outer, const pc::Registers& out) {
        entries_[served_].out = out;
        served_ = outer;
    }
    void DescribeCall(const std::string& detail) {
        if (served_ < entries_.size()) entries_[served_].detail = detail;
    }

private:
    std::vector<LogEntry>& entries_;
    size_t served_ = SIZE_MAX;
};

}  // namespace sim
