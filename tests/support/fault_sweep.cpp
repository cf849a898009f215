/*
 * Repeats a program with a fault planned at a later call each time, until a run ends without the
 * fault having fired, and counts the calls that a clean run's log says could fail. Each round gets
 * a fresh Pc, so files changed by one run can't affect the next. FailableCalls and RunsOfSlice
 * together give the count that RunFaultSweep should return for a slice.
 */
#include "support/fault_sweep.h"

#include "harness/result.h"
#include "sim/dos.h"
#include "support/exit_code_table.h"

namespace test {

namespace {
// Bounds the call number N, so that a sweep whose fault fires every time still ends, with a test
// failure.
constexpr unsigned MostRuns = 2000;
}

unsigned RunFaultSweep(const FaultSweep& sweep) {
    unsigned fired = 0;
    for (unsigned n = sweep.slice + 1; n <= MostRuns; n += sweep.slices) {
        Pc pc;
        if (sweep.setUp) sweep.setUp(pc);
        pc.scenario.faults = sim::FaultPlan{sweep.source, n, sweep.persistent, sweep.error};
        sim::RunResult result = sweep.runner(pc.scenario, sweep.program);
        std::string where =
            sweep.label + (sweep.persistent ? ", persistent" : ", transient") + " fault from call " + std::to_string(n);
        EXPECT_EQ(result.failure, "") << where;
        EXPECT_TRUE(result.exited) << where;
        EXPECT_TRUE(sweep.exitCodes.empty() || sweep.exitCodes.count(result.exitCode))
            << where << ": exit code " << int(result.exitCode);
        if (sweep.codeAsShown) {
            EXPECT_EQ(result.exitCode, ExitCodeShown(result)) << where << ", the screen:\n" << ScreenText(result);
        }
        if (sweep.check) sweep.check(result, n);
        // Tested after the checks, so the run that got past its last failable call is checked too
        // but not counted.
        if (!result.faultFired) return fired;
        ++fired;
    }
    ADD_FAILURE() << sweep.label << ": the fault still fired after " << MostRuns << " runs";
    return fired;
}

unsigned RunsOfSlice(unsigned runs, unsigned slice, unsigned slices) {
    // For 10 runs, slice 1 of 4 makes N = 2, 6 and 10: (10 - 1 - 1) / 4 + 1 = 3. The test for runs
    // > slice keeps the unsigned subtraction from wrapping.
    return runs > slice ? (runs - slice - 1) / slices + 1 : 0;
}

unsigned FailableCalls(const sim::RunResult& clean, sim::FaultSource source) {
    unsigned failable = 0;
    if (source == sim::FaultSource::Dos) {
        for (const sim::LogEntry& call : harness::Calls(clean, 0x21))
            if (sim::Dos::Failable(call.in.ah())) ++failable;
    } else if (source == sim::FaultSource::Bios) {
        failable = static_cast<unsigned>(harness::Calls(clean, 0x16, 0x05).size());
    } else {
        // A request to a drive that is not the extension's is refused
        // before any fault could fail it.
        for (const sim::LogEntry& request : harness::DeviceRequests(clean))
            if (request.detail.rfind("refused: drive", 0) != 0) ++failable;
    }
    return failable;
}

unsigned FailableDosCall(const sim::RunResult& clean, const std::function<bool(const sim::LogEntry&)>& which,
                         unsigned skip) {
    unsigned failable = 0;
    for (const sim::LogEntry& call : harness::Calls(clean, 0x21)) {
        if (!sim::Dos::Failable(call.in.ah())) continue;
        ++failable;
        // `skip` goes down only on calls that `which` accepts, while `failable` counts the others
        // as well, since the result has to be a position among all failable calls.
        if (which(call) && skip-- == 0) return failable;
    }
    return 0;
}

}  // namespace test
