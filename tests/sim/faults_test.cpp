// The simulated PC's faults: the planned failure of one call of a source,
// or of every call from then on.
#include <gtest/gtest.h>

#include "harness/run.h"
#include "rt/dos.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

// Transient faults fail one call, persistent ones that call and every
// later one of the same source; other sources are not touched.
TEST(SimulatedFaults, FailTheNthCallOfTheirSourceOnceOrFromThenOn) {
    struct Case {
        sim::FaultSource source;
        unsigned nth;
        bool persistent;
        const char* outcomes;
        bool fired;
    } cases[] = {
        {sim::FaultSource::Dos, 2, false, "0 31 0 0", true},
        {sim::FaultSource::Dos, 2, true, "0 31 31 31", true},
        {sim::FaultSource::Dos, 9, false, "0 0 0 0", false},
        {sim::FaultSource::CdromExtension, 1, true, "0 0 0 0", false},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.disk.Write("F.TXT", "f");
        pc.scenario.faults = sim::FaultPlan{c.source, c.nth, c.persistent, 31};
        sim::RunResult result = harness::Run(pc.scenario, [] {
            static const char name[] = "C:\\F.TXT";
            std::string outcomes;
            for (int i = 0; i < 4; ++i) {
                uint16_t attributes = 0;
                outcomes += (i ? " " : "") + std::to_string(rt::dos::GetAttributes(pc::AddressOf(name), attributes));
            }
            harness::Note(outcomes);
            rt::dos::Exit(0);
        });
        EXPECT_EQ(result.notes, std::vector<std::string>{c.outcomes}) << c.nth << " " << c.persistent;
        EXPECT_EQ(result.faultFired, c.fired);
    }
}

}  // namespace
