// The simulated PC's faults: the planned failure of one call of a source,
// or of every call from then on.
#include <gtest/gtest.h>

#include "harness/run.h"
#include "pc/machine.h"
#include "rt/dos.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

// Transient faults fail one call, persistent ones that call and every
// later one of the same source; other sources are not touched. The program
// gets the attributes of a file four times (DOS: the error in AX) and
// stores four keys through the keyboard BIOS (AL = 1: the buffer is full,
// the key dropped), then reads back the keys that went in.
TEST(SimulatedFaults, FailTheNthCallOfTheirSourceOnceOrFromThenOn) {
    struct Case {
        sim::FaultSource source;
        unsigned nth;
        bool persistent;
        const char* dos;
        const char* bios;
        const char* keys;
        bool fired;
    } cases[] = {
        {sim::FaultSource::Dos, 2, false, "0 31 0 0", "0 0 0 0", "abcd", true},
        {sim::FaultSource::Dos, 2, true, "0 31 31 31", "0 0 0 0", "abcd", true},
        {sim::FaultSource::Dos, 9, false, "0 0 0 0", "0 0 0 0", "abcd", false},
        {sim::FaultSource::CdromExtension, 1, true, "0 0 0 0", "0 0 0 0", "abcd", false},
        {sim::FaultSource::Bios, 3, false, "0 0 0 0", "0 0 1 0", "abd", true},
        {sim::FaultSource::Bios, 2, true, "0 0 0 0", "0 1 1 1", "a", true},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.disk.Write("F.TXT", "f");
        pc.scenario.faults = sim::FaultPlan{c.source, c.nth, c.persistent, 31};
        sim::RunResult result = harness::Run(pc.scenario, [] {
            static const char name[] = "C:\\F.TXT";
            std::string dos, bios, keys;
            for (int i = 0; i < 4; ++i) {
                uint16_t attributes = 0;
                dos += (i ? " " : "") + std::to_string(rt::dos::GetAttributes(pc::AddressOf(name), attributes));
            }
            for (char key : std::string("abcd")) {
                pc::Registers store{};
                store.SetAh(0x05);
                store.cx = static_cast<uint8_t>(key);
                pc::Interrupt(0x16, store);
                bios += (bios.empty() ? "" : " ") + std::to_string(store.al());
            }
            for (;;) {
                pc::Registers check{};
                check.SetAh(0x11);
                pc::Interrupt(0x16, check);
                if (check.flags & pc::ZeroFlag) break;
                pc::Registers read{};
                read.SetAh(0x10);
                pc::Interrupt(0x16, read);
                keys.push_back(static_cast<char>(read.al()));
            }
            harness::Note(dos);
            harness::Note(bios);
            harness::Note(keys);
            rt::dos::Exit(0);
        });
        EXPECT_EQ(result.notes, (std::vector<std::string>{c.dos, c.bios, c.keys}))
            << int(c.source) << " " << c.nth << " " << c.persistent << " " << result.failure;
        EXPECT_EQ(result.faultFired, c.fired);
    }
}

}  // namespace
