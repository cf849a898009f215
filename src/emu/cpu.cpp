#include "emu/cpu.h"

#include <unicorn/unicorn.h>

#include <cstdio>

#include "sim/hex.h"
#include "sim/machine.h"

namespace emu {

namespace {

using sim::Hex;
using sim::HexAddress;

constexpr uint32_t InterruptFlag = 0x0200;
constexpr uint32_t TrapFlag = 0x0100;
constexpr uint32_t MemorySize = sim::layout::MemorySize;
// FFFF:0010 to FFFF:FFFF lie above the megabyte; with the A20 gate off, as
// DOS starts programs here, they wrap around to its start.
constexpr uint32_t WrapSize = 0x10000;
constexpr uint32_t ProgramStart = sim::layout::PrefixSegment * 16u;
constexpr uint32_t BiosDataStart = 0x0400;
// Time passes as the program acts; the code between two of its acts takes
// none. A stretch of code that goes on for this many blocks without an act
// (over a hundred times the longest that TORVI.COM's work takes between
// two acts, under 2^17 blocks) is a loop that nothing on the PC will end:
// from then on each block takes ClocksPerLoopingBlock, so that the run's
// time limit stops it as it stops any other endless run, within a second.
constexpr uint32_t BlocksWithoutTime = 1u << 24;
constexpr uint32_t ClocksPerLoopingBlock = 64;

}  // namespace

void (*BlockObserver)(uint32_t linear) = nullptr;

// Unicorn calls these with the Cpu as user data; each one hands over to
// the Cpu, which tells the machine.
struct Cpu::Hooks {
    static void Interrupt(uc_engine*, uint32_t number, void* cpu) {
        static_cast<Cpu*>(cpu)->Interrupt(static_cast<uint8_t>(number));
    }

    static bool InvalidInstruction(uc_engine*, void* cpu) {
        auto& self = *static_cast<Cpu*>(cpu);
        self.Stopped("the CPU met an instruction it does not know");
    }

    // Only instructions outside the program's segment come here (the
    // hook's ranges), where the ROM and the resident programs lie.
    static void Code(uc_engine*, uint64_t address, uint32_t, void* cpu) {
        auto& self = *static_cast<Cpu*>(cpu);
        auto linear = static_cast<uint32_t>(address % MemorySize);
        if (sim::rom::IsEntry(linear)) return;  // INT N, which Interrupt takes
        if (self.machine_.HasHostCode(
                pc::FarPtr{static_cast<uint16_t>(linear & 0xF), static_cast<uint16_t>(linear >> 4)}))
            self.Stopped("the CPU jumped to host code (only an interrupt or a ROM entry reaches it)");
    }

    static void Block(uc_engine*, uint64_t address, uint32_t, void* cpu) {
        auto& self = *static_cast<Cpu*>(cpu);
        if (BlockObserver != nullptr) BlockObserver(static_cast<uint32_t>(address));
        uint64_t now = self.machine_.Time().Elapsed();
        if (now != self.timeSeen_) {
            self.timeSeen_ = now;
            self.blocksSince_ = 0;
        } else if (++self.blocksSince_ > BlocksWithoutTime) {
            self.machine_.Pass(ClocksPerLoopingBlock);
            self.timeSeen_ = self.machine_.Time().Elapsed();
        }
    }

    static uint32_t In(uc_engine*, uint32_t port, int size, void* cpu) {
        auto& self = *static_cast<Cpu*>(cpu);
        self.SyncInterruptFlag();
        // A word or double word comes from consecutive byte ports.
        uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= uint32_t(self.machine_.InPort(static_cast<uint16_t>(port + i))) << (8 * i);
        return value;
    }

    static void Out(uc_engine*, uint32_t port, int size, uint32_t value, void* cpu) {
        auto& self = *static_cast<Cpu*>(cpu);
        self.SyncInterruptFlag();
        for (int i = 0; i < size; ++i)
            self.machine_.OutPort(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
    }

    // Before the CPU stores: the machine stores the same bytes itself, so
    // that it marks the screen changed and logs writes into watched ranges
    // (with the interrupt flag) just as for a write of host code.
    static void Write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* cpu) {
        auto& self = *static_cast<Cpu*>(cpu);
        self.SyncInterruptFlag();
        for (int i = 0; i < size; ++i)
            self.machine_.Poke(static_cast<uint32_t>(address + i), static_cast<uint8_t>(uint64_t(value) >> (8 * i)));
    }

    // Before the CPU loads from the BIOS data area: the machine reads the
    // bytes as it does for host code, so that a read of the tick count
    // counts as a poll and time passes first.
    static void Read(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* cpu) {
        auto& self = *static_cast<Cpu*>(cpu);
        self.SyncInterruptFlag();
        for (int i = 0; i < size; ++i) {
            auto linear = static_cast<uint32_t>(address + i) % MemorySize;
            self.machine_.ReadByte(pc::FarPtr{static_cast<uint16_t>(linear & 0xF), static_cast<uint16_t>(linear >> 4)});
        }
    }
};

Cpu::Cpu(sim::Machine& machine) : machine_(machine) {
    uc_engine* uc = nullptr;
    if (uc_err failed = uc_open(UC_ARCH_X86, UC_MODE_16, &uc); failed != UC_ERR_OK)
        machine_.Fail(std::string("no emulated CPU: ") + uc_strerror(failed));
    uc_ = uc;
    uint8_t* memory = machine_.MemoryBytes();
    bool mapped = uc_mem_map_ptr(uc, 0, MemorySize, UC_PROT_ALL, memory) == UC_ERR_OK &&
                  uc_mem_map_ptr(uc, MemorySize, WrapSize, UC_PROT_ALL, memory) == UC_ERR_OK;
    if (!mapped) machine_.Fail("the emulated CPU cannot map the megabyte");
    uc_hook hook;
    constexpr uint64_t AllFrom = 1, AllTo = 0;  // begin > end: the hook covers every address
    bool hooked = uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Hooks::Interrupt), this, AllFrom,
                              AllTo) == UC_ERR_OK &&
                  uc_hook_add(uc, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&Hooks::InvalidInstruction),
                              this, AllFrom, AllTo) == UC_ERR_OK &&
                  uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Hooks::In), this, AllFrom, AllTo,
                              UC_X86_INS_IN) == UC_ERR_OK &&
                  uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Hooks::Out), this, AllFrom, AllTo,
                              UC_X86_INS_OUT) == UC_ERR_OK &&
                  uc_hook_add(uc, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Hooks::Write), this, 0,
                              MemorySize + WrapSize - 1) == UC_ERR_OK &&
                  uc_hook_add(uc, &hook, UC_HOOK_MEM_READ, reinterpret_cast<void*>(&Hooks::Read), this, BiosDataStart,
                              BiosDataStart + 0xFF) == UC_ERR_OK &&
                  uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Hooks::Block), this, AllFrom, AllTo) ==
                      UC_ERR_OK &&
                  uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Hooks::Code), this, 0,
                              ProgramStart - 1) == UC_ERR_OK &&
                  uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Hooks::Code), this,
                              ProgramStart + 0x10000, MemorySize + WrapSize - 1) == UC_ERR_OK;
    if (!hooked) machine_.Fail("the emulated CPU cannot set its hooks");
    machine_.AttachCpu(
        [this](pc::FarPtr at, uint8_t number, pc::Registers& regs) { CallCpuCode(at, number, regs); });
}

Cpu::~Cpu() {
    if (uc_ != nullptr) uc_close(uc_);
}

uint32_t Cpu::Read(int reg) {
    uint32_t value = 0;
    uc_reg_read(uc_, reg, &value);
    return value;
}

void Cpu::Write(int reg, uint32_t value) { uc_reg_write(uc_, reg, &value); }

pc::FarPtr Cpu::InstructionPointer() {
    return pc::FarPtr{static_cast<uint16_t>(Read(UC_X86_REG_EIP)), static_cast<uint16_t>(Read(UC_X86_REG_CS))};
}

pc::Registers Cpu::ReadRegisters() {
    pc::Registers regs{};
    regs.ax = static_cast<uint16_t>(Read(UC_X86_REG_EAX));
    regs.bx = static_cast<uint16_t>(Read(UC_X86_REG_EBX));
    regs.cx = static_cast<uint16_t>(Read(UC_X86_REG_ECX));
    regs.dx = static_cast<uint16_t>(Read(UC_X86_REG_EDX));
    regs.si = static_cast<uint16_t>(Read(UC_X86_REG_ESI));
    regs.di = static_cast<uint16_t>(Read(UC_X86_REG_EDI));
    regs.bp = static_cast<uint16_t>(Read(UC_X86_REG_EBP));
    regs.ds = static_cast<uint16_t>(Read(UC_X86_REG_DS));
    regs.es = static_cast<uint16_t>(Read(UC_X86_REG_ES));
    regs.flags = static_cast<uint16_t>(Read(UC_X86_REG_EFLAGS));
    return regs;
}

// The 16-bit registers; the upper halves of the 32-bit ones stay as they
// were, as 16-bit DOS and BIOS code leaves them.
void Cpu::WriteRegisters(const pc::Registers& regs) {
    auto low = [this](int reg, uint16_t value) { Write(reg, (Read(reg) & 0xFFFF0000u) | value); };
    low(UC_X86_REG_EAX, regs.ax);
    low(UC_X86_REG_EBX, regs.bx);
    low(UC_X86_REG_ECX, regs.cx);
    low(UC_X86_REG_EDX, regs.dx);
    low(UC_X86_REG_ESI, regs.si);
    low(UC_X86_REG_EDI, regs.di);
    low(UC_X86_REG_EBP, regs.bp);
    Write(UC_X86_REG_DS, regs.ds);
    Write(UC_X86_REG_ES, regs.es);
    low(UC_X86_REG_EFLAGS, regs.flags);
}

void Cpu::PushWord(uint16_t value) {
    auto sp = static_cast<uint16_t>(Read(UC_X86_REG_ESP) - 2);
    Write(UC_X86_REG_ESP, (Read(UC_X86_REG_ESP) & 0xFFFF0000u) | sp);
    uint32_t at = Read(UC_X86_REG_SS) * 16u + sp;
    machine_.Poke(at, static_cast<uint8_t>(value));
    machine_.Poke(at + 1, static_cast<uint8_t>(value >> 8));
}

void Cpu::SyncInterruptFlag() { machine_.SetInterruptFlag((Read(UC_X86_REG_EFLAGS) & InterruptFlag) != 0); }

void Cpu::Interrupt(uint8_t number) {
    SyncInterruptFlag();
    // For INT n the CPU stands behind the instruction, for an exception on
    // the instruction that raised it.
    pc::FarPtr next = InstructionPointer();
    uint32_t after = next.Linear();
    if (sim::rom::IsEntry(after - 2) && after - 2 == sim::rom::EntryOf(number).Linear())
        return EnterHostCode(sim::rom::EntryOf(number));
    bool instruction = (machine_.Peek(after - 2) == 0xCD && machine_.Peek(after - 1) == number) ||
                       (number == 3 && machine_.Peek(after - 1) == 0xCC) ||
                       (number == 4 && machine_.Peek(after - 1) == 0xCE);
    if (!instruction) Stopped("the CPU raised exception " + Hex(number, 2));
    pc::FarPtr vector = machine_.Vector(number);
    if (machine_.HasHostCode(vector)) {
        // A service or a resident program of the machine.
        pc::Registers regs = ReadRegisters();
        machine_.Interrupt(number, regs);
        WriteRegisters(regs);
        if (loadedEnded_) EndLoaded();
        return;
    }
    // CPU code, the program's own handler: the CPU takes the interrupt as
    // it would on a real PC. The machine logs it as any interrupt of the
    // program; its registers on return are not known here.
    machine_.Pass(machine_.Setup().clock.perInterrupt);
    sim::LogEntry entry = machine_.NewEntry(sim::LogEntry::Kind::Interrupt);
    entry.number = number;
    entry.in = ReadRegisters();
    entry.out = entry.in;
    entry.detail = "taken by the CPU code at " + HexAddress(vector);
    machine_.Log(entry);
    uint32_t flags = Read(UC_X86_REG_EFLAGS);
    PushWord(static_cast<uint16_t>(flags));
    PushWord(next.segment);
    PushWord(next.offset);
    Write(UC_X86_REG_EFLAGS, flags & ~(InterruptFlag | TrapFlag));
    Write(UC_X86_REG_CS, vector.segment);
    Write(UC_X86_REG_EIP, vector.offset);
    SyncInterruptFlag();
}

// As an interrupt reaches it: the flags, then the far return address (the
// sentinel) on the stack, the interrupt and trap flags clear. DOS raises
// INT 24h on a stack of its own (and so for the host build's program);
// every other caller (DOS's INT 23h, the
// keyboard BIOS's INT 1Bh, a resident program chaining) runs it on the
// stack the CPU is on, the one of the code that the call interrupted.
void Cpu::CallCpuCode(pc::FarPtr at, uint8_t number, pc::Registers& regs) {
    machine_.MirrorProgramObjects();
    uc_context* interrupted = nullptr;
    if (uc_context_alloc(uc_, &interrupted) != UC_ERR_OK || uc_context_save(uc_, interrupted) != UC_ERR_OK)
        machine_.Fail("the emulated CPU cannot save its state");
    // Called from the host build's program, which has no stack in the
    // megabyte, the code runs on DOS's, as a resident program's handler
    // would on the caller's.
    if ((number == 0x24 || running_ == 0) && Read(UC_X86_REG_SS) != DosStack.segment) {
        Write(UC_X86_REG_SS, DosStack.segment);
        Write(UC_X86_REG_ESP, DosStack.offset);
    }
    WriteRegisters(regs);
    PushWord(regs.flags);
    PushWord(ReturnSentinel.segment);
    PushWord(ReturnSentinel.offset);
    Write(UC_X86_REG_EFLAGS, Read(UC_X86_REG_EFLAGS) & ~(InterruptFlag | TrapFlag));
    Write(UC_X86_REG_CS, at.segment);
    SyncInterruptFlag();
    std::string why;
    if (!Execute(at.offset, why))
        Stopped(why + " in the handler at " + HexAddress(at) + " of interrupt " + Hex(number, 2));
    regs = ReadRegisters();
    uc_context_restore(uc_, interrupted);
    uc_context_free(interrupted);
    SyncInterruptFlag();
}

bool Cpu::Execute(uint16_t offset, std::string& why) {
    // Every run, the nested ones too, ends at the sentinel: unicorn keeps
    // one end address for all of them.
    // In 16-bit mode the emulator takes the start as a linear address and
    // sets IP to its distance from CS.
    struct Depth {
        int& count;
        explicit Depth(int& c) : count(++c) {}
        ~Depth() { --count; }
    } depth(running_);
    uc_err failed = uc_emu_start(uc_, Read(UC_X86_REG_CS) * 16u + offset, ReturnSentinel.Linear(), 0, 0);
    if (failed != UC_ERR_OK) {
        why = std::string("the CPU stopped: ") + uc_strerror(failed);
        return false;
    }
    if (InstructionPointer().Linear() != ReturnSentinel.Linear()) {
        why = "the CPU halted (HLT)";
        return false;
    }
    return true;
}

// Code that reaches the ROM entry of a service by a far call or jump (a
// resident program chaining to the vector it replaced, PUSHF and CALL FAR)
// gets the service run as an interrupt handler, which returns as DOS's
// do, with RETF 2: the flags are the handler's, the pushed ones dropped.
void Cpu::EnterHostCode(pc::FarPtr at) {
    pc::Registers regs = ReadRegisters();
    machine_.CallHandler(at, 0, regs);
    if (loadedEnded_) return EndLoaded();
    WriteRegisters(regs);
    uint32_t stack = Read(UC_X86_REG_SS) * 16u;
    auto sp = static_cast<uint16_t>(Read(UC_X86_REG_ESP));
    auto word = [&](uint16_t offset) {
        uint32_t linear = (stack + static_cast<uint16_t>(sp + offset)) % MemorySize;
        return static_cast<uint16_t>(machine_.Peek(linear) | machine_.Peek((linear + 1) % MemorySize) << 8);
    };
    uint16_t offset = word(0), segment = word(2);
    Write(UC_X86_REG_ESP, (Read(UC_X86_REG_ESP) & 0xFFFF0000u) | static_cast<uint16_t>(sp + 6));
    Write(UC_X86_REG_CS, segment);
    Write(UC_X86_REG_EIP, offset);
    SyncInterruptFlag();
}

// A loaded program that ended returns nowhere: the CPU goes on at the
// sentinel, where the run that RunLoaded began stops.
void Cpu::EndLoaded() {
    Write(UC_X86_REG_CS, ReturnSentinel.segment);
    Write(UC_X86_REG_EIP, ReturnSentinel.offset);
}

void Cpu::RunLoaded(pc::FarPtr entry, uint16_t stackPointer) {
    // DOS wrote the image into the megabyte, where the code of a program
    // that ran before may lie: the emulator forgets what it translated
    // there. Its whole cache flushed instead would cost a fault of every
    // page of the translation buffer, 50 ms a load.
    uc_ctl_remove_cache(uc_, 0, MemorySize + WrapSize);
    Start(entry, stackPointer);
    loadedEnded_ = false;
    std::string why;
    bool returned = Execute(entry.offset, why);
    if (returned && loadedEnded_) {
        loadedEnded_ = false;
        return;
    }
    if (returned) why = "the loaded program's code reached " + HexAddress(ReturnSentinel);
    Stopped(why);
}

void Cpu::Start(pc::FarPtr entry, uint16_t stackPointer) {
    for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) Write(reg, entry.segment);
    for (int reg : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
                    UC_X86_REG_EBP, UC_X86_REG_FS, UC_X86_REG_GS})
        Write(reg, 0);
    Write(UC_X86_REG_ESP, stackPointer);
    Write(UC_X86_REG_EFLAGS, 0x0002 | InterruptFlag);
    SyncInterruptFlag();
}

void Cpu::Run(pc::FarPtr entry, uint16_t stackPointer) {
    Start(entry, stackPointer);
    std::string why;
    if (Execute(entry.offset, why)) why = "the program's code reached " + HexAddress(ReturnSentinel);
    Stopped(why);
}

void Cpu::Stopped(const std::string& why) {
    pc::Registers r = ReadRegisters();
    machine_.Fail(why + " at " + HexAddress(InstructionPointer()) + " (AX=" + Hex(r.ax, 4) + " BX=" + Hex(r.bx, 4) +
                  " CX=" + Hex(r.cx, 4) + " DX=" + Hex(r.dx, 4) + " SI=" + Hex(r.si, 4) + " DI=" + Hex(r.di, 4) +
                  " BP=" + Hex(r.bp, 4) + " SP=" + Hex(Read(UC_X86_REG_ESP) & 0xFFFF, 4) + " DS=" + Hex(r.ds, 4) +
                  " ES=" + Hex(r.es, 4) + " SS=" + Hex(Read(UC_X86_REG_SS), 4) + " FLAGS=" + Hex(r.flags, 4) + ")");
}

}  // namespace emu
