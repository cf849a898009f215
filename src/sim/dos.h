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
#include "sim/service.h"

namespace sim {

class Bus;
struct RunResult;

struct Drive {
    char letter = 'C';
    std::string hostFolder;  // the disc's or disk's files; empty for a CD drive without a disc
    bool cdrom = false;      // read-only; without a folder there is no readable disc
};

// What DOS finds on the PC: its drives, the current one, how much room the
// disks have, where conventional memory ends.
struct DosSetup {
    std::vector<Drive> drives;
    // The bytes free at the start on a drive, by its letter (upper case):
    // its files may grow by no more in the run, and a write beyond writes
    // what fits. A drive not named here has room enough.
    std::map<char, uint32_t> freeBytes;
    // The volume label of a drive, by its letter (upper case), that find
    // first with attribute 08h finds in the root: the machine gives a CD
    // its volume identifier (none without a volume); a hard disk not named
    // here is "C_DRIVE" for C:, as DOSBox names a folder that it mounts.
    std::map<char, std::string> labels;
    char currentDrive = 'C';
    // The segment where conventional memory ends (640 KiB: A000h); the
    // program's prefix lies at 1000h.
    uint16_t memoryTop = 0xA000;
    // 60h names a file on a drive of the CD-ROM extension as MS-DOS does,
    // in the network form "\\E.\A.\TREEINFO.NCD"; with this set, in the
    // plain form "E:\TREEINFO.NCD", as DOSBox does.
    bool plainCdromNames = false;
};

// A .COM program that DOS loads and runs before the program, as a batch
// file runs one after the other: its image, its command tail, its name.
struct LoadSetup {
    std::string image;
    std::string commandTail;  // as DOS passes it: a blank and the arguments
    std::string programName;  // behind its environment block, "C:\VELMAR.COM"
    // Its standard output goes to NUL, as "VELMAR E: > NUL" in a start-up
    // file: what it writes through handle 1, 02h and 09h is not shown.
    bool outputToNul = false;
    // Once it has stayed resident, the target of the redirector that then
    // answers the installation check is set to this, as Torvi sets it; a
    // program that ends without leaving a redirector stops the run.
    std::optional<std::string> redirectorTarget;
};

// A program that DOS loads: what its environment block and its prefix hold.
struct ProgramSetup {
    // Environment entries as they stand in the block ("NAME=value"), in order.
    std::vector<std::string> environment;
    // The command tail as DOS passes it: normally a blank and the arguments.
    // DOS keeps at most 126 characters and the CR; the rest is cut.
    std::string commandTail;
    // The program's own name behind the environment block.
    std::string programName = "C:\\TORVI.COM";
    // The programs run before this one, in order; one that stays resident
    // (31h) keeps its memory, and this program loads after them.
    std::vector<LoadSetup> loads;
};

// The environment block DOS builds for a program: each entry ended by a
// zero byte, an empty entry, the count word 1 and the program's own name.
std::vector<uint8_t> EnvironmentBlock(const std::vector<std::string>& environment, const std::string& name);

// DOS error codes, as a call returns them in AX.
namespace error {
enum : uint16_t {
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    InsufficientMemory = 8,
    InvalidBlock = 9,
    InvalidAccess = 12,
    InvalidDrive = 15,
    CurrentDirectory = 16,
    NotSameDevice = 17,
    NotReady = 21,
    NoMoreFiles = 18,
    SeekError = 25,
    FileExists = 80,
    FailedOnCriticalError = 83,
};
}  // namespace error

class Dos : public Service, public OwnedMemory {
public:
    // `setup`: DOS's drives, which the CD drives change while the program
    // runs; `doorOpen`: DOS cannot read the disc of CD drive `drive`
    // through its open door.
    using DoorCheck = std::function<bool(const Drive&)>;
    // `takeCtrlC`: the console driver's look for a Ctrl-C (the key taken).
    using CtrlCCheck = std::function<bool()>;
    // `caller`: the program's memory as a call hands it over, checked
    // against the blocks that this DOS says it owns.
    Dos(Bus& bus, CallerMemory& caller, const DosSetup& setup, DoorCheck doorOpen, CtrlCCheck takeCtrlC)
        : bus_(bus),
          caller_(caller),
          setup_(setup),
          doorOpen_(std::move(doorOpen)),
          takeCtrlC_(std::move(takeCtrlC)) {}

    // Where DOS puts a program that it loads: its environment block and its
    // prefix, behind which its image lies.
    struct ProgramPlace {
        uint16_t environmentSegment;
        uint16_t prefixSegment;
    };
    // Loads `program` at `place` (dos_program.cpp): it then owns all
    // conventional memory from its prefix on, and its prefix's command tail
    // is its DTA.
    void Load(const ProgramSetup& program, const ProgramPlace& place);
    // Loads `load` as DOS loads a .COM (dos_program.cpp): an environment
    // block and then the largest free block from the chain, the prefix and
    // the image in it; it becomes the program running, until it ends with
    // 4Ch (its memory freed) or 31h (its block kept, cut to DX paragraphs)
    // and DOS calls `ended` with its exit code. Returns the entry,
    // PREFIX:0100h, and the stack pointer in `stackPointer`.
    pc::FarPtr LoadAndStart(const LoadSetup& load, uint16_t& stackPointer, std::function<void(uint8_t)> ended);
    // The loaded programs have run: the program's block reaches up to the
    // first block that one of them kept, or to the end of memory.
    void LoadsDone();
    // A PC with less than 64 KiB above the program's segment: the programs
    // to load take the program's block past its prefix (a real .COM comes
    // behind it only after them), and it gets what they leave.
    bool RoomAboveProgramSegment() const;
    void LoadsInProgramSegment();
    // The chain of memory blocks: each block's segment, paragraphs and
    // owner (the prefix segment of the program it belongs to; 0: free), in
    // address order, the free space between them included.
    struct ChainEntry {
        uint16_t segment, paragraphs, owner;
        std::string name;  // the owner's: the program that DOS loaded, or the control block's name
    };
    std::vector<ChainEntry> MemoryChain() const;
    // The chain as lines: "2000h 61 C:\VELMAR.COM", "2043h 32700 free".
    std::vector<std::string> MemoryChainText() const;
    void Call(uint8_t number, pc::Registers& regs) override;
    void CloseAll();
    // At the end of the run: what the program wrote to the console and the
    // files it left open, which DOS then closes.
    void Report(RunResult& result);
    // The functions (AH) that a DOS fault plan can fail: those that fail on
    // a real PC (files, memory), in the order the plan counts them (the
    // dispatch table says which).
    static bool Failable(uint8_t function);
    // The handles past the standard five that are open now.
    uint8_t OpenFiles() const;
    // The bytes written to handles 1 and 2 so far, code page 437.
    const std::string& StandardOutput() const { return standardOutput_; }

    // The memory the program owns now (caller_memory.h).
    std::optional<OwnedBlock> OwnedBlockAt(uint32_t linear) const override;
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
    // Handles 0 to 4 are the standard devices; a file's is 5 or above.
    static constexpr uint16_t FirstFileHandle = 5;
    struct Handle {
        bool open = false;
        int fd = -1;           // -1: a device (NUL, or the standard handles)
        bool console = false;  // standard output and error, CON: shown and recorded
        bool writable = false;
        const Drive* drive = nullptr;  // a file's drive
        std::string device;            // the device's name; empty for a file
        // DOS's file pointer, 32 bits: a seek may put it before the start
        // (a huge position then), where reads and writes move no byte.
        uint32_t position = 0;
        bool written = false;  // since it was opened
    };
    struct Block {
        uint16_t segment;
        uint16_t paragraphs;
        uint16_t owner;  // the prefix segment of the program it belongs to
        bool header = false;  // a memory control block lies in front of it
    };
    // Where a block's memory begins: its control block, if it has one.
    static uint16_t StartOf(const Block& block);
    // Its owner, as its control block says now.
    uint16_t OwnerOf(const Block& block) const;
    // The owner's name: the program's that DOS loaded, else the one in the
    // block's control block (a block that owns itself), else its segment.
    std::string OwnerName(const Block& block) const;
    void SetOwner(Block& block, uint16_t owner, const std::string& name);
    uint16_t HeaderParagraphs() const { return headers_ ? 1 : 0; }
    void Strategy(pc::Registers& regs);
    enum : uint8_t { FirstFit = 0, BestFit = 1, LastFit = 2 };
    // A loaded program while it runs: what DOS gives back to its parent
    // when it ends.
    struct Running {
        uint16_t prefix;
        uint16_t parentPrefix;
        pc::FarPtr parentDta;
        std::vector<Handle> parentHandles;
        pc::FarPtr vectors[3];  // 22h, 23h, 24h as the parent had them
        std::function<void(uint8_t)> ended;
    };
    // 4Ch (`keep` empty) or 31h (keep that many paragraphs).
    void Terminate(uint8_t code, std::optional<uint16_t> keep);

    // The program's memory as a call of it hands it over (caller_memory.h).
    CallerMemory& Caller() { return caller_; }
    // A search that find first began, which find next goes on with (the
    // DTA holds its number).
    struct Search {
        std::vector<std::filesystem::path> entries;
        size_t next = 0;
        bool cdrom = false;  // its entries are read-only
        bool label = false;  // its one entry is the volume label (a name)
        std::map<std::string, uint8_t> attributes;  // of the entries, as find first found them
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
    // A file's or folder's attributes: those set in this run, else archive
    // (a folder 10h), read-only on a CD.
    uint8_t AttributesOf(const Path& path) const;
    bool ReadOnly(const Path& path) const { return !path.device && (AttributesOf(path) & 0x01); }
    // dos_system.cpp: the version, the list of lists, the extended error,
    // the parse of a name into an FCB, the removable and remote checks of
    // a drive, folders made and removed.
    void ListOfLists(pc::Registers& regs);
    void ExtendedError(pc::Registers& regs);
    void ParseName(pc::Registers& regs);
    void Removable(pc::Registers& regs);
    void Remote(pc::Registers& regs);
    // The drive that BL names (0 the current one, 1 A:); null (error 15 in
    // `regs`) for one that is not there.
    const Drive* DriveOfNumber(uint8_t number, pc::Registers& regs);
    void MakeDirectory(pc::Registers& regs);
    void RemoveDirectory(pc::Registers& regs);
    // The drive's volume label as DOS keeps it, 11 characters; none.
    std::optional<std::string> LabelOf(const Drive& drive) const;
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
    // 4400h: what a handle is, in DX: bit 7 a device (then its kind, see
    // dos_handles.cpp), else the file's drive and bit 6 while it is not
    // written.
    void DeviceInformation(pc::Registers& regs);
    void Read(pc::Registers& regs);
    void Write(pc::Registers& regs);
    void Seek(pc::Registers& regs);
    void WriteDollarString(pc::Registers& regs);
    void ShowOnConsole(const std::string& data);
    void ToStandardOutput(const std::string& data);
    void Allocate(pc::Registers& regs);
    void Free(pc::Registers& regs);
    void Resize(pc::Registers& regs);
    // A failable call: true (with the error in `regs`) when the fault plan
    // fails it.
    bool InjectFault(pc::Registers& regs);
    // 33h: BREAK, whether DOS looks for Ctrl-C at every call.
    void BreakState(pc::Registers& regs);
    // With BREAK on: a Ctrl-C waiting is taken and INT 23h called; false
    // when that ended the program.
    bool NoBreak(pc::Registers& regs);
    // A function of the dispatch table (dos.cpp).
    struct Function {
        uint8_t ah;
        bool failable;
        void (*answer)(Dos& dos, pc::Registers& regs);
    };
    static const Function* FunctionFor(uint8_t ah);
    static constexpr uint8_t Interrupt = 0x21;
    Handle* HandleFor(uint16_t number);
    uint16_t LargestFree() const;
    uint16_t MemoryTop() const;

    Bus& bus_;
    CallerMemory& caller_;
    const DosSetup& setup_;
    DoorCheck doorOpen_;
    CtrlCCheck takeCtrlC_;
    // The critical-error handler is running: DOS is busy with the call that
    // raised it.
    bool inCriticalError_ = false;
    bool breakOn_ = false;  // BREAK ON: a Ctrl-C is looked for at every call, not only at console input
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
    uint16_t prefix_ = 0;  // the prefix segment of the program running
    uint16_t chainStart_ = 0;  // the program's prefix: the chain's first block
    std::vector<Running> running_;  // the loaded programs running, innermost last
    bool headers_ = false;  // blocks get memory control blocks: programs are loaded
    uint8_t strategy_ = FirstFit;
    std::map<uint16_t, std::string> programNames_;  // by prefix segment
    std::vector<std::string> environment_;  // what each program loaded gets, as the program's
    pc::FarPtr dta_{};     // the prefix's command tail until the program sets one
    std::vector<Search> searches_;
    // The attributes set in this run (set attributes, create), by host path.
    std::map<std::string, uint8_t> attributes_;
    uint16_t lastError_ = 0;   // what 59h reports: the last call that failed
    uint16_t returnCode_ = 0;  // what 4Dh reports once: AL the code, AH how it ended
};

}  // namespace sim
