// Fault injection: the Nth failable call of one source fails, once
// (transient) or from then on (persistent). Each service asks before it
// carries out a call that can fail on a real PC.
#pragma once

#include <stdint.h>

namespace sim {

// Where a fault can be injected: the calls of one service family that can
// fail on a real PC. DOS: the file and memory calls (its dispatch table
// says which); the CD-ROM extension: each device request and absolute read
// for one of its drives; the BIOS: a keystroke stored through the keyboard
// BIOS (INT 16h 05h), which fails as on a full buffer.
enum class FaultSource : uint8_t { Dos, CdromExtension, Bios };

// Makes the Nth failable call of `source` fail with `error` (in the error
// convention of that source: a DOS error code in AX, an extension's error
// code in the request's status word; the BIOS has only AL = 1); with `persistent` every later
// call of the source fails too. nth = 0: nothing fails.
struct FaultPlan {
    FaultSource source = FaultSource::Dos;
    unsigned nth = 0;
    bool persistent = false;
    uint16_t error = 0x1F;  // general failure
};

class Faults {
public:
    explicit Faults(const FaultPlan& plan) : plan_(plan) {}

    // Counts a failable call of `source`; true (with the error to return)
    // when the plan makes this call fail.
    bool ShouldFail(FaultSource source, uint16_t& error);
    bool Fired() const { return fired_; }

private:
    FaultPlan plan_;
    unsigned calls_ = 0;  // failable calls of the plan's source so far
    bool fired_ = false;
};

}  // namespace sim
