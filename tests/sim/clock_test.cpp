// The simulated PC's clock: the time a program's actions take, the tick
// count as the BIOS keeps it, and the limit of a run's simulated time.
#include <gtest/gtest.h>

#include <functional>

#include "harness/run.h"
#include "sim/clock.h"
#include "sim/machine.h"
#include "support/bios_calls.h"
#include "support/scenario_builder.h"

namespace {

using test::Int;
using test::TickCount;

TEST(SimulatedClock, TimePassesAsTheProgramActsAndMidnightWrapsTheTickCount) {
    test::Pc pc;
    pc.scenario.clock.startTicks = 0x1800B0 - 2;  // two ticks before midnight
    pc.scenario.clock.perInterrupt = 0x4000;      // four calls make a tick
    sim::RunResult result = harness::Run(pc.scenario, [] {
        uint32_t start = TickCount();
        for (int i = 0; i < 12; ++i) {
            pc::Registers regs{};
            regs.ax = 0x2000;
            pc::Interrupt(0x21, regs);
        }
        harness::Note(std::to_string(start) + " " + std::to_string(TickCount()) + " " +
                  std::to_string(pc::ReadByte(pc::FarPtr{0x0070, 0x0040})));
        sim::Current().Fail("end of test");
    });
    // Twelve calls are three ticks (the polls add a little): past midnight.
    EXPECT_EQ(result.notes, std::vector<std::string>{std::to_string(0x1800B0 - 2) + " 1 1"});
    EXPECT_EQ(result.ticks, 3u);
}

// A run that would go on for ever stops at the limit of simulated time,
// whatever keeps it going: calls that let time pass, polls of the clock,
// or a key wait that each key resets (the patience never runs out).
TEST(SimulatedClock, ARunThatNeverEndsStopsAtTheLimitOfSimulatedTime) {
    struct Case {
        const char* name;
        uint32_t limit;  // 0: the default
        const char* lasted;
        std::function<void()> program;
    } cases[] = {
        {"interrupts without end", 0, "10920 ticks (600 seconds)",
         [] {
             for (;;) Int(0x21, 0x1900);
         }},
        {"the tick count polled without end", 500, "500 ticks (27 seconds)",
         [] {
             for (;;) pc::ReadByte(pc::FarPtr{0x006C, 0x0040});
         }},
        {"keys read without end", 300, "300 ticks (16 seconds)",
         [] {
             for (;;) Int(0x16, 0x0000);
         }},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.scenario.clock.perInterrupt = sim::timing::TimerClocksPerTick;  // a tick per call: a short test
        if (c.limit != 0) pc.scenario.clock.limitTicks = c.limit;
        uint32_t limit = pc.scenario.clock.limitTicks;
        for (int i = 0; i < 400; ++i) pc.scenario.keyboard.keys.push_back(sim::Keystroke::Of(0x1E61));
        sim::RunResult result = harness::Run(pc.scenario, c.program);
        EXPECT_FALSE(result.exited) << c.name;
        EXPECT_EQ(result.failure, std::string("the run has lasted ") + c.lasted + " of simulated time without ending")
            << c.name;
        EXPECT_EQ(result.ticks, limit) << c.name;
    }
}

}  // namespace
