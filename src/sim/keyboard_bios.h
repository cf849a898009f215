// The keyboard BIOS (interrupt 16h) of the simulated PC and the keyboard
// behind it: the 15-key buffer in the BIOS data area, the shift flags,
// and what the keyboard interrupt does when a key is typed, Ctrl-Break
// included (it empties the buffer, calls INT 1Bh and stores a zero word).
// Functions 00h (read), 01h (check), 02h (shift flags); with the enhanced
// services also 05h (store), 10h, 11h and 12h. The standard functions
// deliver a grey key of the enhanced keyboard (character E0h) with
// character 00h and drop the keys only the enhanced services know.
//
// Keys come from the scenario, typed ahead (KeyboardSetup::keys), and from
// events (Event::keys). Every check of the keyboard is a poll: time passes.
#pragma once

#include <stdint.h>

#include <deque>
#include <vector>

#include "sim/service.h"

namespace sim {

class Bus;
class Clock;

// One keystroke as the keyboard BIOS stores it (scan code and character),
// or Ctrl-Break.
struct Keystroke {
    uint8_t character = 0;
    uint8_t scan = 0;
    bool ctrlBreak = false;

    uint16_t Word() const { return static_cast<uint16_t>((scan << 8) | character); }
    static Keystroke Of(uint16_t word) {
        return Keystroke{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    }
    static Keystroke Break() { return Keystroke{0, 0, true}; }
};

struct KeyboardSetup {
    bool enhanced = true;  // the BIOS has the enhanced services (05h, 10h, 11h, 12h)
    // Typed ahead: in the BIOS buffer from the program's first look at the
    // keyboard, as far as its 15 places go; the rest follow as places free
    // up. A Ctrl-Break waits until the keys in front of it have been read.
    std::vector<Keystroke> keys;
    // A program that looks at an empty keyboard for this many ticks waits
    // for a key that no scenario types: the run stops (default five
    // minutes).
    uint32_t patienceTicks = 5 * 1092;
};

class KeyboardBios : public Service {
public:
    KeyboardBios(Bus& bus, const Clock& clock, const KeyboardSetup& setup);

    // The buffer and flags in the BIOS data area, and the BIOS's own
    // Ctrl-Break routine (INT 1Bh), which returns at once.
    void Reset();
    void Call(uint8_t number, pc::Registers& regs) override;

    // A key typed now, as the keyboard interrupt takes it: into the buffer
    // (a full buffer beeps and drops it), Ins toggling the insert state,
    // Ctrl-Break calling INT 1Bh.
    void Type(const Keystroke& key);
    // What DOS's console driver finds when DOS looks for a Ctrl-C: true
    // (and the key taken) when the front key is Ctrl-C (03h) or the word
    // that the BIOS stores for Ctrl-Break, which the driver reads as one.
    bool TakeCtrlC();

private:
    bool Store(uint16_t word);
    bool Empty();
    uint16_t Front();
    void Remove();
    // The keys typed ahead, into the buffer as far as they go.
    void Feed();
    // Standard functions: the front key as they deliver it; keys they do
    // not know are dropped.
    bool StandardFront(uint16_t& word);
    void Poll();
    bool Full();

    Bus& bus_;
    const Clock& clock_;
    KeyboardSetup setup_;
    std::deque<Keystroke> typedAhead_;
    bool started_ = false;     // the program has looked at the keyboard
    uint32_t emptySince_ = 0;  // tick since which the buffer has been empty
};

}  // namespace sim
