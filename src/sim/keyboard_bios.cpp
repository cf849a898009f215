#include "sim/keyboard_bios.h"

#include "sim/machine.h"
#include "sim/memory_map.h"

namespace sim {

namespace {

constexpr uint8_t InsertScan = 0x52;
constexpr uint8_t GreyCharacter = 0xE0;

uint16_t Word(Machine& m, uint32_t at) { return static_cast<uint16_t>(m.Peek(at) | (m.Peek(at + 1) << 8)); }
void SetWord(Machine& m, uint32_t at, uint16_t value) {
    m.Poke(at, static_cast<uint8_t>(value));
    m.Poke(at + 1, static_cast<uint8_t>(value >> 8));
}

void SetZero(pc::Registers& regs, bool on) {
    regs.flags = static_cast<uint16_t>(on ? regs.flags | pc::ZeroFlag : regs.flags & ~pc::ZeroFlag);
}

}  // namespace

KeyboardBios::KeyboardBios(Machine& machine, const KeyboardSetup& setup)
    : machine_(machine), setup_(setup), typedAhead_(setup.keys.begin(), setup.keys.end()) {}

void KeyboardBios::Reset() {
    SetWord(machine_, bda::KeyBufferStart, bda::KeyBufferFirst);
    SetWord(machine_, bda::KeyBufferEnd, bda::KeyBufferEndOffset);
    SetWord(machine_, bda::KeyBufferHead, bda::KeyBufferFirst);
    SetWord(machine_, bda::KeyBufferTail, bda::KeyBufferFirst);
    machine_.Poke(bda::ShiftFlags, 0);
    machine_.Poke(bda::MoreShiftFlags, 0);
    machine_.Poke(bda::BreakFlag, 0);
    machine_.Poke(bda::KeyboardStatus, setup_.enhanced ? 0x10 : 0x00);
    // The BIOS's own Ctrl-Break routine is a plain IRET.
    machine_.PlaceCode(Machine::DefaultVector(0x1B), [](pc::Registers&) {});
}

bool KeyboardBios::Empty() { return Word(machine_, bda::KeyBufferHead) == Word(machine_, bda::KeyBufferTail); }

uint16_t KeyboardBios::Front() { return Word(machine_, bda::Field(Word(machine_, bda::KeyBufferHead))); }

void KeyboardBios::Remove() {
    uint16_t head = static_cast<uint16_t>(Word(machine_, bda::KeyBufferHead) + 2);
    SetWord(machine_, bda::KeyBufferHead, head == Word(machine_, bda::KeyBufferEnd) ? Word(machine_, bda::KeyBufferStart) : head);
}

bool KeyboardBios::Full() {
    uint16_t next = static_cast<uint16_t>(Word(machine_, bda::KeyBufferTail) + 2);
    if (next == Word(machine_, bda::KeyBufferEnd)) next = Word(machine_, bda::KeyBufferStart);
    return next == Word(machine_, bda::KeyBufferHead);
}

bool KeyboardBios::Store(uint16_t word) {
    if (Full()) return false;  // the BIOS beeps and drops the key
    uint16_t tail = Word(machine_, bda::KeyBufferTail);
    SetWord(machine_, bda::Field(tail), word);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    SetWord(machine_, bda::KeyBufferTail, next == Word(machine_, bda::KeyBufferEnd) ? Word(machine_, bda::KeyBufferStart) : next);
    return true;
}

void KeyboardBios::Type(const Keystroke& key) {
    emptySince_ = machine_.Time().TicksSinceStart();
    if (key.ctrlBreak) {
        SetWord(machine_, bda::KeyBufferHead, Word(machine_, bda::KeyBufferTail));
        machine_.Poke(bda::BreakFlag, 0x80);
        pc::Registers regs{};
        machine_.InvokeVector(0x1B, regs);
        Store(0x0000);
        return;
    }
    if (key.scan == InsertScan && (key.character == 0 || key.character == GreyCharacter))
        machine_.Poke(bda::ShiftFlags, machine_.Peek(bda::ShiftFlags) ^ 0x80);
    Store(key.Word());
}

void KeyboardBios::Feed() {
    while (!typedAhead_.empty()) {
        const Keystroke& key = typedAhead_.front();
        // Ctrl-Break comes once the keys in front of it were read; a key,
        // once there is room for it.
        if (key.ctrlBreak ? !Empty() : Full()) return;
        Keystroke typed = key;
        typedAhead_.pop_front();
        Type(typed);
    }
}

bool KeyboardBios::StandardFront(uint16_t& word) {
    while (!Empty()) {
        word = Front();
        uint8_t character = static_cast<uint8_t>(word), scan = static_cast<uint8_t>(word >> 8);
        // F11, F12 and the other keys only the enhanced services report.
        if (scan > 0x84) {
            Remove();
            continue;
        }
        if (character == GreyCharacter && scan != 0) word = static_cast<uint16_t>(scan << 8);
        return true;
    }
    return false;
}

void KeyboardBios::Poll() {
    machine_.Poll();
    Feed();
    uint32_t now = machine_.Time().TicksSinceStart();
    if (!Empty()) {
        emptySince_ = now;
    } else if (now - emptySince_ > setup_.patienceTicks) {
        machine_.Fail("the program has waited " + std::to_string(setup_.patienceTicks) +
                      " ticks for a key that nobody types");
    }
}

void KeyboardBios::Call(uint8_t number, pc::Registers& regs) {
    uint8_t function = regs.ah();
    bool enhancedFunction = function == 0x05 || function >= 0x10;
    if (enhancedFunction && !setup_.enhanced) {
        // An older BIOS returns from these as it found them.
        if (function == 0x05 || function == 0x12) return;
        machine_.Unanswered("keyboard BIOS without enhanced services", number, regs);
    }
    if (function == 0x00 || function == 0x01 || function == 0x10 || function == 0x11) {
        if (!started_) emptySince_ = machine_.Time().TicksSinceStart();
        started_ = true;
        Feed();
    }
    uint16_t word = 0;
    switch (function) {
        case 0x00:
        case 0x10:
            for (;;) {
                bool waiting = function == 0x00 ? StandardFront(word) : !Empty();
                if (waiting) break;
                Poll();
            }
            if (function == 0x10) word = Front();
            Remove();
            regs.ax = word;
            return;
        case 0x01:
        case 0x11: {
            Poll();
            bool waiting = function == 0x01 ? StandardFront(word) : !Empty();
            if (waiting && function == 0x11) word = Front();
            SetZero(regs, !waiting);
            if (waiting) regs.ax = word;
            return;
        }
        case 0x02:
            regs.SetAl(machine_.Peek(bda::ShiftFlags));
            return;
        case 0x05:
            regs.SetAl(Store(regs.cx) ? 0 : 1);
            return;
        case 0x12:
            regs.SetAl(machine_.Peek(bda::ShiftFlags));
            regs.SetAh(static_cast<uint8_t>(machine_.Peek(bda::MoreShiftFlags) & 0x73));
            return;
        default:
            machine_.Unanswered("keyboard BIOS", number, regs);
    }
}

std::function<void(Machine&)> TypeKeys(std::vector<Keystroke> keys) {
    return [keys](Machine& machine) {
        for (const Keystroke& key : keys) machine.Keyboard().Type(key);
    };
}

}  // namespace sim
