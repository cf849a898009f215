// The bus on which the parts of the simulated PC sit: the services, the
// devices and the resident programs reach the machine only through it,
// never through the whole Machine, which puts them together (machine.h).
// It carries memory, polls, the log, faults, vectors and calls into code,
// and the end of a run; a part that needs more (the clock, the caller's
// checked memory) is handed that piece when it is made.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "pc/machine.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/memory_map.h"

namespace sim {

class Bus {
public:
    // Memory by linear address, as the parts see it: no time passes.
    virtual uint8_t Peek(uint32_t linear) = 0;
    virtual void Poke(uint32_t linear, uint8_t value) = 0;
    uint16_t PeekWord(uint32_t linear);
    void PokeWord(uint32_t linear, uint16_t value);
    pc::FarPtr PeekFar(uint32_t linear);
    void PokeFar(uint32_t linear, pc::FarPtr value);
    // Writes `value` into `words` words from `linear`, as REP STOSW does:
    // the BIOS clears video memory with it in one go, not a cell at a time.
    virtual void FillWords(uint32_t linear, uint32_t words, uint16_t value) = 0;
    // Reads `size` bytes from `linear` into `to`, as REP MOVSB would: the
    // screen read back for an event or the result in one go.
    virtual void PeekBytes(uint32_t linear, uint32_t size, uint8_t* to) = 0;
    // Writes `size` bytes from `from` at `linear`, as REP MOVSB would: a
    // DOS read into the caller's buffer in one go.
    virtual void PokeBytes(uint32_t linear, uint32_t size, const uint8_t* from) = 0;
    // Logs the writes into `size` bytes from `linear`, with the interrupt flag.
    virtual void WatchWrites(uint32_t linear, uint32_t size) = 0;
    // Time: a poll of the program (the time of one poll passes), and the
    // program's steps so far (its software interrupts and port accesses).
    // A part that reads the clock gets it (clock.h) when it is made.
    virtual void Poll() = 0;
    virtual uint32_t Steps() const = 0;
    // DOS takes a call (also one that a resident program passes on to it):
    // the events due then fire. DosCalls counts them.
    virtual void DosCallBegins() = 0;
    virtual uint32_t DosCalls() const = 0;

    // The log. NewEntry gives an entry of `kind` with the interrupt flag as
    // it stands now; Log stamps it with the tick when it is added and
    // returns its index. DescribeCall notes in the entry of the program's
    // interrupt being answered what a service found when it came.
    virtual bool InterruptsEnabled() const = 0;
    LogEntry NewEntry(LogEntry::Kind kind) const;
    virtual size_t Log(LogEntry entry) = 0;
    virtual void DescribeCall(const std::string& detail) = 0;

    // True (with the error to return) when the fault plan fails this call of
    // `source`.
    virtual bool InjectFault(FaultSource source, uint16_t& error) = 0;

    // The vector table as it stands in memory, and the ROM address of
    // interrupt `number`, where its service (or the BIOS's stub for an
    // interrupt nobody serves) lies.
    pc::FarPtr Vector(uint8_t number) { return PeekFar(layout::VectorTable + number * 4u); }
    void SetVector(uint8_t number, pc::FarPtr address) { PokeFar(layout::VectorTable + number * 4u, address); }
    static pc::FarPtr DefaultVector(uint8_t number) { return rom::EntryOf(number); }

    // Code that a vector or a far call can reach: a service's ROM entry, a
    // resident program's entry, a program's handler entry.
    using Code = std::function<void(pc::Registers&)>;
    virtual void PlaceCode(pc::FarPtr at, Code code) = 0;
    // Runs the handler that vector `number` points at, the way INT does.
    virtual void InvokeVector(uint8_t number, pc::Registers& regs) = 0;
    // Runs the code at `at` as an interrupt handler (PUSHF, CALL FAR), as a
    // resident program does to chain to the handler it replaced.
    virtual void CallHandler(pc::FarPtr at, uint8_t number, pc::Registers& regs) = 0;
    // A resident program in `segment` hooks interrupt `number`: the old
    // vector goes into its memory (resident::OldVectorOffset), `code` to its
    // entry (resident::EntryOffset), and the vector points there.
    void HookVector(uint8_t number, uint16_t segment, Code code);
    // The resident program chains to the handler that it replaced.
    void ChainVector(uint8_t number, uint16_t segment, pc::Registers& regs);

    // Ends the run: the program returned `code` to DOS.
    [[noreturn]] void Terminate(uint8_t code);
    // Stops the run because the program did something this PC cannot answer
    // or that a real PC would not survive.
    [[noreturn]] void Fail(const std::string& why);
    // Stops the run for a call that a service cannot answer: `why`, then
    // the call's registers.
    [[noreturn]] void FailCall(const std::string& why, const pc::Registers& regs);
    // Stops the run for a function that service `who` does not know.
    [[noreturn]] void Unanswered(const std::string& who, uint8_t number, const pc::Registers& regs);

protected:
    ~Bus() = default;
    // What Terminate and Fail do; neither returns (a compiler does not
    // take the promise from a virtual function, hence the two steps).
    virtual void EndWithExitCode(uint8_t code) = 0;
    virtual void EndWithFailure(const std::string& why) = 0;
};

}  // namespace sim
