// The fault table's runs on the host build: the module code itself.
#include "support/run_row.h"

#include "harness/run.h"

namespace test {

sim::RunResult RunRow(const sim::Scenario& scenario, void (*program)()) { return harness::Run(scenario, program); }

}  // namespace test
