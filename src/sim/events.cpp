/*
 * Builds scenario events that wait for a clock tick, a step count or a text, and fires the due
 * ones at each check. Check walks the list in order, skips what has fired and passes a due event
 * to Fire, which logs it and hands it to act_.
 */
#include "sim/events.h"

#include "sim/bus.h"
#include "sim/video_bios.h"

namespace sim {

Event Event::AtTick(uint32_t tick, std::string what, std::function<void(Machine&)> action) {
    Event event;
    event.atTick = tick;
    event.what = std::move(what);
    event.action = std::move(action);
    return event;
}

Event Event::AtStep(uint32_t step, std::string what, std::function<void(Machine&)> action) {
    Event event;
    event.atStep = step;
    event.what = std::move(what);
    event.action = std::move(action);
    return event;
}

Event Event::OnText(std::string text, std::string what, std::function<void(Machine&)> action) {
    Event event;
    event.onText = std::move(text);
    event.what = std::move(what);
    event.action = std::move(action);
    return event;
}

void Events::Check(bool screenChanged) {
    // An action that calls into the machine must not fire events itself.
    if (busy_) return;
    uint32_t now = bus_.Time().TicksSinceStart();
    for (size_t i = 0; i < events_.size(); ++i) {
        if (fired_[i]) continue;
        const Event& event = events_[i];
        // The tests are "at or after", so an event passed over between two checks still fires: one
        // for tick 100 fires at 103 if the checks fall at 99 and 103.
        if (event.atTick) {
            if (now >= *event.atTick) Fire(i);
            continue;
        }
        if (event.atStep) {
            if (bus_.Steps() >= *event.atStep) Fire(i);
            continue;
        }
        if (!screenChanged || event.onText.empty()) continue;
        if (screen_.ShowsText(event.onText)) Fire(i);
    }
}

void Events::Fire(size_t index) {
    fired_[index] = true;
    LogEntry entry = bus_.NewEntry(LogEntry::Kind::Event);
    entry.detail = events_[index].what;
    bus_.Log(entry);
    busy_ = true;
    if (events_[index].action) act_(events_[index]);
    busy_ = false;
}

}  // namespace sim
