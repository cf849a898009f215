#include "sim/program_start.h"

#include <string>

#include "pc/machine.h"
#include "sim/machine.h"
#include "sim/memory_map.h"

namespace sim {

void CheckProgramBlock() {
    constexpr uint8_t ExitOutOfMemory = 8;
    static const char text[] = "Zu wenig Speicher.\r\n$";
    uint16_t prefix = pc::PrefixSegment();
    // The prefix's word at 02h: the first segment past the block.
    uint16_t blockEnd = pc::ReadWord(pc::FarPtr{prefix::BlockEnd, prefix});
    auto paragraphs = static_cast<uint16_t>(blockEnd - prefix);
    if (paragraphs >= layout::SegmentParagraphs) return;
    // A block that does not even hold the start-up code's text holds no
    // program: DOS would not have loaded the .COM.
    pc::FarPtr at = pc::AddressOf(text, sizeof text);
    uint32_t blockBytes = paragraphs * 16u;
    if (at.offset + sizeof text > blockBytes)
        Current().Fail("DOS cannot load the program into a block of " + std::to_string(blockBytes) + " bytes");
    pc::Registers regs{};
    regs.ax = 0x0900;
    regs.SetDsDx(at);
    pc::Interrupt(0x21, regs);
    regs = pc::Registers{};
    regs.ax = 0x4C00 | ExitOutOfMemory;
    pc::Interrupt(0x21, regs);
}

}  // namespace sim
