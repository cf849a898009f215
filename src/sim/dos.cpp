// The simulated DOS's dispatcher: interrupt 21h by AH in one table, the
// faults a plan injects into the calls that can fail, and the program's
// start and end.
// The calls themselves: names and paths (dos_paths.cpp), calls on names
// (dos_files.cpp) and on handles (dos_handles.cpp), memory blocks
// (dos_memory.cpp), drives, directories and finds (dos_search.cpp), DOS's
// answers about itself and its drives (dos_system.cpp).
#include "sim/dos.h"

#include <algorithm>

#include "sim/bus.h"
#include "sim/hex.h"
#include "sim/run_result.h"

namespace sim {

void Dos::SetError(pc::Registers& regs, uint16_t code) {
    regs.ax = code;
    regs.SetCarry(true);
    lastError_ = code;
}

void Dos::SetOk(pc::Registers& regs) { regs.SetCarry(false); }

void Dos::Call(uint8_t number, pc::Registers& regs) {
    if (!started_) {
        names_.currentDrive = dos_names::Upper(setup_.currentDrive);
        for (const Drive& drive : setup_.drives) names_.drives.push_back(dos_names::Upper(drive.letter));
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
    bus_.DosCallBegins();
    // DOS is in the middle of the call that raised the critical error: as
    // MS-DOS, it takes only the console calls, 30h and 59h now, and any
    // other would run on the stack that the interrupted call is using.
    uint8_t ah = regs.ah();
    if (inCriticalError_ && !(ah >= 0x01 && ah <= 0x0C) && ah != 0x30 && ah != 0x59)
        bus_.FailCall("DOS is busy: the critical-error handler called INT 21h AH=" + Hex(ah, 2) +
                          "h, where DOS takes only 01h-0Ch, 30h and 59h",
                      regs);
    // A break first: the call then starts as the Ctrl-C handler left it.
    if (breakOn_ && regs.ah() != 0x33 && !NoBreak(regs)) return;
    call_.regs = regs;
    const Function* function = FunctionFor(regs.ah());
    if (function == nullptr) bus_.Unanswered("DOS", number, regs);
    if (function->failable && InjectFault(regs)) return;
    function->answer(*this, regs);
}

// The functions by AH, in order. A failable one can fail on a real PC
// (files, memory), and a DOS fault plan counts it. A subfunction that the
// simulated DOS does not know stops the run as an unknown function does.
const Dos::Function* Dos::FunctionFor(uint8_t ah) {
    using R = pc::Registers;
    static constexpr Function Functions[] = {
        {0x02, false, [](Dos& dos, R& regs) { dos.ToStandardOutput(std::string(1, static_cast<char>(regs.dl()))); }},
        {0x09, false, [](Dos& dos, R& regs) { dos.WriteDollarString(regs); }},
        {0x0E, false, [](Dos& dos, R& regs) { dos.SelectDrive(regs); }},
        {0x19, false, [](Dos& dos, R& regs) { regs.SetAl(static_cast<uint8_t>(dos.names_.currentDrive - 'A')); }},
        {0x1A, false, [](Dos& dos, R& regs) { dos.dta_ = regs.DsDx(); }},
        {0x20, false, [](Dos&, R& regs) { regs.SetAl(0); }},  // the CP/M-era null function
        {0x25, false, [](Dos& dos, R& regs) { dos.bus_.SetVector(regs.al(), regs.DsDx()); }},
        {0x29, false, [](Dos& dos, R& regs) { dos.ParseName(regs); }},
        {0x2F, false, [](Dos& dos, R& regs) { regs.SetEsBx(dos.dta_); }},
        // MS-DOS 5.0 (BH = FFh, its maker's number), without a serial number.
        {0x30, false,
         [](Dos&, R& regs) {
             regs.ax = 0x0005;
             regs.bx = 0xFF00;
             regs.cx = 0;
         }},
        {0x31, false, [](Dos& dos, R& regs) { dos.Terminate(regs.al(), regs.dx); }},
        {0x33, false, [](Dos& dos, R& regs) { dos.BreakState(regs); }},
        {0x35, false, [](Dos& dos, R& regs) { regs.SetEsBx(dos.bus_.Vector(regs.al())); }},
        {0x36, false, [](Dos& dos, R& regs) { dos.FreeSpace(regs); }},
        {0x39, true, [](Dos& dos, R& regs) { dos.MakeDirectory(regs); }},
        {0x3A, true, [](Dos& dos, R& regs) { dos.RemoveDirectory(regs); }},
        {0x3B, true, [](Dos& dos, R& regs) { dos.ChangeDirectory(regs); }},
        {0x3C, true, [](Dos& dos, R& regs) { dos.Open(regs, OpenKind::Create); }},
        {0x3D, true, [](Dos& dos, R& regs) { dos.Open(regs, OpenKind::Existing); }},
        {0x3E, true, [](Dos& dos, R& regs) { dos.Close(regs); }},
        {0x3F, true, [](Dos& dos, R& regs) { dos.Read(regs); }},
        {0x40, true, [](Dos& dos, R& regs) { dos.Write(regs); }},
        {0x41, true, [](Dos& dos, R& regs) { dos.Delete(regs); }},
        {0x42, true, [](Dos& dos, R& regs) { dos.Seek(regs); }},
        {0x43, true,
         [](Dos& dos, R& regs) {
             if (regs.al() == 0) return dos.GetAttributes(regs);
             if (regs.al() == 1) return dos.SetAttributes(regs);
             // 02h and above belong to later DOS versions.
             if (regs.al() == 2) return dos.SetError(regs, error::InvalidFunction);
             dos.bus_.Unanswered("DOS", Interrupt, regs);
         }},
        {0x44, false,
         [](Dos& dos, R& regs) {
             switch (regs.al()) {
                 case 0x00: return dos.DeviceInformation(regs);
                 case 0x08: return dos.Removable(regs);
                 case 0x09: return dos.Remote(regs);
                 default: dos.bus_.Unanswered("DOS", Interrupt, regs);
             }
         }},
        {0x47, false, [](Dos& dos, R& regs) { dos.CurrentDirectory(regs); }},
        {0x48, true, [](Dos& dos, R& regs) { dos.Allocate(regs); }},
        {0x49, true, [](Dos& dos, R& regs) { dos.Free(regs); }},
        {0x4A, true, [](Dos& dos, R& regs) { dos.Resize(regs); }},
        {0x4C, false, [](Dos& dos, R& regs) { dos.Terminate(regs.al(), std::nullopt); }},
        // The exit code of the last program that ended, once: it is cleared.
        {0x4D, false,
         [](Dos& dos, R& regs) {
             regs.ax = dos.returnCode_;
             dos.returnCode_ = 0;
         }},
        {0x4E, true, [](Dos& dos, R& regs) { dos.FindFirst(regs); }},
        {0x4F, true, [](Dos& dos, R& regs) { dos.FindNext(regs); }},
        {0x51, false, [](Dos& dos, R& regs) { regs.bx = dos.prefix_; }},
        {0x52, false, [](Dos& dos, R& regs) { dos.ListOfLists(regs); }},
        {0x56, true, [](Dos& dos, R& regs) { dos.Rename(regs); }},
        {0x58, false, [](Dos& dos, R& regs) { dos.Strategy(regs); }},
        {0x59, false, [](Dos& dos, R& regs) { dos.ExtendedError(regs); }},
        {0x5B, true, [](Dos& dos, R& regs) { dos.Open(regs, OpenKind::CreateNew); }},
        {0x60, false, [](Dos& dos, R& regs) { dos.CanonicalName(regs); }},
        {0x62, false, [](Dos& dos, R& regs) { regs.bx = dos.prefix_; }},
        {0x6C, true,
         [](Dos& dos, R& regs) {
             if (regs.al() != 0) dos.bus_.Unanswered("DOS", Interrupt, regs);
             dos.ExtendedOpen(regs);
         }},
    };
    constexpr auto byAh = [](const Function& a, const Function& b) { return a.ah < b.ah; };
    static_assert(std::is_sorted(std::begin(Functions), std::end(Functions), byAh), "sorted by AH, each once");
    static_assert(std::adjacent_find(std::begin(Functions), std::end(Functions),
                                     [](const Function& a, const Function& b) { return a.ah == b.ah; }) ==
                  std::end(Functions));
    const Function* found =
        std::lower_bound(std::begin(Functions), std::end(Functions), Function{ah, false, nullptr}, byAh);
    return found != std::end(Functions) && found->ah == ah ? found : nullptr;
}

void Dos::Report(RunResult& result) {
    result.standardOutput = standardOutput_;
    result.filesOpenAtEnd = OpenFiles();
    CloseAll();
}

bool Dos::Failable(uint8_t function) {
    const Function* found = FunctionFor(function);
    return found != nullptr && found->failable;
}

void Dos::BreakState(pc::Registers& regs) {
    if (regs.al() == 0) return regs.SetDl(breakOn_ ? 1 : 0);
    if (regs.al() != 1) bus_.Unanswered("DOS", Interrupt, regs);
    breakOn_ = regs.dl() != 0;
}

// As MS-DOS does with BREAK on: before a call, a Ctrl-C waiting at the
// console is taken and shown as "^C", and INT 23h is called with the
// call's registers. DOS's own handler (the shell's, which this PC does
// not have) ends the program; the program's may end it itself (4Ch), or
// return with the carry set to have DOS end it; otherwise the call starts
// again with the registers the handler left.
bool Dos::NoBreak(pc::Registers& regs) {
    constexpr uint8_t BreakVector = 0x23;
    while (takeCtrlC_()) {
        ShowOnConsole("^C\r\n");
        pc::Registers handler = regs;
        handler.SetCarry(false);
        bool own = bus_.Vector(BreakVector).Linear() != Bus::DefaultVector(BreakVector).Linear();
        LogEntry entry = bus_.NewEntry(LogEntry::Kind::Interrupt);
        entry.number = BreakVector;
        entry.in = handler;
        entry.detail = own ? "Ctrl-C: the program's handler" : "Ctrl-C: DOS ends the program";
        size_t running = running_.size();
        if (own) bus_.InvokeVector(BreakVector, handler);
        entry.out = handler;
        bus_.Log(entry);
        if (running_.size() < running) return false;  // the handler ended the program (4Ch)
        if (!own || handler.Carry()) {
            Terminate(0, std::nullopt);
            return false;
        }
        regs = handler;
    }
    return true;
}

bool Dos::InjectFault(pc::Registers& regs) {
    uint16_t code = 0;
    if (!bus_.InjectFault(FaultSource::Dos, code)) return false;
    SetError(regs, code);
    return true;
}

}  // namespace sim
