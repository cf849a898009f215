// The scenario's events: each fires once, at its tick or when its text
// first shows on the screen, and is logged.
#pragma once

#include <stdint.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/keyboard_bios.h"

namespace sim {

class Bus;
class Clock;
class Machine;
class VideoBios;

// Something that happens to the PC while the program runs: at a tick
// (counted from the program's start) or when a text first shows on the
// screen. `what` names it in the log.
struct Event {
    std::optional<uint32_t> atTick;
    // Or at the program's Nth step: a software interrupt or a port access
    // (every key read and every screen write statement is one or more).
    std::optional<uint32_t> atStep;
    // Or as DOS takes its Nth call (a call that a resident program passes
    // on to it counts too), before it looks at the call.
    std::optional<uint32_t> atDosCall;
    std::string onText;  // code page 437, within one screen row
    std::string what;
    // What it does: types `keys` at once, as a user quick at the keyboard,
    // then runs `action`, if any, on the whole machine.
    std::vector<Keystroke> keys;
    std::function<void(Machine&)> action;

    static Event AtTick(uint32_t tick, std::string what, std::function<void(Machine&)> action);
    static Event OnText(std::string text, std::string what, std::function<void(Machine&)> action);
    static Event AtStep(uint32_t step, std::string what, std::function<void(Machine&)> action);
    // Events that only type keys.
    static Event AtTick(uint32_t tick, std::string what, std::vector<Keystroke> keys);
    static Event OnText(std::string text, std::string what, std::vector<Keystroke> keys);
    static Event AtStep(uint32_t step, std::string what, std::vector<Keystroke> keys);
    // The user presses Ctrl-Break.
    static Event BreakAt(uint32_t tick) { return AtTick(tick, BreakName, {Keystroke::Break()}); }
    static Event BreakOn(std::string text) { return OnText(std::move(text), BreakName, {Keystroke::Break()}); }
    static Event BreakAtStep(uint32_t step) { return AtStep(step, BreakName, {Keystroke::Break()}); }
    static Event BreakAtDosCall(uint32_t call);
    static constexpr const char* BreakName = "Ctrl-Break";
};

class Events {
public:
    // `keyboard` takes an event's keys, `act` carries out its action on the
    // whole machine (the scenario's actions take it); `screen` is searched
    // for the texts.
    Events(Bus& bus, const Clock& clock, VideoBios& screen, KeyboardBios& keyboard, std::vector<Event> events,
           std::function<void(const Event&)> act)
        : bus_(bus),
          clock_(clock),
          screen_(screen),
          keyboard_(keyboard),
          events_(std::move(events)),
          act_(std::move(act)) {
        fired_.assign(events_.size(), false);
    }

    // Fires what is due. The screen is searched only when it changed since
    // the last check.
    void Check(bool screenChanged);

private:
    void Fire(size_t index);

    Bus& bus_;
    const Clock& clock_;
    VideoBios& screen_;
    KeyboardBios& keyboard_;
    std::vector<Event> events_;
    std::function<void(const Event&)> act_;
    std::vector<bool> fired_;
    bool busy_ = false;  // an event's action is running
};

}  // namespace sim
