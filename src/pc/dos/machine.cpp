// The machine interface on a real PC in real mode. Every function is a few
// instructions of glue; the software interrupt and the handler entry stubs
// are in entry.S.
//
// Far accesses go through FS, which g++ never uses; the handler stubs save
// and restore it, so an interrupt between loading FS and using it is safe.
// The segment is moved into FS from a register or straight from memory.
// A word or double word that would cross the end of its segment (offset
// FFFFh for a word) faults on a 386 in real mode; nothing in the programs
// reads one there.
#include "pc/machine.h"

#define PC_STACK_ABI __attribute__((regparm(0), cdecl))

extern "C" {
// Set by the start-up code (start.S) from CS at entry.
extern uint16_t PcPrefixSegment;
// Takes its arguments from the stack and pops them itself.
__attribute__((regparm(0), stdcall)) void PcInterrupt(uint32_t number, pc::Registers* regs);
void PcHandlerStub0();
void PcHandlerStub1();
void PcHandlerStub2();
void PcHandlerStub3();
PC_STACK_ABI void PcDispatch(uint32_t slot, pc::Registers* regs);
}

namespace {

constexpr unsigned SlotCount = 4;

// The handler bound to each stub; a null entry is a free slot.
pc::InterruptHandler handlerSlots[SlotCount];

void (*const stubs[SlotCount])() = {PcHandlerStub0, PcHandlerStub1, PcHandlerStub2, PcHandlerStub3};

uint16_t CodeSegment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

uint16_t DataSegment() {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// The object at `at`'s offset as a memory operand of an instruction that
// names FS as its segment: the compiler picks the addressing, an absolute
// offset for a constant one. Only the asm reads or writes through it (in
// DS it would be another object, or none); the build keeps the compiler
// from concluding that an offset so used is not 0.
template <typename T>
const T& Near(pc::FarPtr at) {
    return *reinterpret_cast<const T*>(static_cast<uintptr_t>(at.offset));
}

}  // namespace

// Called by a stub with the registers of the interrupted code.
extern "C" PC_STACK_ABI void PcDispatch(uint32_t slot, pc::Registers* regs) {
    pc::InterruptHandler handler = handlerSlots[slot];
    if (handler != nullptr) handler(*regs);
}

namespace pc {

void Interrupt(uint8_t number, Registers& regs) { PcInterrupt(number, &regs); }

uint16_t PrefixSegment() { return PcPrefixSegment; }

FarPtr AddressOf(const void* object, uint16_t) {
    return FarPtr{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object)), DataSegment()};
}

uint8_t ReadByte(FarPtr at) {
    uint8_t value;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:%2, %0" : "=q"(value) : "rm"(at.segment), "m"(Near<uint8_t>(at)) : "memory");
    return value;
}

uint16_t ReadWord(FarPtr at) {
    uint16_t value;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:%2, %0" : "=r"(value) : "rm"(at.segment), "m"(Near<uint16_t>(at)) : "memory");
    return value;
}

uint32_t ReadDword(FarPtr at) {
    uint32_t value;
    asm volatile("movw %1, %%fs\n\tmovl %%fs:%2, %0" : "=r"(value) : "rm"(at.segment), "m"(Near<uint32_t>(at)) : "memory");
    return value;
}

void WriteByte(FarPtr at, uint8_t value) {
    asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:%1" : : "rm"(at.segment), "m"(Near<uint8_t>(at)), "q"(value) : "memory");
}

void WriteWord(FarPtr at, uint16_t value) {
    asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:%1" : : "rm"(at.segment), "m"(Near<uint16_t>(at)), "r"(value) : "memory");
}

uint8_t InPort(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void OutPort(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

void DisableInterrupts() { asm volatile("cli" : : : "memory"); }

void EnableInterrupts() { asm volatile("sti" : : : "memory"); }

FarPtr HandlerEntry(InterruptHandler handler) {
    unsigned slot = 0;
    while (slot < SlotCount && handlerSlots[slot] != nullptr && handlerSlots[slot] != handler) ++slot;
    if (slot == SlotCount) return NullPtr;
    handlerSlots[slot] = handler;
    return FarPtr{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(stubs[slot])), CodeSegment()};
}

}  // namespace pc
