#include "rt/dos.h"

namespace rt::dos {

uint16_t Call(uint8_t function, pc::Registers& regs) {
    regs.SetAh(function);
    pc::Interrupt(0x21, regs);
    return regs.Carry() ? regs.ax : 0;
}

uint16_t OpenHandle(Function function, pc::FarPtr name, uint8_t access, uint16_t& handle) {
    pc::Registers regs{};
    regs.SetAl(access);
    regs.SetDsDx(name);
    uint16_t error = Call(function, regs);
    if (error == 0) handle = regs.ax;
    return error;
}

uint16_t CloseHandle(uint16_t handle) {
    pc::Registers regs{};
    regs.bx = handle;
    return Call(CloseFunction, regs);
}

uint16_t Transfer(Function function, uint16_t handle, pc::FarPtr buffer, uint16_t count, uint16_t& done) {
    pc::Registers regs{};
    regs.bx = handle;
    regs.cx = count;
    regs.SetDsDx(buffer);
    uint16_t error = Call(function, regs);
    done = error == 0 ? regs.ax : 0;
    return error;
}

uint16_t Seek(uint16_t handle, uint32_t& position, bool fromEnd) {
    pc::Registers regs{};
    regs.SetAl(fromEnd ? 2 : 0);
    regs.bx = handle;
    regs.cx = fromEnd ? 0 : static_cast<uint16_t>(position >> 16);
    regs.dx = fromEnd ? 0 : static_cast<uint16_t>(position);
    uint16_t error = Call(SeekFunction, regs);
    if (error == 0) position = (uint32_t{regs.dx} << 16) | regs.ax;
    return error;
}

uint16_t GetAttributes(pc::FarPtr name, uint16_t& attributes) {
    pc::Registers regs{};
    regs.SetAl(0);
    regs.SetDsDx(name);
    uint16_t error = Call(AttributesFunction, regs);
    if (error == 0) attributes = regs.cx;
    return error;
}

uint16_t NameCall(uint8_t function, pc::FarPtr name) {
    pc::Registers regs{};
    regs.SetDsDx(name);
    return Call(function, regs);
}

pc::FarPtr GetVector(uint8_t vector) {
    pc::Registers regs{};
    regs.SetAl(vector);
    Call(GetVectorFunction, regs);
    return regs.EsBx();
}

void SetVector(uint8_t vector, pc::FarPtr address) {
    pc::Registers regs{};
    regs.SetAl(vector);
    regs.SetDsDx(address);
    Call(SetVectorFunction, regs);
}

uint16_t Resize(uint16_t segment, uint16_t paragraphs) {
    pc::Registers regs{};
    regs.es = segment;
    regs.bx = paragraphs;
    return Call(ResizeFunction, regs);
}

uint16_t Allocate(uint16_t paragraphs, uint16_t& segment) {
    pc::Registers regs{};
    regs.bx = paragraphs;
    uint16_t error = Call(AllocateFunction, regs);
    segment = error == 0 ? regs.ax : 0;
    return error;
}

void Exit(uint8_t code) {
    pc::Registers regs{};
    regs.SetAl(code);
    Call(ExitFunction, regs);
    for (;;) {
    }
}

}  // namespace rt::dos
