// What answers a critical error while the program has not installed a
// handler of its own (interrupt 24h at its default): the shell's prompt
// "Abort, Retry, Fail?". A test cannot answer it, so it stops the run.
#pragma once

#include "sim/service.h"

namespace sim {

class Bus;

class DosCriticalPrompt : public Service {
public:
    explicit DosCriticalPrompt(Bus& bus) : bus_(bus) {}
    void Call(uint8_t number, pc::Registers& regs) override;

private:
    Bus& bus_;
};

}  // namespace sim
