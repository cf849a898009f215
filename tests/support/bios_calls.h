// Interrupt calls and BIOS data as the simulated PC's tests make and read
// them from inside a run.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>

#include "harness/run.h"
#include "pc/machine.h"
#include "sim/hex.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace test {

// Interrupt `number` with these registers; the registers it answers.
inline pc::Registers Int(uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Registers regs{};
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    pc::Interrupt(number, regs);
    return regs;
}

// AX BX CX DX as four hexadecimal words: "1234 0000 ABCD 0001".
inline std::string RegistersText(const pc::Registers& r) {
    return sim::HexDigits(r.ax, 4) + " " + sim::HexDigits(r.bx, 4) + " " + sim::HexDigits(r.cx, 4) + " " +
           sim::HexDigits(r.dx, 4);
}

// The tick count at 0040:006Ch as a program reads it.
inline uint32_t TickCount() { return pc::ReadDword(pc::FarPtr{0x006C, 0x0040}); }

// Runs `body` on a PC with this video adapter and screen height, and ends
// the program after it.
inline sim::RunResult RunOn(sim::Adapter adapter, std::function<void()> body, uint8_t rows = 25) {
    static std::function<void()> current;
    current = std::move(body);
    Pc pc;
    pc.scenario.video.adapter = adapter;
    pc.scenario.video.rows = rows;
    return harness::Run(pc.scenario, [] {
        current();
        sim::Current().Terminate(0);
    });
}

}  // namespace test
