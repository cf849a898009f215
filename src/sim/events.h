// The scenario's events: each fires once, at its tick or when its text
// first shows on the screen, and is logged.
#pragma once

#include <functional>
#include <vector>

#include "sim/scenario.h"

namespace sim {

class Bus;
class VideoBios;

class Events {
public:
    // `act` carries out an event's action on the whole machine (the
    // scenario's actions take it); `screen` is searched for the texts.
    Events(Bus& bus, VideoBios& screen, std::vector<Event> events, std::function<void(const Event&)> act)
        : bus_(bus), screen_(screen), events_(std::move(events)), act_(std::move(act)) {
        fired_.assign(events_.size(), false);
    }

    // Fires what is due. The screen is searched only when it changed since
    // the last check.
    void Check(bool screenChanged);

private:
    void Fire(size_t index);

    Bus& bus_;
    VideoBios& screen_;
    std::vector<Event> events_;
    std::function<void(const Event&)> act_;
    std::vector<bool> fired_;
    bool busy_ = false;  // an event's action is running
};

}  // namespace sim
