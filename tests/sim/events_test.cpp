// The simulated PC's events: actions of the scenario at a tick or when a
// text first shows on the screen.
#include <gtest/gtest.h>

#include "harness/run.h"
#include "rt/text_file.h"
#include "sim/machine.h"
#include "support/bios_calls.h"
#include "support/scenario_builder.h"

namespace {

using test::TickCount;

TEST(SimulatedEvents, FireAtTheirTickAndWhenTheirTextFirstShows) {
    test::Pc pc;
    pc.scenario.clock.perInterrupt = 0x1000;  // 16 calls a tick
    pc.scenario.events = {
        sim::Event::AtTick(5, "at tick 5", [](sim::Machine&) { harness::Note("tick event"); }),
        sim::Event::OnText("Bitte warten", "text shown", [](sim::Machine&) { harness::Note("text event"); }),
    };
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        uint32_t start = TickCount();
        while (TickCount() - start < 3) {
            pc::Registers regs{};
            regs.ax = 0x2000;
            pc::Interrupt(0x21, regs);
        }
        harness::Note("three ticks");
        rt::Write(rt::Output) << "Bitte warten";
        harness::Note("written");
        while (TickCount() - start < 8) {
            pc::Registers regs{};
            regs.ax = 0x2000;
            pc::Interrupt(0x21, regs);
        }
    });
    // The text shows during the write; the event fires at the clock's next
    // step, the first call after the write.
    EXPECT_EQ(result.notes, (std::vector<std::string>{"three ticks", "written", "text event", "tick event"}));
    std::vector<std::string> fired;
    for (const sim::LogEntry& entry : result.log)
        if (entry.kind == sim::LogEntry::Kind::Event) fired.push_back(entry.detail + " " + std::to_string(entry.tick));
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].rfind("text shown", 0), 0u);
    EXPECT_EQ(fired[1], "at tick 5 5");
}

}  // namespace
