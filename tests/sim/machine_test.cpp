// The simulated PC's machine: the handler entries that programs hook their
// vectors with, and the devices at their ports.
#include <gtest/gtest.h>

#include "harness/run.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

// Four different handlers get an entry and the fifth gets a null pointer, so a program must check
// the result before it sets a vector. Asking again for a handler that has an entry gives the same
// one, even when none are left.
TEST(SimulatedPc, HandlerEntriesRunOutAsInTheDosBuild) {
    test::Pc pc;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        // Each lambda is a function of its own, so each asks for a new entry.
        static constexpr pc::InterruptHandler handlers[] = {
            [](pc::Registers&) {}, [](pc::Registers&) {}, [](pc::Registers&) {},
            [](pc::Registers&) {}, [](pc::Registers&) {},
        };
        for (pc::InterruptHandler handler : handlers) harness::Note(pc::HandlerEntry(handler).IsNull() ? "null" : "entry");
        harness::Note(pc::HandlerEntry(handlers[0]) == pc::HandlerEntry(handlers[0]) ? "same" : "new");
        // Ends the run on purpose; the notes made before it are kept in the result.
        sim::Current().Fail("end of test");
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"entry", "entry", "entry", "entry", "null", "same"}));
}

// A device that owns two ports: a latch that reads back what was written,
// plus one.
class Latch : public sim::PortDevice {
public:
    // The added one tells an answer of the device from a mere echo of the written byte. Both
    // methods ignore the port number, so a write to one port shows at the other.
    uint8_t In(uint16_t) override { return static_cast<uint8_t>(value_ + 1); }
    void Out(uint16_t, uint8_t value) override { value_ = value; }

private:
    uint8_t value_ = 0;
};

TEST(SimulatedPorts, DevicesAnswerTheirPortsAndTheLogShowsEveryAccess) {
    test::Pc pc;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        // Static, so that the latch outlives the lambda the machine gets it from.
        static Latch latch;
        // Both bounds belong to the range. The write to 301h reaches the latch, and 300h then
        // reads 41h + 1 = 42h, noted as decimal 66.
        sim::Current().ClaimPorts(0x300, 0x301, latch);
        pc::OutPort(0x301, 0x41);
        harness::Note(std::to_string(pc::InPort(0x300)));
        // One past the claimed range: this read stops the run with a failure, so no Terminate is
        // needed.
        pc::InPort(0x302);
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"66"});
    EXPECT_NE(result.failure.find("read from port 0302h, where no device is"), std::string::npos) << result.failure;
    std::vector<sim::LogEntry> writes = harness::PortAccesses(result, sim::LogEntry::Kind::PortWrite, 0x301);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value, 0x41);
    std::vector<sim::LogEntry> reads = harness::PortAccesses(result, sim::LogEntry::Kind::PortRead, 0x300);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].value, 0x42);
    // The access that failed is logged too, so the log shows what the program tried last.
    EXPECT_EQ(harness::PortAccesses(result, sim::LogEntry::Kind::PortRead, 0x302).size(), 1u);
}

}  // namespace
