/*
 * Supplies the composite operations of the bus on top of its virtual primitives. Word and
 * far-pointer access is built from Peek and Poke, hooking and chaining from the vector table plus
 * one saved pointer in the resident program's segment. The calls that end a run lead into
 * EndWithExitCode or EndWithFailure, with std::abort behind them to hold the noreturn promise
 * should either come back.
 */
#include "sim/bus.h"

#include <cstdlib>

#include "sim/hex.h"

namespace sim {

uint16_t Bus::PeekWord(uint32_t linear) { return static_cast<uint16_t>(Peek(linear) | (Peek(linear + 1) << 8)); }

// Low byte first, as the PC stores words: 1234h puts 34h at `linear` and 12h after it.
void Bus::PokeWord(uint32_t linear, uint16_t value) {
    Poke(linear, static_cast<uint8_t>(value));
    Poke(linear + 1, static_cast<uint8_t>(value >> 8));
}

// A far pointer lies in memory as offset, then segment.
pc::FarPtr Bus::PeekFar(uint32_t linear) { return pc::FarPtr{PeekWord(linear), PeekWord(linear + 2)}; }

void Bus::PokeFar(uint32_t linear, pc::FarPtr value) {
    PokeWord(linear, value.offset);
    PokeWord(linear + 2, value.segment);
}

LogEntry Bus::NewEntry(LogEntry::Kind kind) const {
    LogEntry entry{};
    entry.kind = kind;
    entry.interruptsEnabled = InterruptsEnabled();
    return entry;
}

void Bus::HookVector(uint8_t number, uint16_t segment, Code code) {
    // The old vector must be saved before SetVector replaces it; otherwise ChainVector would find
    // the new entry and call itself without end.
    PokeFar(Linear(segment, resident::OldVectorOffset), Vector(number));
    pc::FarPtr entry{resident::EntryOffset, segment};
    PlaceCode(entry, std::move(code));
    SetVector(number, entry);
}

void Bus::ChainVector(uint8_t number, uint16_t segment, pc::Registers& regs) {
    CallHandler(PeekFar(Linear(segment, resident::OldVectorOffset)), number, regs);
}

void Bus::Terminate(uint8_t code) {
    EndWithExitCode(code);
    std::abort();
}

void Bus::Fail(const std::string& why) {
    EndWithFailure(why);
    std::abort();
}

void Bus::FailCall(const std::string& why, const pc::Registers& r) {
    auto hex = [](uint16_t value) { return Hex(value, 4); };
    Fail(why + " with AX=" + hex(r.ax) + " BX=" + hex(r.bx) + " CX=" + hex(r.cx) + " DX=" + hex(r.dx) +
         " SI=" + hex(r.si) + " DI=" + hex(r.di) + " DS=" + hex(r.ds) + " ES=" + hex(r.es));
}

void Bus::Unanswered(const std::string& who, uint8_t number, const pc::Registers& regs) {
    FailCall(who + ": unhandled function of interrupt " + Hex(number, 2), regs);
}

}  // namespace sim
