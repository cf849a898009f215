// The simulated DOS's dispatcher: interrupt 21h by AH, the faults a plan
// injects into the calls that can fail, and the program's start and end.
// The calls themselves: names and paths (dos_paths.cpp), files
// (dos_files.cpp), memory blocks (dos_memory.cpp), drives, directories
// and finds (dos_search.cpp).
#include "sim/dos.h"

#include <algorithm>
#include <cctype>

#include "sim/bus.h"
#include "sim/run_result.h"

namespace sim {

void Dos::SetError(pc::Registers& regs, uint16_t code) {
    regs.ax = code;
    regs.SetCarry(true);
}

void Dos::SetOk(pc::Registers& regs) { regs.SetCarry(false); }

void Dos::Call(uint8_t number, pc::Registers& regs) {
    if (!started_) {
        names_.currentDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(setup_.currentDrive)));
        for (const Drive& drive : setup_.drives)
            names_.drives.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(drive.letter))));
        started_ = true;
    }
    // A call of the critical-error handler may come in the middle of one.
    CallName outer = call_;
    call_.regs = regs;
    struct Restore {
        CallName& call;
        CallName saved;
        ~Restore() { call = saved; }
    } restore{call_, outer};
    if (InjectFault(regs)) return;
    switch (regs.ah()) {
        case 0x0E:
            return SelectDrive(regs);
        case 0x19:  // current drive, 0 = A:
            regs.SetAl(static_cast<uint8_t>(names_.currentDrive - 'A'));
            return;
        case 0x1A:
            dta_ = regs.DsDx();
            return;
        case 0x2F:
            regs.SetEsBx(dta_);
            return;
        case 0x3B:
            return ChangeDirectory(regs);
        case 0x47:
            return CurrentDirectory(regs);
        case 0x4E:
            return FindFirst(regs);
        case 0x4F:
            return FindNext(regs);
        case 0x60:
            return CanonicalName(regs);
        case 0x09:
            return WriteDollarString(regs);
        case 0x20:  // the CP/M-era null function
            regs.SetAl(0);
            return;
        case 0x25:
            bus_.SetVector(regs.al(), regs.DsDx());
            return;
        case 0x35:
            regs.SetEsBx(bus_.Vector(regs.al()));
            return;
        case 0x36:
            return FreeSpace(regs);
        case 0x3C:
            return Open(regs, OpenKind::Create);
        case 0x3D:
            return Open(regs, OpenKind::Existing);
        case 0x3E:
            return Close(regs);
        case 0x3F:
            return Read(regs);
        case 0x40:
            return Write(regs);
        case 0x41:
            return Delete(regs);
        case 0x42:
            return Seek(regs);
        case 0x43:
            if (regs.al() == 0) return GetAttributes(regs);
            if (regs.al() == 1) return SetAttributes(regs);
            break;
        case 0x48:
            return Allocate(regs);
        case 0x49:
            return Free(regs);
        case 0x4A:
            return Resize(regs);
        case 0x4C:
            bus_.Terminate(regs.al());
        case 0x56:
            return Rename(regs);
        case 0x5B:
            return Open(regs, OpenKind::CreateNew);
        case 0x6C:
            if (regs.al() == 0) return ExtendedOpen(regs);
            break;
        default:
            break;
    }
    bus_.Unanswered("DOS", number, regs);
}

void Dos::Report(RunResult& result) {
    result.standardOutput = standardOutput_;
    result.filesOpenAtEnd = OpenFiles();
    CloseAll();
}

bool Dos::Failable(uint8_t function) {
    static constexpr uint8_t Functions[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43,
                                            0x48, 0x49, 0x4A, 0x4E, 0x4F, 0x56, 0x5B, 0x6C};
    return std::find(std::begin(Functions), std::end(Functions), function) != std::end(Functions);
}

bool Dos::InjectFault(pc::Registers& regs) {
    if (!Failable(regs.ah())) return false;
    uint16_t code = 0;
    if (!bus_.InjectFault(FaultSource::Dos, code)) return false;
    SetError(regs, code);
    return true;
}

}  // namespace sim
