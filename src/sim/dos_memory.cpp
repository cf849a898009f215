// The simulated DOS's memory blocks (48h allocate, 49h free, 4Ah resize)
// and which memory the program owns, which the checked accessor of the
// callers' memory asks (caller_memory.h).
#include <algorithm>

#include "sim/bus.h"
#include "sim/dos.h"

namespace sim {

uint16_t Dos::MemoryTop() const { return setup_.memoryTop; }

void Dos::Own(uint16_t segment, uint16_t paragraphs, const char* what) {
    setUp_.push_back(OwnedBlock{segment, paragraphs, what});
}

std::optional<OwnedBlock> Dos::OwnedBlockAt(uint32_t linear) const {
    auto holds = [linear](uint16_t segment, uint16_t paragraphs) {
        return linear >= segment * 16u && linear < (segment + paragraphs) * 16u;
    };
    for (const Block& block : blocks_)
        if (holds(block.segment, block.paragraphs))
            return OwnedBlock{block.segment, block.paragraphs,
                              block.segment == block.owner ? "the program's block" : "a memory block"};
    for (const OwnedBlock& block : setUp_)
        if (holds(block.segment, block.paragraphs)) return block;
    return std::nullopt;
}

uint16_t Dos::LargestFree() const {
    // Free space lies between the blocks, which are kept in address order.
    uint16_t largest = 0;
    uint16_t from = chainStart_;
    for (const Block& block : blocks_) {
        largest = std::max<uint16_t>(largest, static_cast<uint16_t>(block.segment - from));
        from = static_cast<uint16_t>(block.segment + block.paragraphs);
    }
    return std::max<uint16_t>(largest, static_cast<uint16_t>(MemoryTop() - from));
}

void Dos::Allocate(pc::Registers& regs) {
    uint16_t wanted = regs.bx;
    uint16_t from = chainStart_;
    for (size_t i = 0; i <= blocks_.size(); ++i) {
        uint16_t until = i < blocks_.size() ? blocks_[i].segment : MemoryTop();
        if (until - from >= wanted && wanted > 0) {
            blocks_.insert(blocks_.begin() + static_cast<long>(i), Block{from, wanted, prefix_});
            regs.ax = from;
            return SetOk(regs);
        }
        if (i < blocks_.size()) from = static_cast<uint16_t>(blocks_[i].segment + blocks_[i].paragraphs);
    }
    regs.bx = LargestFree();
    SetError(regs, error::InsufficientMemory);
}

void Dos::Free(pc::Registers& regs) {
    auto block = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.segment == regs.es; });
    if (block == blocks_.end()) return SetError(regs, error::InvalidBlock);
    blocks_.erase(block);
    SetOk(regs);
}

void Dos::Resize(pc::Registers& regs) {
    auto block = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.segment == regs.es; });
    if (block == blocks_.end()) return SetError(regs, error::InvalidBlock);
    uint16_t limit = std::next(block) == blocks_.end() ? MemoryTop() : std::next(block)->segment;
    if (static_cast<uint32_t>(block->segment) + regs.bx > limit) {
        regs.bx = static_cast<uint16_t>(limit - block->segment);
        return SetError(regs, error::InsufficientMemory);
    }
    block->paragraphs = regs.bx;
    SetOk(regs);
}

}  // namespace sim
