// The system BIOS's print-screen routine (INT 05h, what Shift-PrtSc
// calls). The simulated PC has no printer; the routine returns. An EGA's
// or VGA's BIOS has a routine of its own (video_bios.cpp).
#pragma once

#include "sim/service.h"

namespace sim {

class PrintScreen : public Service {
public:
    void Call(uint8_t, pc::Registers&) override {}
};

}  // namespace sim
