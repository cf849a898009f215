// The simulated PC: memory, the vector table and the code that vectors can
// point at, ports, a clock, events and faults. Its BIOS and DOS services,
// devices and resident programs are parts of their own (see service.h);
// the constructor puts them together as a PC of this kind would be.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "sim/caller_memory.h"
#include "sim/cd_drive.h"
#include "sim/cdrom_extension.h"
#include "sim/clock.h"
#include "sim/crtc.h"
#include "sim/dos.h"
#include "sim/dos_critical_prompt.h"
#include "sim/dos_idle.h"
#include "sim/dos_multiplex.h"
#include "sim/events.h"
#include "sim/faults.h"
#include "sim/interval_timer.h"
#include "sim/keyboard_bios.h"
#include "sim/print_screen.h"
#include "sim/resident_redirector.h"
#include "sim/scenario.h"
#include "sim/service.h"
#include "sim/speaker.h"
#include "sim/video_bios.h"

namespace sim {

// Where things lie in the simulated megabyte.
namespace layout {
inline constexpr uint32_t MemorySize = 0x100000;
inline constexpr uint16_t RomSegment = 0xF000;          // the BIOS's and DOS's own handlers
inline constexpr uint16_t ExtensionSegment = 0x0600;    // the CD-ROM extension
inline constexpr uint16_t ResidentSegment = 0x0700;     // the resident redirector
inline constexpr uint16_t EnvironmentSegment = 0x0800;  // up to 32 KiB
inline constexpr uint16_t EnvironmentCapacity = 0x8000;
inline constexpr uint16_t PrefixSegment = 0x1000;       // the program: PSP, code, data, stack
inline constexpr uint16_t HandlerEntryOffset = 0x0100;  // program handler entries, 4 bytes each
inline constexpr uint16_t HandlerEntryCount = 4;        // as many as the DOS build has
inline constexpr uint16_t ObjectOffset = 0x0200;        // the program's objects from here
}  // namespace layout

class Machine {
public:
    // `onEnd` receives the final result when the run ends and must not return.
    Machine(const Scenario& scenario, std::function<void(const RunResult&)> onEnd);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // What the program does (the machine interface of src/pc).
    void Interrupt(uint8_t number, pc::Registers& regs);
    uint8_t ReadByte(pc::FarPtr at);
    void WriteByte(pc::FarPtr at, uint8_t value);
    pc::FarPtr AddressOf(const void* object, uint16_t size);
    pc::FarPtr HandlerEntry(pc::InterruptHandler handler);
    uint8_t InPort(uint16_t port);
    void OutPort(uint16_t port, uint8_t value);
    void SetInterruptFlag(bool enabled) { interruptsEnabled_ = enabled; }
    bool InterruptsEnabled() const { return interruptsEnabled_; }
    uint16_t PrefixSegment() const { return layout::PrefixSegment; }

    // Memory by linear address, as the machine's parts see it: no time
    // passes.
    uint8_t Peek(uint32_t linear);
    void Poke(uint32_t linear, uint8_t value);
    pc::FarPtr PeekFar(uint32_t linear);
    void PokeFar(uint32_t linear, pc::FarPtr value);
    pc::FarPtr Vector(uint8_t number) { return PeekFar(number * 4u); }
    void SetVector(uint8_t number, pc::FarPtr address) { PokeFar(number * 4u, address); }
    // The ROM address of interrupt `number`: where its service (or the
    // BIOS's stub for an interrupt nobody serves) lies.
    static pc::FarPtr DefaultVector(uint8_t number) {
        return pc::FarPtr{static_cast<uint16_t>(number * 4u), layout::RomSegment};
    }

    // Code that a vector or a far call can reach: a service's ROM entry, a
    // resident program's entry, a program's handler entry.
    using Code = std::function<void(pc::Registers&)>;
    void PlaceCode(pc::FarPtr at, Code code);
    // Puts `service` at the ROM address of interrupt `number`.
    void InstallService(uint8_t number, Service& service);
    // Gives `device` the ports `first` to `last`.
    void ClaimPorts(uint16_t first, uint16_t last, PortDevice& device);
    // Logs the writes into `size` bytes from `linear`, with the interrupt flag.
    void WatchWrites(uint32_t linear, uint32_t size);

    // Runs the handler that vector `number` points at, the way INT does.
    void InvokeVector(uint8_t number, pc::Registers& regs);
    // Runs the code at `at` as an interrupt handler (PUSHF, CALL FAR), as a
    // resident program does to chain to the handler it replaced.
    void CallHandler(pc::FarPtr at, uint8_t number, pc::Registers& regs);

    // The program as real-mode code on an emulated CPU (src/emu) instead of
    // host code: its segment is plain memory, and CallHandler hands an
    // address without host code to `cpuCode`, which runs the CPU there.
    using CpuCode = std::function<void(pc::FarPtr at, uint8_t number, pc::Registers& regs)>;
    void RunProgramOnCpu(CpuCode cpuCode) { cpuCode_ = std::move(cpuCode); }
    bool HasHostCode(pc::FarPtr at) const { return code_.count(at.Linear() % layout::MemorySize) != 0; }
    // The megabyte itself, which the emulated CPU maps as its memory.
    uint8_t* MemoryBytes() { return memory_.data(); }

    // Time passes; due events fire.
    void Pass(uint32_t timerClocks);
    // The program's steps so far: its software interrupts and port accesses.
    uint32_t Steps() const { return steps_; }
    // The program polls (the tick count, the keyboard, a busy-wait loop's
    // byte): the time of one poll passes.
    void Poll();
    Clock& Time() { return clock_; }
    // For the services: true when the fault plan fails this call of `source`.
    bool InjectFault(FaultSource source, uint16_t& error) { return faults_.ShouldFail(source, error); }

    // Ends the run: the program returned `code` to DOS.
    [[noreturn]] void Terminate(uint8_t code);
    // Stops the run because the program did something this PC cannot answer
    // or that a real PC would not survive.
    [[noreturn]] void Fail(const std::string& why);
    // Stops the run for a function that service `who` does not know.
    [[noreturn]] void Unanswered(const std::string& who, uint8_t number, const pc::Registers& regs);
    // Stops the run for a call that a service cannot answer: `why`, then
    // the call's registers.
    [[noreturn]] void FailCall(const std::string& why, const pc::Registers& regs);
    // `value` in `digits` hex digits and an "h", as the run's messages show numbers.
    static std::string Hex(uint32_t value, int digits);
    // The blocks of memory that a call hands to a service.
    CallerMemory& Caller() { return callerMemory_; }
    // For a service: what it found when the program's interrupt came, into
    // that call's log entry (`detail`), where the state it is about to
    // change would no longer show it.
    void DescribeCall(const std::string& detail);

    RunResult& Result() { return result_; }
    VideoBios& Screen() { return video_; }
    KeyboardBios& Keyboard() { return keyboard_; }
    // The first CD-ROM drive (the first CD drive in the scenario's drives),
    // whether or not the extension is loaded; there is one even on a PC
    // without a CD drive.
    CdDrive& CdromDrive() { return *cdDrives_.front(); }
    // The CD-ROM drive of DOS drive `letter`; 0: the first. A letter
    // without a CD drive stops the run.
    CdDrive& CdromDrive(char letter);
    // DOS cannot read the disc of CD drive `drive` through its open door.
    bool CdDoorOpen(const Drive& drive) const;
    const Scenario& Setup() const { return scenario_; }

private:
    struct ObjectWindow {
        const uint8_t* host;
        uint16_t offset;
        uint16_t size;
    };
    struct PortRange {
        uint16_t first, last;
        PortDevice* device;
    };
    struct Watch {
        uint32_t start, size;
    };

    uint8_t* ProgramByte(uint32_t linear);
    void LoadEnvironment();
    void LoadPrefix();
    PortDevice* DeviceAt(uint16_t port);
    void LogPort(LogEntry::Kind kind, uint16_t port, uint8_t value);
    void Log(LogEntry entry);
    [[noreturn]] void End();

    std::function<void(const RunResult&)> onEnd_;
    Scenario scenario_;
    std::vector<uint8_t> memory_;
    std::vector<ObjectWindow> objects_;
    uint16_t nextObjectOffset_ = layout::ObjectOffset;
    std::vector<pc::InterruptHandler> handlers_;
    std::map<uint32_t, Code> code_;  // by linear address
    CpuCode cpuCode_;                // set when the program runs on an emulated CPU
    std::vector<PortRange> ports_;
    std::vector<Watch> watches_;
    bool interruptsEnabled_ = true;
    uint32_t steps_ = 0;
    size_t servedCall_ = SIZE_MAX;  // the log entry of the interrupt being answered
    bool screenChanged_ = false;  // video memory was written since the last event check
    uint32_t pollsThisClock_ = 0;
    RunResult result_;

    // The parts of the PC.
    Clock clock_;
    Faults faults_;
    Events events_;
    Dos dos_;
    CallerMemory callerMemory_;
    DosCriticalPrompt criticalPrompt_;
    DosIdle dosIdle_;
    Crtc crtc_;
    VideoBios video_;
    KeyboardBios keyboard_;
    PrintScreen printScreen_;
    Speaker speaker_;
    IntervalTimer timer_;
    DosMultiplex multiplex_;
    std::vector<std::unique_ptr<CdDrive>> cdDrives_;  // in the order of `drives`
    std::unique_ptr<CdromExtension> cdromExtension_;
    std::unique_ptr<ResidentRedirector> redirector_;
};

// The machine of the run in this process.
Machine& Current();
void SetCurrent(Machine* machine);

}  // namespace sim
