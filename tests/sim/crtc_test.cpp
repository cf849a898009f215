// The simulated PC's CRT controller: its ports by adapter, its status bits
// as time passes.
#include <gtest/gtest.h>

#include "harness/run.h"
#include "pc/machine.h"
#include "sim/machine.h"
#include "support/bios_calls.h"
#include "support/console_program.h"
#include "support/scenario_builder.h"

namespace {

using test::Hex4;
using test::RunOn;

// Programs wait on these bits in loops, so each bit must be seen both clear and set within one
// run, on either adapter.
TEST(SimulatedCrtc, TheStatusBitsChangeAsTimePasses) {
    for (sim::Adapter adapter : {sim::Adapter::Cga, sim::Adapter::Mda}) {
        sim::RunResult result = RunOn(adapter, [] {
            // The BIOS data area keeps the controller's base port at 0040:0063; the status port
            // lies 6 above it, 3D4h + 6 = 3DAh in colour and 3B4h + 6 = 3BAh in monochrome.
            uint16_t status = pc::ReadWord(pc::FarPtr{0x63, 0x40}) + 6;
            // First index: bit 0 or bit 3 of the status; second index: the value it had.
            unsigned seen[2][2] = {};
            for (int i = 0; i < 4000; ++i) {
                uint8_t value = pc::InPort(status);
                ++seen[0][value & 1];
                ++seen[1][(value >> 3) & 1];
            }
            harness::Note(std::to_string(seen[0][0] > 0) + std::to_string(seen[0][1] > 0) + std::to_string(seen[1][0] > 0) +
                      std::to_string(seen[1][1] > 0));
        });
        EXPECT_EQ(result.notes, std::vector<std::string>{"1111"}) << int(adapter);
    }
}

TEST(SimulatedCrtc, AnswersAtTheAdaptersPortsOnly) {
    struct Case {
        sim::Adapter adapter;
        uint16_t port;
        const char* failure;  // empty: answered
    } cases[] = {
        {sim::Adapter::Vga, 0x3D4, ""},
        {sim::Adapter::Vga, 0x3B4, "the CRT controller is at 03D4h"},
        {sim::Adapter::Vga, 0x3D8, "not simulated"},
        {sim::Adapter::Mda, 0x3B4, ""},
        {sim::Adapter::Mda, 0x3D4, "where no device is"},
        {sim::Adapter::Cga, 0x3B4, "where no device is"},
    };
    for (const Case& c : cases) {
        static uint16_t port;
        port = c.port;
        sim::RunResult result = RunOn(c.adapter, [] {
            // Registers 0Eh and 0Fh are the high and low byte of the cursor address, so 01h and
            // 23h make 0123h. Selecting 0Eh again before the read proves that the index port
            // decides which register answers.
            pc::OutPort(port, 0x0E);
            pc::OutPort(port + 1, 0x01);
            pc::OutPort(port, 0x0F);
            pc::OutPort(port + 1, 0x23);
            pc::OutPort(port, 0x0E);
            harness::Note(Hex4(pc::InPort(port + 1)));
        });
        if (*c.failure == '\0') {
            EXPECT_EQ(result.notes, std::vector<std::string>{"0001"}) << Hex4(c.port);
            EXPECT_EQ(result.hardwareCursor, 0x0123) << Hex4(c.port);
        } else {
            EXPECT_NE(result.failure.find(c.failure), std::string::npos) << Hex4(c.port) << ": " << result.failure;
        }
    }
}

// With port accesses costing no time the status can't change, so one of the two loops would spin
// for ever. The simulator has to notice this and stop the run.
TEST(SimulatedCrtc, AWaitForTheRetraceWithoutTimeStopsTheRun) {
    test::Pc pc;
    pc.scenario.video.adapter = sim::Adapter::Cga;
    pc.scenario.clock.perPortAccess = 0;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        while (!(pc::InPort(0x3DA) & 1)) {
        }
        while (pc::InPort(0x3DA) & 1) {
        }
        sim::Current().Terminate(0);
    });
    EXPECT_NE(result.failure.find("no time passes"), std::string::npos) << result.failure;
}

}  // namespace
