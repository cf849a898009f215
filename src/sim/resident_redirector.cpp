#include "sim/resident_redirector.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "redirector/control_block.h"
#include "sim/machine.h"

namespace sim {

namespace {

namespace cb = redirector;

// Where the resident part keeps the old vector, where its handler starts
// and where it builds the name that a redirected call goes on with (the
// control block lies at 0120h).
constexpr uint16_t PreviousVectorOffset = 0x0100;
constexpr uint16_t HandlerOffset = 0x0104;
constexpr uint16_t NameBufferOffset = 0x0200;

// The DOS functions that take a file name in DS:DX and are redirected:
// create, open, delete, attributes, find first.
constexpr uint8_t NameFunctions[] = {0x3C, 0x3D, 0x41, 0x43, 0x4E};
constexpr uint8_t CurrentDriveFunction = 0x19;
// DOS takes names of at most 127 characters; a longer one is never the
// tree file.
constexpr size_t MostNameCharacters = 127;

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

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

void ResidentRedirector::PassOn(pc::Registers& regs) {
    machine_.CallHandler(machine_.PeekFar(layout::ResidentSegment * 16u + PreviousVectorOffset), 0x21, regs);
}

void ResidentRedirector::Call(pc::Registers& regs) {
    if (regs.ax == cb::InstallationCheck) {
        regs.ax = setup_.presenceAnswer;
        regs.SetEsBx(setup_.blockAddress);
        return;
    }
    bool takesName =
        std::find(std::begin(NameFunctions), std::end(NameFunctions), regs.ah()) != std::end(NameFunctions);
    if (!takesName || !NamesTreeFile(regs.DsDx())) return PassOn(regs);
    std::string target = BlockText(cb::TargetOffset, cb::TargetCapacity);
    if (target.empty() || IsOwnTreeFile(target)) return PassOn(regs);
    // The call goes on with the target in a buffer of the redirector's own;
    // the caller gets its DS:DX back, as from DOS.
    pc::FarPtr buffer{NameBufferOffset, layout::ResidentSegment};
    for (size_t i = 0; i < target.size(); ++i) machine_.Poke(buffer.Linear() + i, static_cast<uint8_t>(target[i]));
    machine_.Poke(buffer.Linear() + target.size(), 0);
    pc::FarPtr name = regs.DsDx();
    regs.SetDsDx(buffer);
    PassOn(regs);
    regs.SetDsDx(name);
}

std::string ResidentRedirector::BlockText(uint16_t offset, uint32_t most) {
    std::string text;
    for (uint32_t i = 0; i < most; ++i) {
        uint8_t c = machine_.Peek((blockStart_ + offset + i) % layout::MemorySize);
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

std::optional<std::string> ResidentRedirector::NameAt(pc::FarPtr at) {
    std::string name;
    for (uint32_t i = at.offset; i < 0x10000 && name.size() <= MostNameCharacters; ++i) {
        uint8_t c = machine_.Peek(pc::FarPtr{static_cast<uint16_t>(i), at.segment}.Linear());
        if (c == 0) return name;
        name.push_back(static_cast<char>(c));
    }
    return std::nullopt;
}

bool ResidentRedirector::NamesTreeFile(pc::FarPtr at) {
    std::optional<std::string> name = NameAt(at);
    if (!name) return false;
    char drive = Upper(static_cast<char>(machine_.Peek(blockStart_ + cb::DriveLetterOffset)));
    std::string file;
    if (name->size() >= 3 && (*name)[1] == ':' && (*name)[2] == '\\') {
        if (Upper((*name)[0]) != drive) return false;
        file = name->substr(3);
    } else if (!name->empty() && (*name)[0] == '\\') {
        pc::Registers current{};
        current.SetAh(CurrentDriveFunction);
        PassOn(current);
        if (current.al() != drive - 'A') return false;
        file = name->substr(1);
    } else {
        return false;
    }
    return file == BlockText(cb::LowerNameOffset, cb::TreeFileNameSize) ||
           file == BlockText(cb::UpperNameOffset, cb::TreeFileNameSize);
}

bool ResidentRedirector::IsOwnTreeFile(const std::string& name) {
    std::string own =
        std::string(1, static_cast<char>(machine_.Peek(blockStart_ + cb::DriveLetterOffset))) + ":\\TREEINFO.NCD";
    if (name.size() != own.size()) return false;
    for (size_t i = 0; i < own.size(); ++i)
        if (Upper(name[i]) != Upper(own[i])) return false;
    return true;
}

std::string ResidentRedirector::Target() { return BlockText(cb::TargetOffset, cb::TargetCapacity); }

}  // namespace sim
