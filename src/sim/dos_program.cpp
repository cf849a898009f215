// The simulated DOS loads programs: the program itself (its image is the
// host code, or the .COM that the emulated CPU's loader puts behind the
// prefix) and, before it, the .COM programs of a batch file, each into a
// block of DOS's chain, until it ends or stays resident.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/bus.h"
#include "sim/dos.h"
#include "sim/hex.h"

namespace sim {

namespace {

// The handler addresses that DOS keeps in a prefix and puts back into the
// vector table when the program ends: 22h (the return), 23h, 24h.
constexpr uint8_t FirstRestoredVector = 0x22;
constexpr uint16_t ComImageOffset = 0x0100;
// The least that DOS keeps of a program that stays resident: its prefix's
// first 96 bytes.
constexpr uint16_t LeastResidentParagraphs = 6;
constexpr uint16_t PrefixParagraphs = 0x10;

}  // namespace

// NAME=value entries, each ended by a zero byte, an empty entry, then the
// count word and the program's own name.
std::vector<uint8_t> EnvironmentBlock(const std::vector<std::string>& environment, const std::string& name) {
    std::vector<uint8_t> block;
    for (const std::string& entry : environment) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(0);
    }
    block.push_back(0);
    block.push_back(1);
    block.push_back(0);
    block.insert(block.end(), name.begin(), name.end());
    block.push_back(0);
    return block;
}

// The prefix's fields that DOS fills in: INT 20h, the end of the program's
// block, the environment's segment, the command tail (at most 126
// characters and its CR, 81h to FFh).
static void WritePrefix(Bus& bus, uint16_t prefixSegment, uint16_t blockEnd, uint16_t environment,
                        const std::string& commandTail) {
    uint32_t psp = Linear(prefixSegment, 0);
    const uint8_t int20[] = {0xCD, 0x20};
    bus.PokeBytes(psp + prefix::Int20, sizeof int20, int20);
    bus.PokeWord(psp + prefix::BlockEnd, blockEnd);
    bus.PokeWord(psp + prefix::EnvironmentSegment, environment);
    std::string tail = commandTail.substr(0, 126) + '\r';
    bus.Poke(psp + prefix::TailLength, static_cast<uint8_t>(tail.size() - 1));
    bus.PokeBytes(psp + prefix::Tail, static_cast<uint32_t>(tail.size()), reinterpret_cast<const uint8_t*>(tail.data()));
}

void Dos::Load(const ProgramSetup& program, const ProgramPlace& place) {
    std::vector<uint8_t> block = EnvironmentBlock(program.environment, program.programName);
    if (block.size() > layout::EnvironmentCapacity) bus_.Fail("the environment is larger than 32 KiB");
    bus_.PokeBytes(Linear(place.environmentSegment, 0), static_cast<uint32_t>(block.size()), block.data());
    Own(place.environmentSegment, static_cast<uint16_t>((block.size() + 15) / 16), "the environment");

    prefix_ = chainStart_ = place.prefixSegment;
    programNames_[prefix_] = program.programName;
    environment_ = program.environment;
    // With programs to load first, the program's block is its segment, and
    // they take the memory above it.
    uint16_t end = MemoryTop();
    if (!program.loads.empty()) end = static_cast<uint16_t>(std::min<uint32_t>(end, prefix_ + layout::SegmentParagraphs));
    WritePrefix(bus_, prefix_, MemoryTop(), place.environmentSegment, program.commandTail);
    blocks_.push_back(Block{prefix_, static_cast<uint16_t>(end - prefix_), prefix_});
    headers_ = !program.loads.empty();
    dta_ = pc::FarPtr{prefix::DefaultDta, prefix_};
}

pc::FarPtr Dos::LoadAndStart(const LoadSetup& load, uint16_t& stackPointer, std::function<void(uint8_t)> ended) {
    std::vector<uint8_t> environment = EnvironmentBlock(environment_, load.programName);
    auto environmentParagraphs = static_cast<uint16_t>((environment.size() + 15) / 16);
    pc::Registers regs{};
    regs.SetAh(0x48);
    regs.bx = environmentParagraphs;
    Allocate(regs);
    if (regs.Carry()) bus_.Fail("DOS has no room for the environment of " + load.programName);
    uint16_t environmentSegment = regs.ax;
    bus_.PokeBytes(Linear(environmentSegment, 0), static_cast<uint32_t>(environment.size()), environment.data());
    // A .COM gets the largest free block.
    regs.bx = LargestFree();
    uint32_t needed = (ComImageOffset + load.image.size() + 2 + 15) / 16;
    if (regs.bx < needed) bus_.Fail("DOS has no room to load " + load.programName);
    regs.SetAh(0x48);
    Allocate(regs);
    uint16_t prefixSegment = regs.ax;
    auto blockEnd = static_cast<uint16_t>(prefixSegment + regs.bx);
    // Both blocks belong to the new program.
    for (Block& block : blocks_)
        if (block.segment == environmentSegment || block.segment == prefixSegment)
            SetOwner(block, prefixSegment, load.programName);
    WritePrefix(bus_, prefixSegment, blockEnd, environmentSegment, load.commandTail);
    bus_.PokeBytes(Linear(prefixSegment, ComImageOffset), static_cast<uint32_t>(load.image.size()),
                   reinterpret_cast<const uint8_t*>(load.image.data()));

    Running running{prefixSegment, prefix_, dta_, handles_, {}, std::move(ended)};
    for (uint8_t i = 0; i < 3; ++i) running.vectors[i] = bus_.Vector(static_cast<uint8_t>(FirstRestoredVector + i));
    running_.push_back(std::move(running));
    if (load.outputToNul) {
        handles_[1] = Handle{};
        handles_[1].open = true;
        handles_[1].writable = true;
    }
    programNames_[prefixSegment] = load.programName;
    prefix_ = prefixSegment;
    dta_ = pc::FarPtr{prefix::DefaultDta, prefix_};
    // The stack at the top of the segment (or of a smaller block) with a
    // zero word on it, so that a RET reaches the INT 20h at the prefix's start.
    uint32_t blockBytes = static_cast<uint32_t>(blockEnd - prefixSegment) * 16u;
    stackPointer = static_cast<uint16_t>(std::min<uint32_t>(blockBytes, 0x10000u) - 2);
    bus_.PokeWord(Linear(prefixSegment, stackPointer), 0);
    return pc::FarPtr{ComImageOffset, prefixSegment};
}

void Dos::Terminate(uint8_t code, std::optional<uint16_t> keep) {
    if (running_.empty()) bus_.Terminate(code);
    Running running = std::move(running_.back());
    running_.pop_back();
    // Its blocks go back to the chain; one that stays keeps them all, its
    // own block cut as asked.
    if (!keep) std::erase_if(blocks_, [&](const Block& block) { return OwnerOf(block) == running.prefix; });
    for (Block& block : blocks_)
        if (keep && block.segment == running.prefix) {
            uint16_t limit = MemoryTop();
            for (const Block& other : blocks_)
                if (other.segment > block.segment) limit = std::min(limit, StartOf(other));
            block.paragraphs = std::clamp<uint16_t>(*keep, LeastResidentParagraphs,
                                                    static_cast<uint16_t>(limit - block.segment));
            if (block.header) bus_.PokeWord(Linear(static_cast<uint16_t>(block.segment - 1), 3), block.paragraphs);
        }
    // The files it opened are closed; its parent's handles are as they were.
    for (size_t i = 0; i < handles_.size(); ++i)
        if (handles_[i].fd >= 0 && handles_[i].fd != running.parentHandles[i].fd) ::close(handles_[i].fd);
    handles_ = std::move(running.parentHandles);
    for (uint8_t i = 0; i < 3; ++i) bus_.SetVector(static_cast<uint8_t>(FirstRestoredVector + i), running.vectors[i]);
    prefix_ = running.parentPrefix;
    dta_ = running.parentDta;
    constexpr uint16_t EndedResident = 0x0300;
    returnCode_ = static_cast<uint16_t>(code | (keep ? EndedResident : 0));
    running.ended(code);
}

void Dos::LoadsInProgramSegment() {
    blocks_.front().paragraphs = PrefixParagraphs;
}

bool Dos::RoomAboveProgramSegment() const {
    return MemoryTop() >= prefix_ + 2u * layout::SegmentParagraphs;
}

// The program's block grows to the first block that stayed, and its
// prefix says where it ends now.
void Dos::LoadsDone() {
    Block& program = blocks_.front();
    uint16_t limit = MemoryTop();
    for (const Block& other : blocks_)
        if (other.segment > program.segment) limit = std::min(limit, StartOf(other));
    program.paragraphs = static_cast<uint16_t>(limit - program.segment);
    bus_.PokeWord(Linear(program.segment, prefix::BlockEnd), limit);
}

std::vector<Dos::ChainEntry> Dos::MemoryChain() const {
    std::vector<ChainEntry> chain;
    uint16_t from = chainStart_;
    for (const Block& block : blocks_) {
        if (StartOf(block) > from)
            chain.push_back(ChainEntry{from, static_cast<uint16_t>(StartOf(block) - from), 0, "free"});
        chain.push_back(ChainEntry{block.segment, block.paragraphs, OwnerOf(block), OwnerName(block)});
        from = static_cast<uint16_t>(block.segment + block.paragraphs);
    }
    if (MemoryTop() > from) chain.push_back(ChainEntry{from, static_cast<uint16_t>(MemoryTop() - from), 0, "free"});
    return chain;
}

std::vector<std::string> Dos::MemoryChainText() const {
    std::vector<std::string> lines;
    for (const ChainEntry& entry : MemoryChain()) {
        lines.push_back(Hex(entry.segment, 4) + " " + std::to_string(entry.paragraphs) + " " + entry.name);
    }
    return lines;
}

}  // namespace sim
