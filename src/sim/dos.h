// DOS of the simulated PC (interrupt 21h): files on host folders per drive
// letter, interrupt vectors, memory blocks and program end.
#pragma once

#include <stdint.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "sim/caller_memory.h"
#include "sim/dos_names.h"
#include "sim/scenario.h"
#include "sim/service.h"

namespace sim {

class Bus;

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
inline constexpr uint16_t InvalidDrive = 15;
inline constexpr uint16_t NotSameDevice = 17;
inline constexpr uint16_t SeekError = 25;
inline constexpr uint16_t NoMoreFiles = 18;
inline constexpr uint16_t FileExists = 80;
inline constexpr uint16_t FailedOnCriticalError = 83;
}  // namespace error

class Dos : public Service {
public:
    // `setup`: the machine's scenario, whose drives the CD drives change
    // while the program runs; `doorOpen`: DOS cannot read the disc of CD
    // drive `drive` through its open door.
    using DoorCheck = std::function<bool(const Drive&)>;
    Dos(Bus& bus, const Scenario& setup, DoorCheck doorOpen)
        : bus_(bus), setup_(setup), doorOpen_(std::move(doorOpen)) {}

    void Call(uint8_t number, pc::Registers& regs) override;
    void CloseAll();
    // The functions (AH) that a DOS fault plan can fail: those that fail on
    // a real PC (files, memory), in the order the plan counts them.
    static bool Failable(uint8_t function);
    // The handles past the standard five that are open now.
    uint8_t OpenFiles() const;
    // The bytes written to handles 1 and 2 so far, code page 437.
    const std::string& StandardOutput() const { return standardOutput_; }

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
        bool device = false;  // NUL, CON, ...: in every existing directory
        std::string deviceName;
        dos_names::Name name;  // as DOS read it
    };
    struct Handle {
        bool open = false;
        int fd = -1;           // -1: a device (NUL, or the standard handles)
        bool console = false;  // standard output and error: recorded
        bool writable = false;
        const Drive* drive = nullptr;  // a file's drive
    };
    struct Block {
        uint16_t segment;
        uint16_t paragraphs;
    };

    // The program's memory as a call of it hands it over (caller_memory.h).
    CallerMemory& Caller();
    // A search that find first began, which find next goes on with (the
    // DTA holds its number).
    struct Search {
        std::vector<std::filesystem::path> entries;
        size_t next = 0;
        bool cdrom = false;  // its entries are read-only
    };

    std::optional<std::string> NameAt(pc::FarPtr at);
    // What the names of a call are read against: the drives, the current
    // drive and each drive's current directory (dos_names.h).
    const dos_names::Context& NameContext();
    const Drive* DriveFor(char letter) const;
    // Resolves the name at `name`; false (with the DOS error in `regs`) when
    // DOS would refuse it. With `wildcards`, the last part may hold them
    // (find first); it is then not looked up.
    bool Resolve(pc::FarPtr name, pc::Registers& regs, Path& path, bool wildcards = false);
    bool Locate(const dos_names::Name& name, pc::Registers& regs, Path& path);
    bool DiscReadable(const Drive& drive, pc::Registers& regs);
    void SetError(pc::Registers& regs, uint16_t code);
    void SetOk(pc::Registers& regs);

    void GetAttributes(pc::Registers& regs);
    void SetAttributes(pc::Registers& regs);
    // dos_search.cpp: current drive and directory, the canonical name, the
    // DTA, find first and find next.
    void SelectDrive(pc::Registers& regs);
    void ChangeDirectory(pc::Registers& regs);
    void CurrentDirectory(pc::Registers& regs);
    void CanonicalName(pc::Registers& regs);
    void FindFirst(pc::Registers& regs);
    void FindNext(pc::Registers& regs);
    void FillDta(pc::Registers& regs, uint32_t number);
    enum class OpenKind { Existing, Create, CreateNew };
    void Open(pc::Registers& regs, OpenKind kind);
    void ExtendedOpen(pc::Registers& regs);
    // Opens the resolved `path` with `access` (0 read, 1 write, 2 both),
    // truncating it with `truncate`: the handle in AX.
    void OpenPath(pc::Registers& regs, const Path& path, uint8_t access, bool truncate);
    void Delete(pc::Registers& regs);
    void FreeSpace(pc::Registers& regs);
    // The bytes still free on `drive`; none when it has no limit.
    std::optional<int64_t> FreeBytes(const Drive& drive) const;
    // Files on `drive` grew (or, negative, shrank) by `bytes`.
    void Grown(const Drive* drive, int64_t bytes);
    void Rename(pc::Registers& regs);
    void Close(pc::Registers& regs);
    void Read(pc::Registers& regs);
    void Write(pc::Registers& regs);
    void Seek(pc::Registers& regs);
    void WriteDollarString(pc::Registers& regs);
    void ShowOnConsole(const std::string& data);
    void Allocate(pc::Registers& regs);
    void Free(pc::Registers& regs);
    void Resize(pc::Registers& regs);
    bool InjectFault(pc::Registers& regs);
    Handle* HandleFor(uint16_t number);
    uint16_t LargestFree() const;
    uint16_t MemoryTop() const;

    Bus& bus_;
    const Scenario& setup_;
    DoorCheck doorOpen_;
    std::string standardOutput_;
    std::vector<Handle> handles_ = std::vector<Handle>(20);
    std::vector<Block> blocks_;  // from the prefix on: the program's block and those it allocated
    std::vector<OwnedBlock> setUp_;
    CallName call_{"DOS", 0x21, false, {}};  // the call being answered
    // By how many bytes the files of each drive with a limit have grown in
    // this run, less what was deleted or cut off.
    std::map<char, int64_t> grown_;
    bool started_ = false;
    // The current drive and each drive's current directory, and the drives'
    // letters (filled in at the first call).
    dos_names::Context names_;
    pc::FarPtr dta_{};  // the prefix's command tail until the program sets one
    std::vector<Search> searches_;
};

}  // namespace sim
