// MACHCHK.COM: checks the real back end of the machine interface from the
// inside, in DOSBox. It uses nothing but pc::, prints a line for each
// failed check ("FEHLER NAME"), echoes its command tail as "Zeile: [...]",
// ends with "N Pruefungen, Fehler: M" and returns M as its exit code.
//
// DOSBox never raises INT 24h, 23h or 1Bh itself, so the handler stubs are
// driven through spare vectors (60h-62h) and through INT 24h issued by
// hand, once from the program's own stack and once from a stack in a
// foreign segment, as DOS and the BIOS would call them.
#include <stddef.h>
#include <stdint.h>

#include "pc/machine.h"

// foreign.S: issues INT `vector` with AX..DI from *regs on the stack at
// stackSegment:stackTop and stores AX..DI and FLAGS back into *regs.
extern "C" __attribute__((regparm(0), cdecl)) void TestForeignInterrupt(uint32_t vector, uint32_t stackSegment, uint32_t stackTop,
                                                                 pc::Registers* regs);

// From src/pc/dos/mem.cpp.
extern "C" {
void* memcpy(void* destination, const void* source, size_t count);
void* memmove(void* destination, const void* source, size_t count);
void* memset(void* destination, int value, size_t count);
int memcmp(const void* left, const void* right, size_t count);
}

namespace {

uint8_t checks = 0;
uint8_t failures = 0;

uint16_t Length(const char* text) {
    uint16_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

void Write(const char* text, uint16_t length) {
    pc::Registers regs{};
    regs.ax = 0x4000;
    regs.bx = 1;
    regs.cx = length;
    regs.SetDsDx(pc::AddressOf(text, length));
    pc::Interrupt(0x21, regs);
}

void Write(const char* text) { Write(text, Length(text)); }

void WriteNumber(uint16_t value) {
    char digits[6];
    uint8_t at = sizeof(digits);
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Write(digits + at, static_cast<uint16_t>(sizeof(digits) - at));
}

void Check(const char* name, bool passed) {
    ++checks;
    if (passed) return;
    ++failures;
    Write("FEHLER ");
    Write(name);
    Write("\r\n");
}

uint16_t CurrentSegment(bool stack) {
    uint16_t segment;
    if (stack) {
        asm volatile("movw %%ss, %0" : "=r"(segment));
    } else {
        asm volatile("movw %%ds, %0" : "=r"(segment));
    }
    return segment;
}

void SetVector(uint8_t vector, pc::FarPtr entry) {
    pc::Registers regs{};
    regs.ax = static_cast<uint16_t>(0x2500 | vector);
    regs.SetDsDx(entry);
    pc::Interrupt(0x21, regs);
}

pc::FarPtr GetVector(uint8_t vector) {
    pc::Registers regs{};
    regs.ax = static_cast<uint16_t>(0x3500 | vector);
    pc::Interrupt(0x21, regs);
    return regs.EsBx();
}

// A static object with a constructor: start-up must have run it.
struct Constructed {
    Constructed() : mark(0x5AA5) {}
    uint16_t mark;
};
Constructed constructed;

uint8_t zeroed[64];

// State that the handlers leave for the checks.
uint16_t handlerStack = 0;
uint16_t handlerData = 0;
uint16_t handlerLocal = 0xFFFF;
uint16_t foreignSegment = 0;
uint8_t foreignDepth = 0;
uint8_t foreignCalls = 0;
bool foreignRecurse = false;

// Vector 61h: doubles AX; the inner call of the nesting check.
void Doubler(pc::Registers& regs) { regs.ax = static_cast<uint16_t>(regs.ax * 2); }

// Vector 60h: AX = BX + CX, DI = ES, carry set, SI = 61h applied to DX.
void Adder(pc::Registers& regs) {
    uint16_t local = 1;
    handlerStack = CurrentSegment(true);
    handlerData = CurrentSegment(false);
    handlerLocal = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&local));
    regs.ax = static_cast<uint16_t>(regs.bx + regs.cx);
    regs.di = regs.es;
    regs.SetCarry(true);
    pc::Registers inner{};
    inner.ax = regs.dx;
    pc::Interrupt(0x61, inner);
    regs.si = static_cast<uint16_t>(inner.ax + local - 1);
}

// Vector 62h, always entered on a foreign stack: counts its own depth and,
// when asked to, enters itself again one foreign stack further down. AX on
// return is the number of levels that ran below and including this one.
void Recurser(pc::Registers& regs) {
    ++foreignCalls;
    ++foreignDepth;
    uint16_t levels = 1;
    if (foreignRecurse && foreignDepth < 6) {
        pc::Registers inner{};
        TestForeignInterrupt(0x62, foreignSegment, 0xFF00u - foreignDepth * 0x400u, &inner);
        levels = static_cast<uint16_t>(levels + inner.ax);
    }
    --foreignDepth;
    regs.ax = levels;
}

// INT 24h as DOS issues it: AH, AL and DI describe the error, AL on return
// is the answer.
void CriticalError(pc::Registers& regs) { regs.SetAl(regs.ah() == 0x1A ? 3 : 1); }

void Dummy1(pc::Registers&) {}

void CheckStartUp() {
    Check("Konstruktor", constructed.mark == 0x5AA5);
    bool clear = true;
    for (uint8_t b : zeroed) clear = clear && b == 0;
    Check("BSS", clear);
    uint16_t esp_high;
    asm volatile("movl %%esp, %%eax\n\tshrl $16, %%eax\n\tmovw %%ax, %0" : "=r"(esp_high) : : "eax");
    Check("ESP", esp_high == 0);
}

void CheckPrefixAndTail() {
    uint16_t psp = pc::PrefixSegment();
    Check("PSP", psp == CurrentSegment(false) && pc::ReadWord(pc::FarPtr{0, psp}) == 0x20CD);
    pc::FarPtr tail{0x80, psp};
    uint8_t length = pc::ReadByte(tail);
    char text[128];
    for (uint8_t i = 0; i < length; ++i) text[i] = static_cast<char>(pc::ReadByte(tail.Plus(static_cast<uint16_t>(1 + i))));
    Check("Kommandozeile", pc::ReadByte(tail.Plus(static_cast<uint16_t>(1 + length))) == 0x0D);
    Write("Zeile: [");
    Write(text, length);
    Write("]\r\n");
}

void CheckInterrupt() {
    static const char missing[] = "C:\\GIBTSNICH.XYZ";
    pc::Registers regs{};
    regs.ax = 0x3D00;
    regs.SetDsDx(pc::AddressOf(missing));
    pc::Interrupt(0x21, regs);
    Check("INT 21h Fehler", regs.Carry() && regs.ax == 2 && regs.ds == CurrentSegment(false));
    pc::Registers version{};
    version.ax = 0x3000;
    pc::Interrupt(0x21, version);
    Check("INT 21h Version", !version.Carry() && version.al() >= 2);
    // 35h returns ES:BX; the vector of INT 21h itself is never null.
    Check("INT 21h ES:BX", !GetVector(0x21).IsNull());
}

void CheckFarMemory() {
    pc::Registers shrink{};
    shrink.ax = 0x4A00;
    shrink.bx = 0x1000;
    shrink.es = pc::PrefixSegment();
    pc::Interrupt(0x21, shrink);
    pc::Registers allocate{};
    allocate.ax = 0x4800;
    allocate.bx = 0x1000;
    pc::Interrupt(0x21, allocate);
    Check("Speicherblock", !allocate.Carry());
    foreignSegment = allocate.ax;
    pc::FarPtr at{0x1230, foreignSegment};
    pc::FarPtr own{0x1230, pc::PrefixSegment()};
    uint32_t ownBefore = pc::ReadDword(own);
    pc::WriteWord(at, 0xBEEF);
    pc::WriteByte(at.Plus(2), 0x42);
    pc::WriteByte(at.Plus(3), 0x99);
    Check("Fern lesen", pc::ReadByte(at) == 0xEF && pc::ReadWord(at.Plus(1)) == 0x42BE && pc::ReadDword(at) == 0x9942BEEFu);
    // The same offset in the program's own segment is untouched.
    Check("Fern getrennt", pc::ReadDword(own) == ownBefore);
    static char object[8];
    pc::FarPtr address = pc::AddressOf(object);
    pc::WriteByte(address.Plus(5), 'x');
    Check("AddressOf", address.offset == static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object)) && object[5] == 'x');
}

void CheckPorts() {
    pc::DisableInterrupts();
    uint8_t mask = pc::InPort(0x21);
    pc::OutPort(0x21, static_cast<uint8_t>(mask ^ 0x80));
    uint8_t changed = pc::InPort(0x21);
    pc::OutPort(0x21, mask);
    uint8_t restored = pc::InPort(0x21);
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0" : "=r"(flags));
    pc::EnableInterrupts();
    uint16_t flagsOn;
    asm volatile("pushfw\n\tpopw %0" : "=r"(flagsOn));
    Check("Ports", changed == (mask ^ 0x80) && restored == mask);
    Check("Interrupt-Flag", (flags & 0x0200) == 0 && (flagsOn & 0x0200) != 0);
}

void CheckHandlers() {
    pc::FarPtr adder = pc::HandlerEntry(Adder);
    Check("Eintrag gleich", pc::HandlerEntry(Adder) == adder && adder.segment == pc::PrefixSegment());
    pc::FarPtr doubler = pc::HandlerEntry(Doubler);
    pc::FarPtr recurser = pc::HandlerEntry(Recurser);
    pc::FarPtr critical = pc::HandlerEntry(CriticalError);
    Check("Eintraege verschieden", doubler != adder && recurser != doubler && critical != recurser && critical != adder);
    Check("Eintraege voll", pc::HandlerEntry(Dummy1).IsNull());

    pc::FarPtr saved24 = GetVector(0x24);
    SetVector(0x60, adder);
    SetVector(0x61, doubler);
    SetVector(0x62, recurser);
    SetVector(0x24, critical);

    pc::Registers regs{};
    regs.bx = 1200;
    regs.cx = 34;
    regs.dx = 21;
    regs.es = 0x1357;
    regs.bp = 0x2468;
    pc::Interrupt(0x60, regs);
    Check("Handler Register", regs.ax == 1234 && regs.bx == 1200 && regs.cx == 34 && regs.di == 0x1357 && regs.bp == 0x2468 && regs.es == 0x1357);
    Check("Handler Flags", regs.Carry());
    Check("Handler verschachtelt", regs.si == 42);
    Check("Handler eigener Stapel", handlerStack == pc::PrefixSegment() && handlerData == pc::PrefixSegment());

    pc::Registers critical1{};
    critical1.ax = 0x1A00;
    pc::Interrupt(0x24, critical1);
    pc::Registers critical2{};
    critical2.ax = 0x0200;
    critical2.di = 2;
    pc::Interrupt(0x24, critical2);
    Check("INT 24h Antwort", critical1.ax == 0x1A03 && critical2.ax == 0x0201 && critical2.di == 2);

    // From a stack in another segment, as DOS calls INT 24h.
    handlerStack = 0;
    handlerLocal = 0xFFFF;
    pc::Registers foreign{};
    foreign.bx = 7;
    foreign.cx = 8;
    foreign.dx = 50;
    TestForeignInterrupt(0x60, foreignSegment, 0xFF00, &foreign);
    Check("Fremder Stapel Register", foreign.ax == 15 && foreign.si == 100 && foreign.Carry());
    Check("Fremder Stapel gewechselt", handlerStack == pc::PrefixSegment() && handlerLocal < 0xF000);

    // Nested entries from foreign stacks: three private levels run, the
    // fourth entry returns at once, and afterwards all levels are free.
    foreignRecurse = true;
    pc::Registers nested{};
    TestForeignInterrupt(0x62, foreignSegment, 0xFF00, &nested);
    Write("Ebenen: ");
    WriteNumber(nested.ax);
    Write("\r\n");
    Check("Ebenen begrenzt", nested.ax == 3 && foreignCalls == 3);
    foreignRecurse = false;
    pc::Registers again{};
    TestForeignInterrupt(0x62, foreignSegment, 0xFF00, &again);
    Check("Ebenen frei", again.ax == 1 && foreignCalls == 4);

    SetVector(0x24, saved24);
}

void CheckMemoryRoutines() {
    static char buffer[16];
    memcpy(buffer, "0123456789", 11);
    memmove(buffer + 2, buffer, 8);
    bool up = memcmp(buffer, "0101234567", 10) == 0;
    memmove(buffer, buffer + 3, 5);
    bool down = memcmp(buffer, "1234534567", 10) == 0;
    memset(buffer + 1, '-', 3);
    bool filled = memcmp(buffer, "1---534567", 10) == 0 && memcmp("ab", "ac", 2) < 0;
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0" : "=r"(flags));
    Check("memmove/memset", up && down && filled && (flags & 0x0400) == 0);
}

}  // namespace

extern "C" void MachineCheckProgram() {
    Write("Hallo von MACHCHK\r\n");
    CheckStartUp();
    CheckPrefixAndTail();
    CheckInterrupt();
    CheckFarMemory();
    CheckPorts();
    CheckHandlers();
    CheckMemoryRoutines();
    WriteNumber(checks);
    Write(" Pruefungen, Fehler: ");
    WriteNumber(failures);
    Write("\r\n");
    pc::Registers regs{};
    regs.ax = static_cast<uint16_t>(0x4C00 | failures);
    pc::Interrupt(0x21, regs);
}
