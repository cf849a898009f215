// DOS's idle interrupt (INT 28h): a program that waits calls it so that
// resident programs may use the time. Nobody here does; it returns.
#pragma once

#include "sim/service.h"

namespace sim {

class DosIdle : public Service {
public:
    void Call(uint8_t, pc::Registers&) override {}
};

}  // namespace sim
