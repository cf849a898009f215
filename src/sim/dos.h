// DOS of the simulated PC (interrupt 21h): files on host folders per drive
// letter, interrupt vectors, memory blocks and program end.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "sim/caller_memory.h"
#include "sim/scenario.h"
#include "sim/service.h"

namespace sim {

class Machine;

// DOS error codes.
namespace error {
inline constexpr uint16_t InvalidFunction = 1;
inline constexpr uint16_t FileNotFound = 2;
inline constexpr uint16_t PathNotFound = 3;
inline constexpr uint16_t TooManyOpenFiles = 4;
inline constexpr uint16_t AccessDenied = 5;
inline constexpr uint16_t InvalidHandle = 6;
inline constexpr uint16_t InsufficientMemory = 8;
inline constexpr uint16_t InvalidBlock = 9;
inline constexpr uint16_t InvalidAccess = 12;
inline constexpr uint16_t NotSameDevice = 17;
inline constexpr uint16_t FileExists = 80;
inline constexpr uint16_t FailedOnCriticalError = 83;
}  // namespace error

class Dos : public Service {
public:
    explicit Dos(Machine& machine) : machine_(machine) {}

    void Call(uint8_t number, pc::Registers& regs) override;
    void CloseAll();
    // The functions (AH) that a DOS fault plan can fail: those that fail on
    // a real PC (files, memory), in the order the plan counts them.
    static bool Failable(uint8_t function);
    // The handles past the standard five that are open now.
    uint8_t OpenFiles() const;

    // A block of memory that the program owns: its own block from the
    // prefix on, a block it allocated, its environment; or the memory of a
    // resident program loaded before it, whose own calls (the redirector's
    // names) hand blocks of it on.
    struct OwnedBlock {
        uint16_t segment;
        uint16_t paragraphs;
        const char* what;
    };
    std::optional<OwnedBlock> OwnedBlockAt(uint32_t linear) const;
    // A block that DOS set up before the program ran (its environment, a
    // resident program's memory).
    void Own(uint16_t segment, uint16_t paragraphs, const char* what);

private:
    // A name resolved against the drives.
    struct Path {
        const Drive* drive = nullptr;
        std::filesystem::path host;  // the existing entry, or where a new one goes
        bool exists = false;
        bool directory = false;
        bool nulDevice = false;
    };
    struct Handle {
        bool open = false;
        int fd = -1;           // -1: a device (NUL, or the standard handles)
        bool console = false;  // standard output and error: recorded
        bool writable = false;
    };
    struct Block {
        uint16_t segment;
        uint16_t paragraphs;
    };

    // The program's memory as a call of it hands it over (caller_memory.h).
    CallerMemory& Caller();
    std::optional<std::string> NameAt(pc::FarPtr at);
    // Resolves the name at `name`; false (with the DOS error in `regs`) when
    // DOS would refuse it.
    bool Resolve(pc::FarPtr name, pc::Registers& regs, Path& path);
    bool DiscReadable(const Drive& drive, pc::Registers& regs);
    void SetError(pc::Registers& regs, uint16_t code);
    void SetOk(pc::Registers& regs);

    void GetAttributes(pc::Registers& regs);
    enum class OpenKind { Existing, Create, CreateNew };
    void Open(pc::Registers& regs, OpenKind kind);
    void ExtendedOpen(pc::Registers& regs);
    // Opens the resolved `path` with `access` (0 read, 1 write, 2 both),
    // truncating it with `truncate`: the handle in AX.
    void OpenPath(pc::Registers& regs, const Path& path, uint8_t access, bool truncate);
    void Delete(pc::Registers& regs);
    void Rename(pc::Registers& regs);
    void Close(pc::Registers& regs);
    void Read(pc::Registers& regs);
    void Write(pc::Registers& regs);
    void WriteDollarString(pc::Registers& regs);
    void ShowOnConsole(const std::string& data);
    void Allocate(pc::Registers& regs);
    void Free(pc::Registers& regs);
    void Resize(pc::Registers& regs);
    bool InjectFault(pc::Registers& regs);
    Handle* HandleFor(uint16_t number);
    uint16_t LargestFree() const;
    uint16_t MemoryTop() const;

    Machine& machine_;
    std::vector<Handle> handles_ = std::vector<Handle>(20);
    std::vector<Block> blocks_;  // from the prefix on: the program's block and those it allocated
    std::vector<OwnedBlock> setUp_;
    CallName call_{"DOS", 0x21, false, {}};  // the call being answered
    bool started_ = false;
};

}  // namespace sim
