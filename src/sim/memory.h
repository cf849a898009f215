// The simulated PC's megabyte as the bus reaches it: plain bytes, except
// where the program's own segment lies in the host build (its objects, seen
// through windows that AddressOf opens) and where a watched block lies
// (each write into it is logged). It also notes which 64 KiB segments were
// written, so that the next machine of the process clears only those, and
// whether video memory changed since it was last asked.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "pc/machine.h"

namespace sim {

class Bus;

class Memory {
public:
    // `prefixSegment`: where the program's segment lies.
    Memory(Bus& bus, uint16_t prefixSegment);
    ~Memory();
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    uint8_t Peek(uint32_t linear);
    void Poke(uint32_t linear, uint8_t value);
    void PeekBytes(uint32_t linear, uint32_t size, uint8_t* to);
    void PokeBytes(uint32_t linear, uint32_t size, const uint8_t* from);
    void FillWords(uint32_t linear, uint32_t words, uint16_t value);
    // Logs the writes into `size` bytes from `linear`, with the interrupt flag.
    void WatchWrites(uint32_t linear, uint32_t size) { watches_.push_back(Watch{linear, size}); }

    // The program's object of `size` bytes at `object`, as an address in its
    // segment; the same one again for the same object.
    pc::FarPtr AddressOf(const void* object, uint16_t size);
    // The program runs as real code on an emulated CPU: its segment is plain
    // memory, and the CPU stores into the megabyte itself.
    void ProgramOnCpu() { programOnCpu_ = cpuAttached_ = true; }
    bool ProgramIsOnCpu() const { return programOnCpu_; }
    // An emulated CPU runs code of loaded programs beside the host build's
    // program: it stores into the megabyte itself.
    void CpuAttached() { cpuAttached_ = true; }
    // Copies the program's objects into the megabyte under their windows,
    // so that the emulated CPU, which reads the megabyte itself, sees them.
    void MirrorObjects();
    // The megabyte itself, which the emulated CPU maps as its memory.
    uint8_t* Bytes() { return bytes_.get(); }

    // Video memory was written since the last time this was asked.
    bool TakeScreenChanged() {
        bool changed = screenChanged_;
        screenChanged_ = false;
        return changed;
    }

private:
    struct ObjectWindow {
        const uint8_t* host;
        uint16_t offset;
        uint16_t size;
    };
    struct Watch {
        uint32_t start, size;
    };
    // Keeps the megabyte of the last machine of this process for the next
    // (see NewMegabyte).
    struct FreeBytes {
        void operator()(uint8_t* bytes) const;
    };
    static uint8_t* NewMegabyte();

    uint8_t* ProgramByte(uint32_t linear);
    // The block from `linear` to `end` may be copied in one go: it touches
    // neither the program's objects nor the megabyte's end.
    bool Plain(uint32_t linear, uint32_t end) const;
    bool Watched(uint32_t linear, uint32_t end) const;
    // Marks the 64 KiB segments of linear to end (below the megabyte's end)
    // as written, and video memory as changed where it lies between.
    void MarkWritten(uint32_t linear, uint32_t end);

    Bus& bus_;
    uint16_t prefixSegment_;
    // The megabyte, zero as calloc gives it: a run writes only the few
    // pages it uses, not all of it.
    std::unique_ptr<uint8_t[], FreeBytes> bytes_;
    uint16_t written_ = 0;  // the 64 KiB segments written, a bit each
    bool screenChanged_ = false;
    bool programOnCpu_ = false;
    bool cpuAttached_ = false;
    std::vector<ObjectWindow> objects_;
    uint16_t nextObjectOffset_;
    std::vector<Watch> watches_;
};

}  // namespace sim
