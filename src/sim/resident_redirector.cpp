#include "sim/resident_redirector.h"

#include <algorithm>
#include <cstring>

#include "redirector/control_block.h"
#include "sim/machine.h"

namespace sim {

namespace {

namespace cb = redirector;

// Where the resident part keeps the old vector and where its handler starts.
constexpr uint16_t PreviousVectorOffset = 0x0100;
constexpr uint16_t HandlerOffset = 0x0104;

}  // namespace

RedirectorSetup RedirectorSetup::Watching(char drive, const std::string& target) {
    RedirectorSetup setup{};
    setup.presenceAnswer = cb::PresenceAnswer;
    setup.blockAddress = pc::FarPtr{0x0120, layout::ResidentSegment};
    std::memcpy(&setup.block[cb::HeaderOffset], "VLMR", 4);
    setup.block[cb::DriveLetterOffset] = static_cast<uint8_t>(drive);
    std::string own = target.empty() ? std::string(1, drive) + ":\\TREEINFO.NCD" : target;
    std::memcpy(&setup.block[cb::TargetOffset], own.data(), std::min<size_t>(own.size(), cb::TargetCapacity));
    std::memcpy(&setup.block[cb::LowerNameOffset], "treeinfo.ncd", cb::TreeFileNameSize);
    std::memcpy(&setup.block[cb::UpperNameOffset], "TREEINFO.NCD", cb::TreeFileNameSize);
    return setup;
}

void ResidentRedirector::Load() {
    static_assert(sizeof(RedirectorSetup::block) == cb::BlockSize);
    blockStart_ = setup_.blockAddress.Linear() % layout::MemorySize;
    for (size_t i = 0; i < setup_.block.size(); ++i)
        machine_.Poke((blockStart_ + i) % layout::MemorySize, setup_.block[i]);
    machine_.WatchWrites(blockStart_, cb::BlockSize);
    uint32_t resident = layout::ResidentSegment * 16u;
    machine_.PokeFar(resident + PreviousVectorOffset, machine_.Vector(0x21));
    pc::FarPtr handler{HandlerOffset, layout::ResidentSegment};
    machine_.PlaceCode(handler, [this](pc::Registers& regs) { Call(regs); });
    machine_.SetVector(0x21, handler);
}

void ResidentRedirector::Call(pc::Registers& regs) {
    if (regs.ax == cb::InstallationCheck) {
        regs.ax = setup_.presenceAnswer;
        regs.SetEsBx(setup_.blockAddress);
        return;
    }
    machine_.CallHandler(machine_.PeekFar(layout::ResidentSegment * 16u + PreviousVectorOffset), 0x21, regs);
}

std::string ResidentRedirector::Target() {
    std::string target;
    for (uint32_t i = 0; i < cb::TargetCapacity; ++i) {
        uint8_t c = machine_.Peek((blockStart_ + cb::TargetOffset + i) % layout::MemorySize);
        if (c == 0) break;
        target.push_back(static_cast<char>(c));
    }
    return target;
}

}  // namespace sim
