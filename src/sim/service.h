// The two kinds of parts that make up the simulated PC besides its memory.
//
// A service answers software interrupts: it sits at a ROM address, the
// default vector of its interrupt points there, and Bus::InvokeVector
// reaches it the way the CPU would, by following the vector table. A
// device owns a range of I/O ports. Both see the program only through its
// registers and ports and through the bus (bus.h): linear memory
// (Bus::Peek and Poke), time, the log, faults, vectors and code.
#pragma once

#include <stdint.h>

#include <vector>

#include "pc/machine.h"

namespace sim {

class Service {
public:
    virtual ~Service() = default;
    // Answers interrupt `number` with `regs`, as the ROM or DOS code at the
    // service's address would. A function the service does not know stops
    // the run (Bus::Unanswered).
    virtual void Call(uint8_t number, pc::Registers& regs) = 0;
};

struct RunResult;

struct PortRange {
    uint16_t first, last;
};

class PortDevice {
public:
    virtual ~PortDevice() = default;
    // The ports that the device owns on this PC, claimed when the machine
    // puts it in (a device put in later claims its own, Machine::ClaimPorts).
    virtual std::vector<PortRange> Ports() const { return {}; }
    virtual uint8_t In(uint16_t port) = 0;
    virtual void Out(uint16_t port, uint8_t value) = 0;
    // Puts what the device leaves to be observed into the run's result
    // when the run ends.
    virtual void Report(RunResult&) const {}
};

}  // namespace sim
