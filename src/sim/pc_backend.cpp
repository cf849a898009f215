// The machine interface on the simulated PC.
#include "pc/machine.h"
#include "sim/machine.h"

namespace pc {

// Passes the program's calls on to the machine that sim::Current() gives, so one must be set with
// SetCurrent first. Words and dwords are put together here from single byte accesses.
void Interrupt(uint8_t number, Registers& regs) { sim::Current().Interrupt(number, regs); }
uint16_t PrefixSegment() { return sim::Current().PrefixSegment(); }
FarPtr AddressOf(const void* object, uint16_t size) { return sim::Current().AddressOf(object, size); }

uint8_t ReadByte(FarPtr at) { return sim::Current().ReadByte(at); }
uint16_t ReadWord(FarPtr at) { return static_cast<uint16_t>(ReadByte(at) | (ReadByte(at.Plus(1)) << 8)); }
// The cast comes before the shift because a high word of 8000h or more would not fit a signed int.
uint32_t ReadDword(FarPtr at) { return ReadWord(at) | (static_cast<uint32_t>(ReadWord(at.Plus(2))) << 16); }
void WriteByte(FarPtr at, uint8_t value) { sim::Current().WriteByte(at, value); }
// Low byte first, as ReadWord expects: 1234h is stored as 34h, 12h.
void WriteWord(FarPtr at, uint16_t value) {
    WriteByte(at, static_cast<uint8_t>(value));
    WriteByte(at.Plus(1), static_cast<uint8_t>(value >> 8));
}

uint8_t InPort(uint16_t port) { return sim::Current().InPort(port); }
void OutPort(uint16_t port, uint8_t value) { sim::Current().OutPort(port, value); }

// A plain flag, not a count: one EnableInterrupts undoes several of these.
void DisableInterrupts() { sim::Current().SetInterruptFlag(false); }
void EnableInterrupts() { sim::Current().SetInterruptFlag(true); }

FarPtr HandlerEntry(InterruptHandler handler) { return sim::Current().HandlerEntry(handler); }

}  // namespace pc
