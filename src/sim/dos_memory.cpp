// The simulated DOS's memory blocks (48h allocate, 49h free, 4Ah resize)
// and which memory the program owns, which the checked accessor of the
// callers' memory asks (caller_memory.h).
#include <algorithm>

#include "sim/bus.h"
#include "sim/dos.h"
#include "sim/hex.h"

namespace sim {

uint16_t Dos::MemoryTop() const { return setup_.memoryTop; }

// Allocate, Free and Resize never look at these blocks; OwnedBlockAt searches them after the
// allocated ones.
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
                              block.segment == OwnerOf(block) ? "the program's block" : "a memory block"};
    for (const OwnedBlock& block : setUp_)
        if (holds(block.segment, block.paragraphs)) return block;
    return std::nullopt;
}

// With programs loaded before the program, each block that DOS hands out
// has its memory control block in the paragraph in front of it, as on a
// real PC: 'M', the owner's prefix segment at 1, the size at 3, the
// owner's name at 8, which a resident program may write itself (VELMAR
// makes the block that it moves into its own). The program's own block
// and the blocks of a run without loaded programs have none, and all
// their paragraphs are usable.
namespace {
constexpr uint16_t OwnerField = 1, SizeField = 3, NameField = 8;
constexpr uint8_t MiddleBlock = 'M';
}  // namespace

uint16_t Dos::StartOf(const Block& block) { return static_cast<uint16_t>(block.segment - (block.header ? 1 : 0)); }

uint16_t Dos::OwnerOf(const Block& block) const {
    return block.header ? bus_.PeekWord(Linear(static_cast<uint16_t>(block.segment - 1), OwnerField)) : block.owner;
}

std::string Dos::OwnerName(const Block& block) const {
    uint16_t owner = OwnerOf(block);
    if (auto known = programNames_.find(owner); known != programNames_.end()) return known->second;
    if (!block.header) return Hex(owner, 4);
    uint8_t name[8];
    bus_.PeekBytes(Linear(static_cast<uint16_t>(block.segment - 1), NameField), sizeof name, name);
    std::string text(reinterpret_cast<const char*>(name), sizeof name);
    text = text.substr(0, text.find('\0'));
    return text.empty() || text.find(' ') != std::string::npos ? Hex(owner, 4) : text;
}

void Dos::SetOwner(Block& block, uint16_t owner, const std::string& name) {
    block.owner = owner;
    if (!block.header) return;
    uint32_t header = Linear(static_cast<uint16_t>(block.segment - 1), 0);
    bus_.Poke(header, MiddleBlock);
    bus_.PokeWord(header + OwnerField, owner);
    bus_.PokeWord(header + SizeField, block.paragraphs);
    // The name without its folder and extension, as DOS 4 writes it.
    std::string base = name.substr(name.find_last_of("\\:") + 1);
    base = base.substr(0, std::min<size_t>(base.find('.'), 8));
    base.resize(8, '\0');
    bus_.PokeBytes(header + NameField, 8, reinterpret_cast<const uint8_t*>(base.data()));
}

uint16_t Dos::LargestFree() const {
    // Free space lies between the blocks, which are kept in address order.
    uint16_t largest = 0;
    uint16_t from = chainStart_;
    auto gap = [&](uint16_t until) {
        if (until > from + HeaderParagraphs()) largest = std::max<uint16_t>(largest, static_cast<uint16_t>(until - from - HeaderParagraphs()));
    };
    for (const Block& block : blocks_) {
        gap(StartOf(block));
        from = static_cast<uint16_t>(block.segment + block.paragraphs);
    }
    gap(MemoryTop());
    return largest;
}

void Dos::Allocate(pc::Registers& regs) {
    uint16_t wanted = regs.bx;
    uint16_t header = HeaderParagraphs();
    // The gaps that fit, by the strategy (58h): the first, the smallest or
    // the last; a last fit takes the gap's top.
    std::optional<size_t> chosen;
    uint16_t chosenFrom = 0, chosenUntil = 0;
    uint16_t from = chainStart_;
    for (size_t i = 0; i <= blocks_.size(); ++i) {
        uint16_t until = i < blocks_.size() ? StartOf(blocks_[i]) : MemoryTop();
        bool fits = wanted > 0 && until >= from && until - from >= wanted + header;
        bool better = !chosen || (strategy_ == BestFit && until - from < chosenUntil - chosenFrom) ||
                      strategy_ == LastFit;
        if (fits && better) {
            chosen = i;
            chosenFrom = from;
            chosenUntil = until;
            if (strategy_ == FirstFit) break;
        }
        if (i < blocks_.size()) from = static_cast<uint16_t>(blocks_[i].segment + blocks_[i].paragraphs);
    }
    if (!chosen) {
        regs.bx = LargestFree();
        return SetError(regs, error::InsufficientMemory);
    }
    auto segment = static_cast<uint16_t>(strategy_ == LastFit ? chosenUntil - wanted : chosenFrom + header);
    Block block{segment, wanted, prefix_, header != 0};
    SetOwner(block, prefix_, programNames_[prefix_]);
    blocks_.insert(blocks_.begin() + static_cast<long>(*chosen), block);
    regs.ax = segment;
    SetOk(regs);
}

// 58h: the allocation strategy (get, set) and the upper memory link (get,
// set): this PC has no upper memory, so its blocks are never linked in.
void Dos::Strategy(pc::Registers& regs) {
    switch (regs.al()) {
        case 0: regs.ax = strategy_; return SetOk(regs);
        case 1: strategy_ = static_cast<uint8_t>(regs.bl() & 0x03); return SetOk(regs);
        case 2: regs.SetAl(0); return SetOk(regs);
        case 3: return regs.bx == 0 ? SetOk(regs) : SetError(regs, error::InvalidFunction);
        default: bus_.Unanswered("DOS", Interrupt, regs);
    }
}

void Dos::Free(pc::Registers& regs) {
    // ES must be the block's first segment; one inside it is not found. Free space is not stored,
    // so neighbouring gaps join by themselves once the entry is gone.
    auto block = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.segment == regs.es; });
    if (block == blocks_.end()) return SetError(regs, error::InvalidBlock);
    blocks_.erase(block);
    SetOk(regs);
}

void Dos::Resize(pc::Registers& regs) {
    auto block = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.segment == regs.es; });
    if (block == blocks_.end()) return SetError(regs, error::InvalidBlock);
    uint16_t limit = std::next(block) == blocks_.end() ? MemoryTop() : StartOf(*std::next(block));
    if (static_cast<uint32_t>(block->segment) + regs.bx > limit) {
        regs.bx = static_cast<uint16_t>(limit - block->segment);
        return SetError(regs, error::InsufficientMemory);
    }
    block->paragraphs = regs.bx;
    if (block->header) bus_.PokeWord(Linear(static_cast<uint16_t>(block->segment - 1), SizeField), regs.bx);
    SetOk(regs);
}

}  // namespace sim
