/*
 * Guards the program's memory that a call hands to a service. Check compares the whole range with
 * the owned block and the segment before Read or Write touches the bus, while Until, which cannot
 * know the length beforehand, checks as it goes. Whatever falls outside goes to Refuse, which ends
 * the run and does not return.
 */
#include "sim/caller_memory.h"

#include "sim/bus.h"
#include "sim/hex.h"

namespace sim {

namespace {

constexpr uint32_t SegmentSize = 0x10000;

// The bytes from `linear` to the end of the owned block that holds it.
std::string Count(uint32_t count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// The block must contain `linear`, or the subtraction wraps. A block at 1000h of 10h paragraphs
// ends at linear 10100h, so 100F0h has 16 bytes left; no block gives 0.
uint32_t OwnedBytesFrom(const std::optional<OwnedBlock>& block, uint32_t linear) {
    return block ? block->segment * 16u + block->paragraphs * 16u - linear : 0;
}

}  // namespace

void CallerMemory::Check(const CallName& call, pc::FarPtr at, uint32_t size, const char* what) {
    // An empty range passes wherever it points, even outside owned memory.
    if (size == 0) return;
    uint32_t owned = OwnedBytesFrom(owned_.OwnedBlockAt(at.Linear()), at.Linear());
    if (size > owned || at.offset + size > SegmentSize) Refuse(call, at, size, what);
}

std::string CallerMemory::Read(const CallName& call, pc::FarPtr at, uint32_t size, const char* what) {
    Check(call, at, size, what);
    std::string bytes;
    for (uint32_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(bus_.Peek(at.Linear() + i)));
    return bytes;
}

void CallerMemory::Write(const CallName& call, pc::FarPtr at, std::string_view bytes, const char* what) {
    Check(call, at, static_cast<uint32_t>(bytes.size()), what);
    bus_.PokeBytes(at.Linear(), static_cast<uint32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()));
}

std::optional<std::string> CallerMemory::Until(const CallName& call, pc::FarPtr at, char end, const char* what) {
    uint32_t inSegment = SegmentSize - at.offset;
    uint32_t owned = OwnedBytesFrom(owned_.OwnedBlockAt(at.Linear()), at.Linear());
    std::string text;
    for (uint32_t i = 0; i < inSegment; ++i) {
        // Tested before the byte is read, so nothing unowned is looked at. With no owned block,
        // `owned` is 0 and the first byte is refused.
        if (i == owned) Refuse(call, at, i + 1, what);
        char c = static_cast<char>(bus_.Peek(at.Linear() + i));
        if (c == end) return text;
        text.push_back(c);
    }
    return std::nullopt;
}

// Expects a range of at least one byte that has failed a check. The segment's end is named first,
// even if the block ends too.
void CallerMemory::Refuse(const CallName& call, pc::FarPtr at, uint32_t size, const char* what) {
    std::string function = call.byAx ? "AX=" + Hex(call.regs.ax, 4) : "AH=" + Hex(call.regs.ah(), 2);
    std::string range = std::string(what) + ", " + Count(size, "byte") + " at " + Hex(at.segment, 4) + ":" +
                        Hex(at.offset, 4) + " (linear " + Hex(at.Linear(), 5) + " to " +
                        Hex(at.Linear() + size - 1, 5) + "),";
    std::optional<OwnedBlock> block = owned_.OwnedBlockAt(at.Linear());
    std::string why;
    if (at.offset + size > SegmentSize) {
        why = "runs past the end of its segment";
    } else if (block) {
        // 20 bytes with 16 still owned are reported as running 4 past the end.
        uint32_t past = size - OwnedBytesFrom(block, at.Linear());
        why = "runs " + Count(past, "byte") + " past the end of " + block->what + " of " +
              Count(block->paragraphs, "paragraph") + " at " + Hex(block->segment, 4) + ":0000h";
    } else {
        why = "lies outside the memory the program owns";
    }
    bus_.FailCall(
        std::string(call.who) + ": interrupt " + Hex(call.interrupt, 2) + " " + function + ": " + range + " " + why,
        call.regs);
}

}  // namespace sim
