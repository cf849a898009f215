// Fault injection: the Nth failable call of one source fails, once
// (transient) or from then on (persistent). Each service asks before it
// carries out a call that can fail on a real PC.
#pragma once

#include <stdint.h>

#include "sim/scenario.h"

namespace sim {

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
