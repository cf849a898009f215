// The simulated PC's time. It passes only as the program acts (interrupt
// calls, port accesses, polls of the tick count or the keyboard), by the
// amounts that the scenario sets, so that a wait of many seconds ends in a
// test at once. It keeps the BIOS tick count at 0040:006Ch and the
// midnight flag at 0040:0070h as the timer interrupt would.
#pragma once

#include <stdint.h>

#include "sim/scenario.h"

namespace sim {

class Machine;

namespace timing {
inline constexpr uint32_t TimerClocksPerTick = 65536;
inline constexpr uint32_t TimerClocksPerSecond = 1193182;
inline constexpr uint32_t TicksPerDay = 0x1800B0;  // the BIOS's tick count at midnight
inline constexpr uint32_t TickCountAddress = 0x0040 * 16u + 0x6C;
inline constexpr uint32_t MidnightFlagAddress = 0x0040 * 16u + 0x70;
// The byte that the console's busy-wait loop compares on every pass.
inline constexpr uint32_t DelayLoopAddress = 0x0040 * 16u + 0x00;
}  // namespace timing

class Clock {
public:
    Clock(Machine& machine, const ClockSetup& setup);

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

    Machine& machine_;
    ClockSetup setup_;
    uint64_t elapsed_ = 0;  // timer clocks since the start
    uint32_t tickCount_ = 0;
};

}  // namespace sim
