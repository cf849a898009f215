// The resident redirector's control block, as the program sees it.
//
// The redirector answers an installation check (interrupt 21h, AX = 20CDh)
// with a fixed presence answer and the address of its 96-byte control block.
// The program writes only the block's target; every operation finds and
// checks the block afresh.
#pragma once

#include <stdint.h>

#include "redirector/control_block.h"
#include "rt/short_string.h"

namespace redirector {

using rt::ShortString;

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
