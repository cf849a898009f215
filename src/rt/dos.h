// Thin wrappers over the DOS functions (interrupt 21h) that the run time and
// the probes use. Each returns DOS's error code, 0 on success.
#pragma once

#include <stdint.h>

#include "pc/machine.h"

namespace rt::dos {

inline constexpr uint16_t StandardInput = 0;
inline constexpr uint16_t StandardOutput = 1;
inline constexpr uint8_t AccessRead = 0;
inline constexpr uint8_t AccessReadWrite = 2;

// Function codes in AH.
enum Function : uint8_t {
    SetVectorFunction = 0x25,
    GetVectorFunction = 0x35,
    CreateFunction = 0x3C,
    OpenFunction = 0x3D,
    CloseFunction = 0x3E,
    ReadFunction = 0x3F,
    WriteFunction = 0x40,
    DeleteFunction = 0x41,
    SeekFunction = 0x42,
    AttributesFunction = 0x43,
    AllocateFunction = 0x48,
    FreeFunction = 0x49,
    ResizeFunction = 0x4A,
    ExitFunction = 0x4C,
    CreateNewFunction = 0x5B,
};

// The registers of the modules' DOS and multiplex calls. One record serves
// them all: a call sets every register its function reads, and the results
// stay here until the next call. No handler of the programs issues a call
// and then returns into one that it interrupted (the Ctrl-C handler ends the
// program), so a single record is safe. Static, it costs no frame and no
// clearing in each caller.
extern pc::Registers Regs;

// Interrupt 21h with AH = `function`; the carry flag on return marks an error
// whose code is in AX.
uint16_t Call(uint8_t function, pc::Registers& regs);
inline uint16_t Call(uint8_t function) { return Call(function, Regs); }

// Gives `name` (the far address of a zero-terminated name) a handle:
// `function` opens it (3Dh, `access` in AL) or creates it as a normal file
// (3Ch, 5Bh; `access` is then 0).
uint16_t OpenHandle(Function function, pc::FarPtr name, uint8_t access, uint16_t& handle);
inline uint16_t Open(pc::FarPtr name, uint8_t access, uint16_t& handle) {
    return OpenHandle(OpenFunction, name, access, handle);
}
inline uint16_t Create(pc::FarPtr name, uint16_t& handle) { return OpenHandle(CreateFunction, name, 0, handle); }
// Creates the file only when none of that name exists (DOS 3.0 and later);
// otherwise DOS error 80 (file exists) and nothing is touched.
inline uint16_t CreateNew(pc::FarPtr name, uint16_t& handle) { return OpenHandle(CreateNewFunction, name, 0, handle); }
uint16_t CloseHandle(uint16_t handle);
// Reads (3Fh) or writes (40h) `count` bytes at `buffer`; `done` is the
// count that DOS moved (0 on an error).
uint16_t Transfer(Function function, uint16_t handle, pc::FarPtr buffer, uint16_t count, uint16_t& done);
inline uint16_t Read(uint16_t handle, pc::FarPtr buffer, uint16_t count, uint16_t& done) {
    return Transfer(ReadFunction, handle, buffer, count, done);
}
// A write of 0 bytes cuts the file at the file pointer.
inline uint16_t Write(uint16_t handle, pc::FarPtr buffer, uint16_t count, uint16_t& done) {
    return Transfer(WriteFunction, handle, buffer, count, done);
}
// Moves the file pointer to `position` from the start (AL = 0); with
// `fromEnd` to the end (AL = 2), and `position` gets the file's length.
uint16_t Seek(uint16_t handle, uint32_t& position, bool fromEnd = false);
uint16_t GetAttributes(pc::FarPtr name, uint16_t& attributes);
// A function that takes only a name in DS:DX (AL = 0), as delete (41h) and
// get attributes (43h) do; the attributes are not kept.
uint16_t NameCall(uint8_t function, pc::FarPtr name);

pc::FarPtr GetVector(uint8_t vector);
void SetVector(uint8_t vector, pc::FarPtr address);

// Memory blocks, in paragraphs of 16 bytes.
uint16_t Resize(uint16_t segment, uint16_t paragraphs);
uint16_t Allocate(uint16_t paragraphs, uint16_t& segment);

[[noreturn]] void Exit(uint8_t code);

}  // namespace rt::dos
