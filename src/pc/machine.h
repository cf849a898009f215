// The machine interface: everything a module needs from the PC.
//
// Modules reach DOS, the BIOS and the hardware only through this header:
// function codes in registers, control blocks in memory addressed by
// segment:offset, ports by number. Two back ends implement it: the real one
// (src/pc/dos, a few lines of inline assembly each) and the simulated PC
// (src/sim), which answers at the same level.
#pragma once

#include <stdint.h>

namespace pc {

// A real-mode address. In the DOS build it is a real segment:offset; in the
// simulated PC an address inside the program's segment resolves to the
// program's own object.
struct FarPtr {
    uint16_t offset;
    uint16_t segment;

    constexpr bool IsNull() const { return offset == 0 && segment == 0; }
    constexpr FarPtr Plus(uint16_t bytes) const { return FarPtr{static_cast<uint16_t>(offset + bytes), segment}; }
    constexpr uint32_t Linear() const { return (static_cast<uint32_t>(segment) << 4) + offset; }
    constexpr bool operator==(const FarPtr&) const = default;
};

inline constexpr FarPtr NullPtr{0, 0};

// Carry flag bit of Registers::flags.
inline constexpr uint16_t CarryFlag = 0x0001;
inline constexpr uint16_t ZeroFlag = 0x0040;

// The register file as a software interrupt sees it on entry and leaves it
// on return. DS and ES travel with it so that control blocks can be handed
// over by address.
struct Registers {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es, flags;

    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
    void SetAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void SetAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void SetBl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
    void SetBh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
    void SetDl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
    void SetDh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
    bool Carry() const { return (flags & CarryFlag) != 0; }
    void SetCarry(bool on) { flags = static_cast<uint16_t>(on ? (flags | CarryFlag) : (flags & ~CarryFlag)); }
    // The address DS:DX or ES:BX, the two pairs that DOS and the BIOS use.
    FarPtr DsDx() const { return FarPtr{dx, ds}; }
    FarPtr EsBx() const { return FarPtr{bx, es}; }
    void SetDsDx(FarPtr p) {
        ds = p.segment;
        dx = p.offset;
    }
    void SetEsBx(FarPtr p) {
        es = p.segment;
        bx = p.offset;
    }
};

// Issues software interrupt `number` with `regs`; on return `regs` holds
// what the interrupt left. All fields not set by the caller should be zero.
void Interrupt(uint8_t number, Registers& regs);

// The segment of the program segment prefix of the running program.
uint16_t PrefixSegment();

// The far address of one of the program's own objects of `size` bytes,
// valid for as long as the object lives. Only static objects may be passed.
FarPtr AddressOf(const void* object, uint16_t size);
template <typename T>
FarPtr AddressOf(const T& object) {
    static_assert(sizeof(T) <= 0xFFFF);
    return AddressOf(&object, static_cast<uint16_t>(sizeof(T)));
}

// Far memory.
uint8_t ReadByte(FarPtr at);
uint16_t ReadWord(FarPtr at);
uint32_t ReadDword(FarPtr at);
void WriteByte(FarPtr at, uint8_t value);
void WriteWord(FarPtr at, uint16_t value);

// Port I/O.
uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);

// The interrupt flag.
void DisableInterrupts();
void EnableInterrupts();

// An interrupt handler of the program. It sees the registers of the
// interrupted code (for INT 24h: AH, AL, DI as DOS passes them) and may
// change them; what it leaves is what the interrupt returns.
using InterruptHandler = void (*)(Registers& regs);

// The far address of an entry point that calls `handler` as an interrupt
// service routine: it saves the registers, loads the program's data segment,
// calls the handler and returns with IRET. Hand it to DOS function 25h.
// Each handler gets its own entry; at most a few handlers exist per program.
FarPtr HandlerEntry(InterruptHandler handler);

}  // namespace pc
