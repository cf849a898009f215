/*
 * Answers INT 16h from a ring of key words whose pointers and contents live in the BIOS data area,
 * so code that reads or changes that memory works on the same state. Reset must set up the
 * pointers before anything else uses them. Typed-ahead keys wait in typedAhead_; Feed passes them
 * to Type as the ring allows, and events call Type directly. Call takes keys out again, and Poll
 * lets time pass while the program looks for one.
 */
#include "sim/keyboard_bios.h"

#include "sim/bus.h"
#include "sim/clock.h"
#include "sim/memory_map.h"

namespace sim {

namespace {

constexpr uint8_t InsertScan = 0x52;
constexpr uint8_t GreyCharacter = 0xE0;

void SetZero(pc::Registers& regs, bool on) {
    regs.flags = static_cast<uint16_t>(on ? regs.flags | pc::ZeroFlag : regs.flags & ~pc::ZeroFlag);
}

}  // namespace

KeyboardBios::KeyboardBios(Bus& bus, const Clock& clock, const KeyboardSetup& setup)
    : bus_(bus), clock_(clock), setup_(setup), typedAhead_(setup.keys.begin(), setup.keys.end()) {}

void KeyboardBios::Reset() {
    bus_.PokeWord(bda::KeyBufferStart, bda::KeyBufferFirst);
    bus_.PokeWord(bda::KeyBufferEnd, bda::KeyBufferEndOffset);
    bus_.PokeWord(bda::KeyBufferHead, bda::KeyBufferFirst);
    bus_.PokeWord(bda::KeyBufferTail, bda::KeyBufferFirst);
    bus_.Poke(bda::ShiftFlags, 0);
    bus_.Poke(bda::MoreShiftFlags, 0);
    bus_.Poke(bda::BreakFlag, 0);
    bus_.Poke(bda::KeyboardStatus, setup_.enhanced ? 0x10 : 0x00);
    // The BIOS's own Ctrl-Break routine is a plain IRET.
    bus_.PlaceCode(Bus::DefaultVector(0x1B), [](pc::Registers&) {});
}

bool KeyboardBios::Empty() { return bus_.PeekWord(bda::KeyBufferHead) == bus_.PeekWord(bda::KeyBufferTail); }

uint16_t KeyboardBios::Front() { return bus_.PeekWord(bda::Field(bus_.PeekWord(bda::KeyBufferHead))); }

void KeyboardBios::Remove() {
    // The head wraps at the end of the ring: in one from 1Eh to 3Eh, removing the word at 3Ch
    // gives 3Eh, so the head goes back to 1Eh.
    uint16_t head = static_cast<uint16_t>(bus_.PeekWord(bda::KeyBufferHead) + 2);
    bus_.PokeWord(bda::KeyBufferHead,
                  head == bus_.PeekWord(bda::KeyBufferEnd) ? bus_.PeekWord(bda::KeyBufferStart) : head);
}

bool KeyboardBios::Full() {
    // Full means that one more key would bring the tail onto the head, which would read as empty.
    // One place therefore stays unused.
    uint16_t next = static_cast<uint16_t>(bus_.PeekWord(bda::KeyBufferTail) + 2);
    if (next == bus_.PeekWord(bda::KeyBufferEnd)) next = bus_.PeekWord(bda::KeyBufferStart);
    return next == bus_.PeekWord(bda::KeyBufferHead);
}

bool KeyboardBios::Store(uint16_t word) {
    if (Full()) return false;  // the BIOS beeps and drops the key
    uint16_t tail = bus_.PeekWord(bda::KeyBufferTail);
    bus_.PokeWord(bda::Field(tail), word);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    bus_.PokeWord(bda::KeyBufferTail,
                  next == bus_.PeekWord(bda::KeyBufferEnd) ? bus_.PeekWord(bda::KeyBufferStart) : next);
    return true;
}

void KeyboardBios::Type(const Keystroke& key) {
    // Any key typed restarts the patience count, even one that a full buffer then drops.
    emptySince_ = clock_.TicksSinceStart();
    if (key.ctrlBreak) {
        // Moving the head to the tail discards the waiting keys. The INT 1Bh handler runs before
        // the zero word is stored, so it starts with an empty buffer.
        bus_.PokeWord(bda::KeyBufferHead, bus_.PeekWord(bda::KeyBufferTail));
        bus_.Poke(bda::BreakFlag, 0x80);
        pc::Registers regs{};
        bus_.InvokeVector(0x1B, regs);
        Store(0x0000);
        return;
    }
    // Only the Ins key itself toggles the insert state; the same scan code with another character,
    // such as a keypad 0, is just stored.
    if (key.scan == InsertScan && (key.character == 0 || key.character == GreyCharacter))
        bus_.Poke(bda::ShiftFlags, bus_.Peek(bda::ShiftFlags) ^ 0x80);
    Store(key.Word());
}

bool KeyboardBios::TakeCtrlC() {
    Feed();
    if (Empty()) return false;
    uint16_t word = Front();
    // The low byte decides, except for the zero word: 2E03h and 0000h are taken, while 0300h stays
    // in the buffer.
    if (word != 0 && (word & 0xFF) != 0x03) return false;
    Remove();
    return true;
}

void KeyboardBios::Feed() {
    while (!typedAhead_.empty()) {
        const Keystroke& key = typedAhead_.front();
        // Ctrl-Break comes once the keys in front of it were read; a key,
        // once there is room for it.
        if (key.ctrlBreak ? !Empty() : Full()) return;
        // Copied and taken off the queue before Type runs: a Ctrl-Break handler may call INT 16h
        // and so come back to Feed, which would otherwise type the same key again.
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
        // 48E0h is delivered as 4800h, but 00E0h has no scan code and stays a character. The
        // buffer keeps the original word; the caller removes it.
        if (character == GreyCharacter && scan != 0) word = static_cast<uint16_t>(scan << 8);
        return true;
    }
    return false;
}

void KeyboardBios::Poll() {
    // Time passes first, so an event that falls due can type its key before the buffer is tested.
    bus_.Poll();
    Feed();
    uint32_t now = clock_.TicksSinceStart();
    if (!Empty()) {
        emptySince_ = now;
    } else if (now - emptySince_ > setup_.patienceTicks) {
        bus_.Fail("the program has waited " + std::to_string(setup_.patienceTicks) +
                  " ticks for a key that nobody types");
    }
}

void KeyboardBios::Call(uint8_t number, pc::Registers& regs) {
    uint8_t function = regs.ah();
    bool enhancedFunction = function == 0x05 || function >= 0x10;
    if (enhancedFunction && !setup_.enhanced) {
        // An older BIOS returns from these as it found them.
        if (function == 0x05 || function == 0x12) return;
        bus_.Unanswered("keyboard BIOS without enhanced services", number, regs);
    }
    if (function == 0x00 || function == 0x01 || function == 0x10 || function == 0x11) {
        // Patience counts from the first look at the keyboard, so a program may work for long
        // before it without being stopped.
        if (!started_) emptySince_ = clock_.TicksSinceStart();
        started_ = true;
        Feed();
    }
    uint16_t word = 0;
    switch (function) {
        case 0x00:
        case 0x10:
            // A key already waiting is returned without a poll; otherwise each round lets time
            // pass until one arrives or the run is stopped.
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
            // Polls even when a key waits, so a loop around this check moves the clock. The key
            // delivered stays in the buffer.
            Poll();
            bool waiting = function == 0x01 ? StandardFront(word) : !Empty();
            if (waiting && function == 0x11) word = Front();
            // The zero flag set means no key, and AX then keeps its value.
            SetZero(regs, !waiting);
            if (waiting) regs.ax = word;
            return;
        }
        case 0x02:
            regs.SetAl(bus_.Peek(bda::ShiftFlags));
            return;
        case 0x05: {
            // A store fails as on a full buffer: AL = 1, the key dropped.
            uint16_t error = 0;
            // The fault is asked for first; when it strikes, Store does not run.
            regs.SetAl(bus_.InjectFault(FaultSource::Bios, error) || !Store(regs.cx) ? 1 : 0);
            return;
        }
        case 0x12:
            regs.SetAl(bus_.Peek(bda::ShiftFlags));
            // The mask clears bits 2, 3 and 7: 8Fh becomes 03h.
            regs.SetAh(static_cast<uint8_t>(bus_.Peek(bda::MoreShiftFlags) & 0x73));
            return;
        default:
            bus_.Unanswered("keyboard BIOS", number, regs);
    }
}

}  // namespace sim
