#include "rt/dos.h"

namespace rt::dos {

pc::Registers Regs;

// SetAh leaves AL alone, so a wrapper may load AL beforehand. `regs` keeps what DOS returned,
// which is where callers find their results.
uint16_t Call(uint8_t function, pc::Registers& regs) {
    regs.SetAh(function);
    pc::Interrupt(0x21, regs);
    return regs.Carry() ? regs.ax : 0;
}

namespace {

// AL, BX, CX and DS:DX, the registers that most functions read.
uint16_t CallWith(uint8_t function, uint8_t al, uint16_t bx, uint16_t cx, pc::FarPtr dsdx) {
    Regs.ax = al;
    Regs.bx = bx;
    Regs.cx = cx;
    Regs.SetDsDx(dsdx);
    return Call(function);
}

}  // namespace

uint16_t OpenHandle(Function function, pc::FarPtr name, uint8_t access, uint16_t& handle) {
    uint16_t error = CallWith(function, access, 0, 0, name);
    if (error == 0) handle = Regs.ax;
    return error;
}

uint16_t CloseHandle(uint16_t handle) { return CallWith(CloseFunction, 0, handle, 0, pc::NullPtr); }

uint16_t Transfer(Function function, uint16_t handle, pc::FarPtr buffer, uint16_t count, uint16_t& done) {
    uint16_t error = CallWith(function, 0, handle, count, buffer);
    done = error == 0 ? Regs.ax : 0;
    return error;
}

uint16_t Seek(uint16_t handle, uint32_t& position, bool fromEnd) {
    uint32_t to = fromEnd ? 0 : position;
    uint16_t error = CallWith(SeekFunction, fromEnd ? 2 : 0, handle, static_cast<uint16_t>(to >> 16), pc::FarPtr{static_cast<uint16_t>(to), 0});
    if (error == 0) position = (uint32_t{Regs.dx} << 16) | Regs.ax;
    return error;
}

uint16_t GetAttributes(pc::FarPtr name, uint16_t& attributes) {
    uint16_t error = NameCall(AttributesFunction, name);
    if (error == 0) attributes = Regs.cx;
    return error;
}

uint16_t NameCall(uint8_t function, pc::FarPtr name) { return CallWith(function, 0, 0, 0, name); }

pc::FarPtr GetVector(uint8_t vector) {
    CallWith(GetVectorFunction, vector, 0, 0, pc::NullPtr);
    return Regs.EsBx();
}

void SetVector(uint8_t vector, pc::FarPtr address) { CallWith(SetVectorFunction, vector, 0, 0, address); }

uint16_t Resize(uint16_t segment, uint16_t paragraphs) {
    Regs.es = segment;
    return CallWith(ResizeFunction, 0, paragraphs, 0, pc::NullPtr);
}

uint16_t Allocate(uint16_t paragraphs, uint16_t& segment) {
    uint16_t error = CallWith(AllocateFunction, 0, paragraphs, 0, pc::NullPtr);
    segment = error == 0 ? Regs.ax : 0;
    return error;
}

void Exit(uint8_t code) {
    CallWith(ExitFunction, code, 0, 0, pc::NullPtr);
    for (;;) {
    }
}

}  // namespace rt::dos
