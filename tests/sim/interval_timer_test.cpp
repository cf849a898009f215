// The simulated PC's interval timer and speaker: the tones of channel two,
// the channels that are not a program's to set.
#include <gtest/gtest.h>

#include "harness/run.h"
#include "pc/machine.h"
#include "sim/machine.h"
#include "support/console_program.h"
#include "support/scenario_builder.h"

namespace {

using test::Hex4;

TEST(SimulatedSpeaker, TheTonesComeFromChannelTwoAndTheOtherChannelsAreNotTheProgramsToSet) {
    test::Pc pc;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        harness::Note(Hex4(pc::InPort(0x61)));
        pc::OutPort(0x43, 0xB6);
        pc::OutPort(0x42, 0x34);
        pc::OutPort(0x42, 0x12);
        pc::OutPort(0x61, 0x33);
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"0030"});
    EXPECT_TRUE(result.speakerOn);
    EXPECT_EQ(result.speakerDivisor, 0x1234);
    // The BIOS's start-up beep left channel 2 taking low, then high byte.
    result = harness::Run(pc.scenario, [] {
        pc::OutPort(0x42, 0x97);
        pc::OutPort(0x42, 0x0A);
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.speakerDivisor, 0x0A97);
    for (uint8_t control : {0x36, 0x76}) {
        static uint8_t mode;
        mode = control;
        result = harness::Run(pc.scenario, [] { pc::OutPort(0x43, mode); });
        EXPECT_NE(result.failure.find("reprograms timer channel"), std::string::npos) << result.failure;
    }
}

}  // namespace
