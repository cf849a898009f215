// The fault table's runs on the real binaries: the DOS build's TORVI.COM or
// LIDRA.COM under the emulated CPU, on the same simulated PC.
#include "support/run_row.h"

#include "emu/run_com.h"
#include "lidra/lidra.h"
#include "support/build_comparison.h"
#include "torvi/torvi.h"

namespace test {

sim::RunResult RunRow(const sim::Scenario& scenario, void (*program)()) {
    const char* com = program == TorviProgram ? "TORVI.COM" : "LIDRA.COM";
    return emu::RunCom(scenario, DosBuildFolder() + "/" + com);
}

}  // namespace test
