#include "rt/program.h"

#include "pc/machine.h"
#include "rt/dos.h"
#include "rt/text_file.h"

namespace rt {

ExitRoutine ExitProcedure = nullptr;

namespace {

// The vectors that the run time and the modules point at handlers of their
// own: Ctrl-Break (the console), Ctrl-C and critical error (the run time).
constexpr uint8_t SavedVectorNumbers[] = {0x1B, 0x23, 0x24};
constexpr uint8_t SavedVectorCount = sizeof(SavedVectorNumbers);
pc::FarPtr savedVectors[SavedVectorCount];

// Code, data and stack of the program fit one 64 KiB segment behind the
// program segment prefix; the rest goes back to DOS for memory blocks.
constexpr uint16_t ProgramParagraphs = 0x1000;

constexpr uint8_t CriticalErrorFail = 3;

// A drive without a readable disc never asks the user: the DOS call fails
// and its caller sees an ordinary error.
void CriticalErrorHandler(pc::Registers& regs) { regs.SetAl(CriticalErrorFail); }

void CtrlCHandler(pc::Registers&) { Halt(ExitBreak); }

// Kept loops (the compiler would write out the three calls, which is longer).
void SaveVectors() {
#pragma GCC unroll 1
    for (uint8_t i = 0; i < SavedVectorCount; ++i) savedVectors[i] = dos::GetVector(SavedVectorNumbers[i]);
}

void RestoreVectors() {
#pragma GCC unroll 1
    for (uint8_t i = 0; i < SavedVectorCount; ++i) dos::SetVector(SavedVectorNumbers[i], savedVectors[i]);
}

bool halting = false;

}  // namespace

void RunProgram(const ModuleStart* modules, uint8_t moduleCount, void (*body)(), StandardStreams streams) {
    SaveVectors();
    dos::SetVector(0x23, pc::HandlerEntry(CtrlCHandler));
    dos::SetVector(0x24, pc::HandlerEntry(CriticalErrorHandler));
    dos::Resize(pc::PrefixSegment(), ProgramParagraphs);
    if (streams == StandardStreams::OnDosHandles) {
        Assign(Input, ShortString());
        Reset(Input);
        Assign(Output, ShortString());
        Rewrite(Output);
    }
    for (uint8_t i = 0; i < moduleCount; ++i) modules[i]();
    body();
    Halt(ExitDone);
}

void Halt(uint8_t exitCode) {
    // A Ctrl-C during the exit chain must not start the chain again, but
    // the vectors go back whichever way the program ends: DOS restores 23h
    // and 24h itself, 1Bh nobody would.
    if (!halting) {
        halting = true;
        while (ExitProcedure != nullptr) {
            ExitRoutine routine = ExitProcedure;
            ExitProcedure = nullptr;
            routine();
        }
        // A file that is not open is left so (the error that Close keeps
        // for it ends with the program).
        Close(Input);
        Close(Output);
    }
    RestoreVectors();
    dos::Exit(exitCode);
}

uint16_t AllocateParagraphs(uint16_t paragraphs) {
    uint16_t segment = 0;
    return dos::Allocate(paragraphs, segment) == 0 ? segment : 0;
}

}  // namespace rt
