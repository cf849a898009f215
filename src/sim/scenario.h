// The description of a simulated PC for one program run, and what the run
// leaves to be observed.
#pragma once

#include <stdint.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace sim {

class Machine;

struct Drive {
    char letter = 'C';
    std::string hostFolder;  // the disc's or disk's files; empty for a CD drive without a disc
    bool cdrom = false;      // read-only; without a folder there is no readable disc
};

// The resident redirector's side of the installation check.
struct RedirectorSetup {
    uint16_t presenceAnswer;
    pc::FarPtr blockAddress;        // what it returns in ES:BX
    std::array<uint8_t, 96> block;  // its control block, as it lies in memory
    // A healthy block watching `drive` with `target` (default: the drive's
    // own tree file).
    static RedirectorSetup Watching(char drive, const std::string& target = "");
};

// The CD-ROM drive's IOCTL requests that the simulated drive knows, by their
// control code.
enum class CdRequest : uint8_t {
    DriveStatus,    // input, control code 6
    AudioDiskInfo,  // input, control code 10
    Eject,          // output, control code 0
    Reset,          // output, control code 2
    CloseTray,      // output, control code 5
};

// One answer of the drive to a request.
struct CdAnswer {
    enum class Kind : uint8_t {
        Own,      // as the drive's state says: data and effect, status word 0100h (done)
        Status,   // `status` as the status word; with bit 15 (error) the request does nothing
        Refused,  // the extension refuses the call (CF set, AX = 15) and writes nothing
    } kind = Kind::Own;
    uint16_t status = 0;

    static CdAnswer Own() { return CdAnswer{}; }
    static CdAnswer Error(uint8_t code) { return CdAnswer{Kind::Status, static_cast<uint16_t>(0x8100 | code)}; }
    static CdAnswer Word(uint16_t status) { return CdAnswer{Kind::Status, status}; }
    static CdAnswer Refused() { return CdAnswer{Kind::Refused, 0}; }
};

// What a door request does to the drive; an empty field is left alone.
struct CdEffect {
    std::optional<bool> doorOpen;
    std::optional<bool> discPresent;
};

// The disc's audio disk information (IOCTL input 10).
struct CdAudioInfo {
    uint8_t lowestTrack = 1;
    uint8_t highestTrack = 1;
    uint32_t leadOut = 0x003C0000;  // bytes 3-6 of the control block: frame, second, minute, 0
};

// What the disc's ISO 9660 primary volume descriptor (sector 16) holds
// besides its fixed fields: the two that tell pressed discs apart.
struct CdVolume {
    std::string identifier;                    // code page 437, at most 32 (padded with blanks on the disc)
    std::string created = "0000000000000000";  // YYYYMMDDhhmmsscc, 16 characters
};

// A CD-ROM drive behind the extension, at the start of the run. DOS reads
// the disc's files from the host folder of the drive's letter.
struct CdDriveSetup {
    std::optional<bool> discPresent;  // unset: a disc iff the CD drive has a host folder
    bool doorOpen = false;
    // The device status bits besides 0 (door open) and 11 (no disc); DOSBox
    // answers 214h: cooked and raw reading, data and audio, HSG and Red Book.
    uint32_t otherStatusBits = 0x00000214;
    CdAudioInfo audio;
    // The disc's volume, which the extension's sector reads find; unset: a
    // disc without one (an audio CD, a folder that DOSBox mounts), whose
    // sectors cannot be read.
    std::optional<CdVolume> volume;
    // Answers per request kind, in order; the last one stays. A kind without
    // answers gets the drive's own (CdAnswer::Own).
    std::map<CdRequest, std::vector<CdAnswer>> answers;
    CdEffect eject{true, std::nullopt};
    CdEffect closeTray{false, std::nullopt};
    CdEffect reset{};
    // The drive's own answers over time. Until the run has lasted
    // `readyAtTick` ticks the drive spins up: a request for disc
    // information answers not ready (2), as it does without a disc or with
    // the door open.
    uint32_t readyAtTick = 0;
    // A media change the drive has to report: a request for disc
    // information answers invalid media change (15) until a reset succeeds.
    bool mediaChanged = false;
    // A door that an eject request opens only after this many device status
    // requests have found it still closed (a slow tray motor).
    uint32_t doorOpensAfterPolls = 0;
};

// The CD-ROM extension, a resident program on the multiplex interrupt 2Fh.
struct CdromExtensionSetup {
    // Function 150Ch's answer in BX; unset: an extension that does not know
    // the function and leaves BX as it was.
    std::optional<uint16_t> version = 0x0217;  // 2.23, as DOSBox's
    // Function 1500h's answer: BX drive letters, CX the first drive (0 = A:).
    // The extension's drives are the numbers from the first on, as many as
    // the count says; the scenario's CD drives, in the order of their
    // letters, sit behind them one by one. Function 150Bh reports each of
    // those numbers as a CD drive, 150Dh lists them; a request for any
    // other drive, or for one without a CD drive behind it, is refused.
    uint16_t driveCount = 1;
    uint16_t firstDrive = 4;  // E:
};

// Where a fault can be injected: the calls of one service family that can
// fail on a real PC.
enum class FaultSource : uint8_t { Dos, CdromExtension };

// Makes the Nth failable call of `source` fail with `error` (in the error
// convention of that source: a DOS error code in AX, an extension's error
// code in the request's status word, ...); with `persistent` every later
// call of the source fails too. nth = 0: nothing fails.
struct FaultPlan {
    FaultSource source = FaultSource::Dos;
    unsigned nth = 0;
    bool persistent = false;
    uint16_t error = 0x1F;  // general failure
};

// Time on the simulated PC, in clocks of the interval timer (1193182 per
// second; 65536 make one BIOS tick). It passes only as the program acts.
struct ClockSetup {
    uint32_t startTicks = 0;       // the BIOS tick count when the program starts
    uint32_t perInterrupt = 4096;  // per software interrupt the program issues
    uint32_t perPortAccess = 16;   // per port read or write
    uint32_t perPoll = 1024;       // per poll: a read of the tick count, a keyboard check, ...
    // A machine so fast that a poll takes less than a clock: with N > 0,
    // N polls take one clock and perPoll is not used.
    uint32_t pollsPerClock = 0;
    // A run that has lasted this many ticks will not end by itself: it
    // stops there (default ten minutes, twice the patience of a wait for a
    // key; no other wait of the programs takes a minute).
    uint32_t limitTicks = 10 * 1092;
};

// The video adapter and the screen as the program finds it.
enum class Adapter : uint8_t {
    Mda,  // mode 7, video memory at B000h, no font information
    Cga,  // modes 0 to 6, B800h, no font information
    Ega,  // font information, 25 or 43 rows
    Vga,  // font information, 25 or 50 rows
};

struct VideoSetup {
    Adapter adapter = Adapter::Vga;
    std::optional<uint8_t> mode;  // default: 7 on an MDA, 3 on the others
    uint8_t rows = 25;            // 43 (EGA) or 50 (VGA): the 8x8 font is loaded
    uint8_t activePage = 0;
    uint8_t attribute = 0x07;                 // of every cell of the cleared screen
    uint8_t cursorColumn = 0, cursorRow = 0;  // of the active page
};

// One keystroke as the keyboard BIOS stores it (scan code and character),
// or Ctrl-Break.
struct Keystroke {
    uint8_t character = 0;
    uint8_t scan = 0;
    bool ctrlBreak = false;

    uint16_t Word() const { return static_cast<uint16_t>((scan << 8) | character); }
    static Keystroke Of(uint16_t word) {
        return Keystroke{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    }
    static Keystroke Break() { return Keystroke{0, 0, true}; }
};

struct KeyboardSetup {
    bool enhanced = true;  // the BIOS has the enhanced services (05h, 10h, 11h, 12h)
    // Typed ahead: in the BIOS buffer from the program's first look at the
    // keyboard, as far as its 15 places go; the rest follow as places free
    // up. A Ctrl-Break waits until the keys in front of it have been read.
    std::vector<Keystroke> keys;
    // A program that looks at an empty keyboard for this many ticks waits
    // for a key that no scenario types: the run stops (default five
    // minutes).
    uint32_t patienceTicks = 5 * 1092;
};

// Something that happens to the PC while the program runs: at a tick
// (counted from the program's start) or when a text first shows on the
// screen. `what` names it in the log.
struct Event {
    std::optional<uint32_t> atTick;
    // Or at the program's Nth step: a software interrupt or a port access
    // (every key read and every screen write statement is one or more).
    std::optional<uint32_t> atStep;
    std::string onText;  // code page 437, within one screen row
    std::string what;
    std::function<void(Machine&)> action;

    static Event AtTick(uint32_t tick, std::string what, std::function<void(Machine&)> action);
    static Event OnText(std::string text, std::string what, std::function<void(Machine&)> action);
    static Event AtStep(uint32_t step, std::string what, std::function<void(Machine&)> action);
};

struct Scenario {
    std::vector<Drive> drives;
    // The bytes free at the start on a drive, by its letter (upper case):
    // its files may grow by no more in the run, and a write beyond writes
    // what fits. A drive not named here has room enough.
    std::map<char, uint32_t> freeBytes;
    char currentDrive = 'C';
    // Environment entries as they stand in the block ("NAME=value"), in order.
    std::vector<std::string> environment;
    // The command tail as DOS passes it: normally a blank and the arguments.
    // DOS keeps at most 126 characters and the CR; the rest is cut.
    std::string commandTail;
    std::optional<RedirectorSetup> redirector;
    // The segment where conventional memory ends (640 KiB: A000h); the
    // program's prefix lies at 1000h.
    uint16_t memoryTop = 0xA000;
    // The program's own name behind the environment block.
    std::string programName = "C:\\TORVI.COM";
    // The CD-ROM extension, loaded before the program (and before the
    // redirector), and its drives: `cdDrive` is the first CD drive in
    // `drives` (also when there is none), `moreCdDrives` the others by
    // their letter (one without an entry gets the default setup).
    std::optional<CdromExtensionSetup> cdromExtension;
    CdDriveSetup cdDrive;
    std::map<char, CdDriveSetup> moreCdDrives;
    FaultPlan faults;
    ClockSetup clock;
    std::vector<Event> events;
    VideoSetup video;
    KeyboardSetup keyboard;
    uint8_t modelByte = 0xFC;  // at F000:FFFEh; FCh: AT class
};

struct LogEntry {
    enum class Kind : uint8_t { Interrupt, CriticalError, BlockWrite, PortRead, PortWrite, Event, DeviceRequest } kind;
    uint8_t number = 0;   // interrupt number
    pc::Registers in{};   // registers on entry (block writes: bx = offset, ax = value)
    pc::Registers out{};  // registers on return
    bool interruptsEnabled = true;
    std::string detail;  // a file name, the offset of a block write, the event, ...
    uint16_t port = 0;   // port reads and writes
    uint8_t value = 0;   // the byte read or written
    uint32_t tick = 0;   // ticks since the program's start when it happened
    // Device requests that reached the CD-ROM extension (in: the registers
    // of the call, ES:BX the header, CX the drive; out: as it returned): the
    // header as sent, as long as its length byte says, and the control block
    // at its transfer address as sent, as long as its count says (at most
    // 256 bytes); the status word the request left; `detail` says what the
    // drive did.
    std::string header;
    std::string controlBlock;
    uint16_t status = 0;
};

// What a run leaves to be observed, filled in by the machine as the program
// runs and when it ends: plain fields, for whoever runs the machine to carry
// out of the run and to question.
struct RunResult {
    bool exited = false;      // the program ended through DOS function 4Ch
    bool faultFired = false;  // the fault plan's call came
    uint32_t ticks = 0;       // BIOS ticks that passed during the run
    uint32_t steps = 0;       // the program's software interrupts and port accesses
    uint8_t exitCode = 0;
    uint8_t filesOpenAtEnd = 0;  // files the program left open when it ended (DOS closes them)
    std::string standardOutput;  // bytes written to DOS handles 1 and 2, code page 437
    // The page shown at the end: character and attribute of each cell, row
    // by row, and its cursor (the BIOS's, at 0040:0050h + 2 x page).
    std::string screen;
    uint8_t screenColumns = 80, screenRows = 25;
    uint8_t cursorColumn = 0, cursorRow = 0;
    uint8_t videoMode = 3, activePage = 0;
    // Cursor shapes (start line high byte, end line low byte) as the BIOS
    // keeps them at 0040:0060h, at the start and at the end.
    uint16_t cursorShapeAtStart = 0, cursorShape = 0;
    uint16_t hardwareCursor = 0;  // the CRT controller's cursor cell, registers 0Eh and 0Fh
    bool speakerOn = false;       // port 61h bits 0 and 1 both set
    uint16_t speakerDivisor = 0;  // timer channel 2's divisor
    // Cells of a CGA's colour text screen that the program wrote while no
    // retrace was under way: snow on a real CGA.
    uint32_t snowyWrites = 0;
    std::optional<std::string> target;  // the redirector block's target after the run
    std::vector<LogEntry> log;
    // The interrupt vector table (1024 bytes) when the program started and
    // when it ended.
    std::string vectorsAtStart, vectorsAtEnd;
    std::string failure;             // why the simulated PC stopped the program, if it did
    std::vector<std::string> notes;  // lines that the code under test recorded for the caller
};

}  // namespace sim
