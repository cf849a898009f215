// The simulated PC's time. It passes only as the program acts (interrupt
// calls, port accesses, polls of the tick count or the keyboard), by the
// amounts that the scenario sets, so that a wait of many seconds ends in a
// test at once. It keeps the BIOS tick count and the midnight flag
// (bda::TickCount, bda::MidnightFlag) as the timer interrupt would.
#pragma once

#include <stdint.h>

#include "sim/scenario.h"

namespace sim {

class Bus;

namespace timing {
inline constexpr uint32_t TimerClocksPerTick = 65536;
inline constexpr uint32_t TimerClocksPerSecond = 1193182;
inline constexpr uint32_t TicksPerDay = 0x1800B0;  // the BIOS's tick count at midnight
}  // namespace timing

class Clock {
public:
    Clock(Bus& bus, const ClockSetup& setup);

    // Sets the BIOS fields for the start of the run.
    void Reset();
    // Lets `timerClocks` pass.
    void Advance(uint32_t timerClocks);
    // Timer clocks since the program's start.
    uint64_t Elapsed() const { return elapsed_; }
    // Whole ticks since the program's start.
    uint32_t TicksSinceStart() const { return static_cast<uint32_t>(elapsed_ / timing::TimerClocksPerTick); }

private:
    void StoreTickCount();

    Bus& bus_;
    ClockSetup setup_;
    uint64_t elapsed_ = 0;  // timer clocks since the start
    uint32_t tickCount_ = 0;
};

}  // namespace sim
