/*
 * Decides when a scenario's events happen and carries them out. The factories build each event
 * through Make with a single trigger set. The machine calls Check after it lets time pass and as
 * DOS takes a call; Check compares the events not yet fired with the clock, the bus's counters or
 * the screen, and hands those due to Fire in list order. fired_ keeps an event from happening
 * twice, and busy_ keeps Check from running inside itself.
 */
#include "sim/events.h"

#include "sim/bus.h"
#include "sim/clock.h"
#include "sim/video_bios.h"

namespace sim {

namespace {

Event Make(std::optional<uint32_t> atTick, std::optional<uint32_t> atStep, std::string onText, std::string what,
           std::vector<Keystroke> keys, std::function<void(Machine&)> action) {
    Event event;
    event.atTick = atTick;
    event.atStep = atStep;
    event.onText = std::move(onText);
    event.what = std::move(what);
    event.keys = std::move(keys);
    event.action = std::move(action);
    return event;
}

}  // namespace

Event Event::AtTick(uint32_t tick, std::string what, std::function<void(Machine&)> action) {
    return Make(tick, std::nullopt, "", std::move(what), {}, std::move(action));
}

Event Event::AtStep(uint32_t step, std::string what, std::function<void(Machine&)> action) {
    return Make(std::nullopt, step, "", std::move(what), {}, std::move(action));
}

Event Event::OnText(std::string text, std::string what, std::function<void(Machine&)> action) {
    return Make(std::nullopt, std::nullopt, std::move(text), std::move(what), {}, std::move(action));
}

Event Event::AtTick(uint32_t tick, std::string what, std::vector<Keystroke> keys) {
    return Make(tick, std::nullopt, "", std::move(what), std::move(keys), nullptr);
}

Event Event::AtStep(uint32_t step, std::string what, std::vector<Keystroke> keys) {
    return Make(std::nullopt, step, "", std::move(what), std::move(keys), nullptr);
}

Event Event::OnText(std::string text, std::string what, std::vector<Keystroke> keys) {
    return Make(std::nullopt, std::nullopt, std::move(text), std::move(what), std::move(keys), nullptr);
}

Event Event::BreakAtDosCall(uint32_t call) {
    Event event = Make(std::nullopt, std::nullopt, "", BreakName, {Keystroke::Break()}, nullptr);
    event.atDosCall = call;
    return event;
}

void Events::Check(bool screenChanged) {
    // An action that calls into the machine must not fire events itself.
    if (busy_) return;
    uint32_t now = clock_.TicksSinceStart();
    for (size_t i = 0; i < events_.size(); ++i) {
        if (fired_[i]) continue;
        const Event& event = events_[i];
        // The first trigger that is set decides alone. The test is >= because time can jump: an
        // event at tick 11 fires at 12 when the clock goes from 10 to 12.
        if (event.atTick) {
            if (now >= *event.atTick) Fire(i);
            continue;
        }
        if (event.atStep) {
            if (bus_.Steps() >= *event.atStep) Fire(i);
            continue;
        }
        if (event.atDosCall) {
            if (bus_.DosCalls() >= *event.atDosCall) Fire(i);
            continue;
        }
        // An event with no trigger and an empty text never fires.
        if (!screenChanged || event.onText.empty()) continue;
        if (screen_.ShowsText(event.onText)) Fire(i);
    }
}

void Events::Fire(size_t index) {
    fired_[index] = true;
    LogEntry entry = bus_.NewEntry(LogEntry::Kind::Event);
    entry.detail = events_[index].what;
    bus_.Log(entry);
    // Set before the keys as well: Ctrl-Break runs the INT 1Bh handler, whose own interrupts pass
    // time and come back to Check.
    busy_ = true;
    for (const Keystroke& key : events_[index].keys) keyboard_.Type(key);
    // Events that only type keys have a null action, which must not be called.
    if (events_[index].action) act_(events_[index]);
    busy_ = false;
}

}  // namespace sim
