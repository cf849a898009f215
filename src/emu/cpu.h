// A real-mode 386 that runs a program's own machine code on the simulated
// PC: the machine's megabyte is its memory, its software interrupts follow
// the vector table into the machine's services and resident programs (host
// code) or into the program's own handlers (CPU code), its IN and OUT reach
// the machine's port devices.
#pragma once

#include <stdint.h>

#include <string>

#include "pc/machine.h"
#include "sim/memory_map.h"

struct uc_struct;

namespace sim {
class Machine;
}

namespace emu {

// The fixed addresses of the simulated PC's map that the CPU uses.
using sim::layout::DosStack;
using sim::rom::ReturnSentinel;

// Called with the linear address of each block of code that the CPU
// runs, when set: a fuzz target's coverage of the real programs' code.
extern void (*BlockObserver)(uint32_t linear);

class Cpu {
public:
    // Maps the machine's memory, hooks interrupts, ports and memory, and
    // makes the machine hand CPU code to this CPU.
    explicit Cpu(sim::Machine& machine);
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    // Runs the program from `entry` with CS = DS = ES = SS = entry's
    // segment and SP = `stackPointer`, with interrupts enabled. The run ends
    // through the machine (the program's DOS function 4Ch, or the machine
    // stopping it); a CPU that stops by itself makes the machine fail the run.
    [[noreturn]] void Run(pc::FarPtr entry, uint16_t stackPointer);
    // Runs a program that DOS loaded before the program (dos.h,
    // LoadAndStart) until it ends through DOS, which calls LoadedEnded.
    void RunLoaded(pc::FarPtr entry, uint16_t stackPointer);
    void LoadedEnded() { loadedEnded_ = true; }

private:
    struct Hooks;  // unicorn's callbacks
    friend struct Hooks;

    // An INT instruction of the code that runs, or an exception of the CPU.
    void Interrupt(uint8_t number);
    // Host code calls the CPU code at `at` as an interrupt handler.
    void CallCpuCode(pc::FarPtr at, uint8_t number, pc::Registers& regs);
    // The CPU reached the ROM entry `at` by a far call or jump.
    void EnterHostCode(pc::FarPtr at);
    void EndLoaded();
    // The registers as a program starts at `entry`.
    void Start(pc::FarPtr entry, uint16_t stackPointer);

    pc::Registers ReadRegisters();
    void WriteRegisters(const pc::Registers& regs);
    uint32_t Read(int reg);
    void Write(int reg, uint32_t value);
    pc::FarPtr InstructionPointer();
    void PushWord(uint16_t value);
    // The machine reports the interrupt flag as the CPU holds it.
    void SyncInterruptFlag();
    // Runs the CPU from CS:`offset` until it reaches the sentinel; false
    // (with the reason) when it stopped anywhere else.
    bool Execute(uint16_t offset, std::string& why);
    [[noreturn]] void Stopped(const std::string& why);

    sim::Machine& machine_;
    uc_struct* uc_ = nullptr;
    // The machine's time when a block last found it moved, and the blocks
    // run since then.
    uint64_t timeSeen_ = 0;
    uint32_t blocksSince_ = 0;
    bool loadedEnded_ = false;
    int running_ = 0;  // runs of the CPU under way, nested ones included  // the loaded program running ended through DOS
};

}  // namespace emu
