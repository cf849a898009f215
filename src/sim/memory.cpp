#include "sim/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/bus.h"
#include "sim/hex.h"
#include "sim/memory_map.h"

namespace sim {

namespace {

// The megabyte of the machine that ended last in this process. Runs one
// after the other in one process (the fuzz targets', the sweeps') clear it
// again instead of asking the allocator for a new one, whose pages would
// fault in anew (and which the address sanitizer fills when it is freed):
// only the 64 KiB segments that its machine wrote, a bit each.
constexpr uint32_t SegmentBytes = 0x10000;
constexpr uint16_t AllSegments = 0xFFFF;
uint8_t* spareMegabyte = nullptr;
uint16_t spareWritten = 0;
// The segments that the memory ending now wrote, for its megabyte's deleter.
uint16_t endingWritten = AllSegments;

}  // namespace

uint8_t* Memory::NewMegabyte() {
    if (spareMegabyte == nullptr) return static_cast<uint8_t*>(std::calloc(layout::MemorySize, 1));
    uint8_t* bytes = spareMegabyte;
    spareMegabyte = nullptr;
    for (uint32_t segment = 0; segment < 16; ++segment)
        if (spareWritten & (1u << segment)) std::memset(bytes + segment * SegmentBytes, 0, SegmentBytes);
    return bytes;
}

void Memory::FreeBytes::operator()(uint8_t* bytes) const {
    if (spareMegabyte == nullptr) {
        spareMegabyte = bytes;
        spareWritten = endingWritten;
    } else {
        std::free(bytes);
    }
    endingWritten = AllSegments;
}

Memory::Memory(Bus& bus, uint16_t prefixSegment)
    : bus_(bus), prefixSegment_(prefixSegment), bytes_(NewMegabyte()), nextObjectOffset_(layout::ObjectOffset) {}

// The emulated CPU stores into the megabyte itself: all of it counts as
// written.
Memory::~Memory() { endingWritten = cpuAttached_ ? AllSegments : written_; }

void Memory::MirrorObjects() {
    if (programOnCpu_) return;
    uint32_t base = prefixSegment_ * 16u;
    for (const ObjectWindow& window : objects_) std::memcpy(bytes_.get() + base + window.offset, window.host, window.size);
}

void Memory::MarkWritten(uint32_t linear, uint32_t end) {
    for (uint32_t segment = linear / SegmentBytes; segment * SegmentBytes < end; ++segment)
        written_ = static_cast<uint16_t>(written_ | (1u << segment));
    if (linear < layout::VideoMemoryEnd && layout::VideoMemory < end) screenChanged_ = true;
}

// The program's own segment past the prefix is its objects, seen through
// the windows that AddressOf opened.
uint8_t* Memory::ProgramByte(uint32_t linear) {
    if (programOnCpu_) return nullptr;  // the real program's bytes lie in the megabyte
    uint32_t base = prefixSegment_ * 16u;
    if (linear < base + layout::HandlerEntryOffset || linear >= base + 0x10000) return nullptr;
    uint32_t offset = linear - base;
    for (ObjectWindow& window : objects_)
        if (offset >= window.offset && offset < window.offset + window.size)
            return const_cast<uint8_t*>(window.host) + (offset - window.offset);
    bus_.Fail("the program's segment holds nothing at offset " + Hex(offset, 4));
}

bool Memory::Plain(uint32_t linear, uint32_t end) const {
    uint32_t program = prefixSegment_ * 16u;
    return end <= layout::MemorySize &&
           (programOnCpu_ || end <= program + layout::HandlerEntryOffset || linear >= program + 0x10000);
}

// A watched block overlaps linear to end (below the megabyte's end); a
// block that wraps past the megabyte's end counts at both of its ends.
bool Memory::Watched(uint32_t linear, uint32_t end) const {
    for (const Watch& watch : watches_) {
        uint64_t start = watch.start, stop = uint64_t{watch.start} + watch.size;
        if (linear < stop && start < end) return true;
        if (stop > layout::MemorySize && linear < stop - layout::MemorySize) return true;
    }
    return false;
}

uint8_t Memory::Peek(uint32_t linear) {
    linear %= layout::MemorySize;
    if (uint8_t* own = ProgramByte(linear)) return *own;
    return bytes_[linear];
}

void Memory::Poke(uint32_t linear, uint8_t value) {
    linear %= layout::MemorySize;
    if (uint8_t* own = ProgramByte(linear)) {
        *own = value;
        return;
    }
    for (const Watch& watch : watches_) {
        uint32_t into = (linear + layout::MemorySize - watch.start) % layout::MemorySize;
        if (into >= watch.size) continue;
        LogEntry entry = bus_.NewEntry(LogEntry::Kind::BlockWrite);
        entry.in.bx = static_cast<uint16_t>(into);
        entry.in.ax = value;
        entry.detail = "offset " + std::to_string(into);
        bus_.Log(entry);
    }
    MarkWritten(linear, linear + 1);
    bytes_[linear] = value;
}

// The program's objects or the wrap at the megabyte's end take the byte at
// a time way, which knows them; so does a watched block when written.
void Memory::PeekBytes(uint32_t linear, uint32_t size, uint8_t* to) {
    linear %= layout::MemorySize;
    if (!Plain(linear, linear + size)) {
        for (uint32_t i = 0; i < size; ++i) to[i] = Peek(linear + i);
        return;
    }
    if (size != 0) std::memcpy(to, bytes_.get() + linear, size);
}

void Memory::PokeBytes(uint32_t linear, uint32_t size, const uint8_t* from) {
    linear %= layout::MemorySize;
    uint32_t end = linear + size;
    if (!Plain(linear, end) || Watched(linear, end)) {
        for (uint32_t i = 0; i < size; ++i) Poke(linear + i, from[i]);
        return;
    }
    if (size == 0) return;
    MarkWritten(linear, end);
    std::memcpy(bytes_.get() + linear, from, size);
}

void Memory::FillWords(uint32_t linear, uint32_t words, uint16_t value) {
    linear %= layout::MemorySize;
    uint32_t end = linear + 2 * words;
    if (!Plain(linear, end) || Watched(linear, end)) {
        for (uint32_t i = 0; i < words; ++i) {
            Poke(linear + 2 * i, static_cast<uint8_t>(value));
            Poke(linear + 2 * i + 1, static_cast<uint8_t>(value >> 8));
        }
        return;
    }
    if (words == 0) return;
    MarkWritten(linear, end);
    // One word, then what is filled copied onto the rest, doubling.
    uint8_t* bytes = bytes_.get() + linear;
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    for (uint32_t done = 2, size = 2 * words; done < size; done *= 2)
        std::memcpy(bytes + done, bytes, std::min(done, size - done));
}

pc::FarPtr Memory::AddressOf(const void* object, uint16_t size) {
    auto host = static_cast<const uint8_t*>(object);
    for (const ObjectWindow& window : objects_)
        if (host >= window.host && host + size <= window.host + window.size)
            return pc::FarPtr{static_cast<uint16_t>(window.offset + (host - window.host)), prefixSegment_};
    if (size == 0) size = 1;
    if (static_cast<uint32_t>(nextObjectOffset_) + size > 0x10000) bus_.Fail("the program's objects pass 64 KiB");
    ObjectWindow window{host, nextObjectOffset_, size};
    objects_.push_back(window);
    nextObjectOffset_ = static_cast<uint16_t>((nextObjectOffset_ + size + 1u) & ~1u);
    return pc::FarPtr{window.offset, prefixSegment_};
}

}  // namespace sim
