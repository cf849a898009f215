// The resident redirector's control block, as the program sees it.
//
// The redirector answers an installation check (interrupt 21h, AX = 20CDh)
// with a fixed presence answer and the address of its 96-byte control block.
// The program writes only the block's target; every operation finds and
// checks the block afresh.
#pragma once

#include <stdint.h>

#include "rt/short_string.h"

namespace redirector {

using rt::ShortString;

inline constexpr uint16_t InstallationCheck = 0x20CD;
inline constexpr uint16_t PresenceAnswer = 0x4D56;

// Layout of the control block.
inline constexpr uint16_t HeaderOffset = 0;
inline constexpr uint16_t DriveLetterOffset = 4;
inline constexpr uint16_t TargetOffset = 5;
inline constexpr uint16_t LowerNameOffset = 70;
inline constexpr uint16_t UpperNameOffset = 83;
inline constexpr uint16_t BlockSize = 96;
inline constexpr uint8_t TargetCapacity = 64;
inline constexpr uint8_t TreeFileNameSize = 13;  // "treeinfo.ncd" and its zero byte

bool FindRedirector();
// Writes `target` into the block with interrupts disabled; an empty text
// names the drive's own tree file. False without a valid block or for a
// text over 64 characters (the block is then left alone).
bool SetTarget(const ShortString& target);
// The current target; empty without a valid block.
ShortString ReadTarget();
// The watched drive as stored; the character 0 without a valid block.
char RedirectedDrive();

}  // namespace redirector
