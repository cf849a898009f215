// The fault table's runs on the host build: the module code itself, in this
// process, as the sweeps make theirs (support/fault_sweep.h).
#include "support/run_row.h"

#include "harness/in_process.h"

namespace test {

sim::RunResult RunRow(const sim::Scenario& scenario, void (*program)()) {
    return harness::RunInProcess(scenario, program);
}

}  // namespace test
