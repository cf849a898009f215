#include "sim/clock.h"

#include "sim/bus.h"
#include "sim/memory_map.h"

namespace sim {

using namespace timing;

Clock::Clock(Bus& bus, const ClockSetup& setup) : bus_(bus), setup_(setup) {}

void Clock::Reset() {
    elapsed_ = 0;
    tickCount_ = setup_.startTicks % TicksPerDay;
    bus_.Poke(bda::MidnightFlag, 0);
    StoreTickCount();
}

void Clock::Advance(uint32_t timerClocks) {
    uint32_t before = TicksSinceStart();
    elapsed_ += timerClocks;
    for (uint32_t tick = before; tick < TicksSinceStart(); ++tick) {
        // What the timer interrupt does on each tick: count, and at the
        // day's end start again from zero and set the midnight flag.
        if (++tickCount_ == TicksPerDay) {
            tickCount_ = 0;
            bus_.Poke(bda::MidnightFlag, 1);
        }
    }
    if (TicksSinceStart() != before) StoreTickCount();
}

void Clock::StoreTickCount() {
    for (uint32_t i = 0; i < 4; ++i) bus_.Poke(bda::TickCount + i, static_cast<uint8_t>(tickCount_ >> (8 * i)));
}

}  // namespace sim
