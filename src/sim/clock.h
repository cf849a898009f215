// The simulated PC's time. It passes only as the program acts (interrupt
// calls, port accesses, polls of the tick count or the keyboard), by the
// amounts that the scenario sets, so that a wait of many seconds ends in a
// test at once. It keeps the BIOS tick count and the midnight flag
// (bda::TickCount, bda::MidnightFlag) as the timer interrupt would.
#pragma once

#include <stdint.h>

namespace sim {

class Bus;

// Time on the simulated PC, in clocks of the interval timer (1193182 per
// second; 65536 make one BIOS tick). It passes only as the program acts.
struct ClockSetup {
    uint32_t startTicks = 0;       // the BIOS tick count when the program starts
    uint32_t perInterrupt = 4096;  // per software interrupt the program issues
    uint32_t perPortAccess = 16;   // per port read or write
    uint32_t perPoll = 1024;       // per poll: a read of the tick count, a keyboard check, ...
    // A machine so fast that a poll takes less than a clock: with N > 0,
    // N polls take one clock and perPoll is not used.
    uint32_t pollsPerClock = 0;
    // A run that has lasted this many ticks will not end by itself: it
    // stops there (default ten minutes, twice the patience of a wait for a
    // key; no other wait of the programs takes a minute).
    uint32_t limitTicks = 10 * 1092;
    // A run that has issued this many interrupts will not end either: with
    // the default clocks it has passed limitTicks long before; with clocks
    // of a few per act the time limit would take billions of acts, and the
    // log of each call its memory.
    uint32_t limitInterrupts = 1u << 18;
};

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
