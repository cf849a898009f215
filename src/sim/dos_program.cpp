// The simulated DOS loads a program: its environment block and its prefix
// (the program's image is the host code itself, or the .COM that the
// emulated CPU's loader puts behind the prefix), and the program owns all
// conventional memory from its prefix on.
#include <string>
#include <vector>

#include "sim/bus.h"
#include "sim/dos.h"

namespace sim {

void Dos::Load(const ProgramSetup& program, const ProgramPlace& place) {
    // NAME=value entries, each ended by a zero byte, an empty entry, then
    // the count word and the program's own name.
    std::vector<uint8_t> block;
    for (const std::string& entry : program.environment) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(0);
    }
    block.push_back(0);
    block.push_back(1);
    block.push_back(0);
    block.insert(block.end(), program.programName.begin(), program.programName.end());
    block.push_back(0);
    if (block.size() > layout::EnvironmentCapacity) bus_.Fail("the environment is larger than 32 KiB");
    bus_.PokeBytes(Linear(place.environmentSegment, 0), static_cast<uint32_t>(block.size()), block.data());
    Own(place.environmentSegment, static_cast<uint16_t>((block.size() + 15) / 16), "the environment");

    uint32_t psp = Linear(place.prefixSegment, 0);
    const uint8_t int20[] = {0xCD, 0x20};  // as DOS puts it there
    bus_.PokeBytes(psp + prefix::Int20, sizeof int20, int20);
    bus_.PokeWord(psp + prefix::EnvironmentSegment, place.environmentSegment);
    // The tail and its CR fill at most 81h to FFh of the prefix.
    std::string tail = program.commandTail.substr(0, 126) + '\r';
    bus_.Poke(psp + prefix::TailLength, static_cast<uint8_t>(tail.size() - 1));
    bus_.PokeBytes(psp + prefix::Tail, static_cast<uint32_t>(tail.size()),
                   reinterpret_cast<const uint8_t*>(tail.data()));

    prefix_ = place.prefixSegment;
    blocks_.push_back(Block{prefix_, static_cast<uint16_t>(MemoryTop() - prefix_)});
    dta_ = pc::FarPtr{prefix::DefaultDta, prefix_};
}

}  // namespace sim
