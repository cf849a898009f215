// Program start and end: module start-up in a fixed order, the exit chain,
// and the one halt path that every end of a program takes.
#pragma once

#include <stdint.h>

#include "rt/exit_code.h"

namespace rt {

// A module's start-up routine. It prints nothing and never ends the program.
using ModuleStart = void (*)();
using ExitRoutine = void (*)();

// The head of the exit chain. A module that wants to run at program end
// saves the current value and puts its own routine here; its routine puts
// the saved value back first, so that the chain continues.
extern ExitRoutine ExitProcedure;

// Who opens standard input and output: the run time, on DOS's standard
// handles, or one of the modules, which binds them to a device of its own
// (the console) before anything is read or written. A program whose module
// binds them carries none of the DOS file routines it does not use.
enum class StandardStreams : uint8_t { OnDosHandles, BoundByModule };

// Starts the run time (saves the interrupt vectors it changes, installs its
// critical-error and Ctrl-C handlers, gives back the memory the program does
// not need, opens standard input and output unless a module binds them),
// then the modules in the order given, then runs `body` and halts with
// ExitDone.
[[noreturn]] void RunProgram(const ModuleStart* modules, uint8_t moduleCount, void (*body)(),
                             StandardStreams streams = StandardStreams::OnDosHandles);

// Ends the program: runs the exit chain, closes standard input and output,
// puts back the saved interrupt vectors and returns `exitCode` (one of
// ExitCode for the programs) to DOS.
[[noreturn]] void Halt(uint8_t exitCode);

// A DOS memory block of `paragraphs` x 16 bytes outside the program's own
// 64 KiB; its segment, or 0 when DOS has no such block free.
uint16_t AllocateParagraphs(uint16_t paragraphs);

}  // namespace rt
