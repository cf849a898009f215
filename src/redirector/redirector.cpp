#include "redirector/redirector.h"

#include "pc/machine.h"
#include "rt/dos.h"

namespace redirector {

namespace {

// The drive's own tree file, behind its letter.
constexpr RootPath OwnTreeFile = InRoot(UpperTreeFileName);

// The block found by the last check; null while none is valid.
pc::FarPtr block = pc::NullPtr;

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The 13 bytes at `offset` are exactly `name` with its zero byte.
bool NameMatches(uint16_t offset, const char (&name)[TreeFileNameSize]) {
    for (uint8_t i = 0; i < TreeFileNameSize; ++i)
        if (pc::ReadByte(block.Plus(offset + i)) != static_cast<uint8_t>(name[i])) return false;
    return true;
}

}  // namespace

bool FindRedirector() {
    pc::Registers& regs = rt::dos::Regs;
    regs.ax = InstallationCheck;
    regs.SetEsBx(pc::NullPtr);
    pc::Interrupt(0x21, regs);
    block = regs.EsBx();
    bool valid = regs.ax == PresenceAnswer && pc::ReadDword(block.Plus(HeaderOffset)) != 0 &&
                 IsLetter(pc::ReadByte(block.Plus(DriveLetterOffset))) && NameMatches(LowerNameOffset, LowerTreeFileName) &&
                 NameMatches(UpperNameOffset, UpperTreeFileName);
    if (!valid) block = pc::NullPtr;
    return valid;
}

bool SetTarget(const ShortString& target) {
    if (!FindRedirector()) return false;
    if (target.Length() > TargetCapacity) return false;
    pc::FarPtr field = block.Plus(TargetOffset);
    // With interrupts off, no hardware interrupt handler can run while the target is half written.
    pc::DisableInterrupts();
    uint16_t at = 0;
    if (target.IsEmpty()) {
        // With drive letter D the field becomes D:\TREEINFO.NCD.
        pc::WriteByte(field.Plus(at++), pc::ReadByte(block.Plus(DriveLetterOffset)));
        for (const char* c = OwnTreeFile.text; *c != '\0'; ++c) pc::WriteByte(field.Plus(at++), static_cast<uint8_t>(*c));
    } else {
        for (uint8_t i = 0; i < target.Length(); ++i) pc::WriteByte(field.Plus(at++), static_cast<uint8_t>(target[i]));
    }
    // After 64 characters the zero byte lands at offset 5 + 64 = 69, just before the lower-case
    // name at 70.
    pc::WriteByte(field.Plus(at), 0);
    pc::EnableInterrupts();
    return true;
}

ShortString ReadTarget() {
    ShortString target;
    if (!FindRedirector()) return target;
    for (uint8_t i = 0; i < TargetCapacity; ++i) {
        uint8_t c = pc::ReadByte(block.Plus(TargetOffset + i));
        if (c == 0) break;
        target.Append(static_cast<char>(c));
    }
    return target;
}

char RedirectedDrive() {
    return FindRedirector() ? static_cast<char>(pc::ReadByte(block.Plus(DriveLetterOffset))) : '\0';
}

}  // namespace redirector
