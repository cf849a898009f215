/*
 * Counts the calls of the plan's source to decide which fail; nth 0 turns this off.
 */
#include "sim/faults.h"

namespace sim {

bool Faults::ShouldFail(FaultSource source, uint16_t& error) {
    if (plan_.nth == 0 || source != plan_.source) return false;
    ++calls_;
    if (calls_ < plan_.nth || (calls_ > plan_.nth && !plan_.persistent)) return false;
    fired_ = true;
    error = plan_.error;
    return true;
}

}  // namespace sim
