// The scenario's events: each fires once, at its tick or when its text
// first shows on the screen, and is logged.
#pragma once

#include <vector>

#include "sim/scenario.h"

namespace sim {

class Machine;

class Events {
public:
    Events(Machine& machine, std::vector<Event> events) : machine_(machine), events_(std::move(events)) {
        fired_.assign(events_.size(), false);
    }

    // Fires what is due. The screen is searched only when it changed since
    // the last check.
    void Check(bool screenChanged);

private:
    void Fire(size_t index);

    Machine& machine_;
    std::vector<Event> events_;
    std::vector<bool> fired_;
    bool busy_ = false;  // an event's action is running
};

}  // namespace sim
