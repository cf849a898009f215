// The simulated PC: memory, the vector table and the code that vectors can
// point at, ports, a clock, events and faults. Its BIOS and DOS services,
// devices and resident programs are parts of their own (see service.h),
// which reach it only through the bus (bus.h) that it implements; the
// constructor puts them together as a PC of this kind would be.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "sim/bus.h"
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
#include "sim/memory_map.h"
#include "sim/print_screen.h"
#include "sim/resident_redirector.h"
#include "sim/scenario.h"
#include "sim/service.h"
#include "sim/speaker.h"
#include "sim/video_bios.h"

namespace sim {

// The machine puts the parts together and is the bus they sit on
// (bus.h); the program, the harness and the tests see the whole of it.
class Machine final : public Bus {
public:
    // `onEnd` receives the final result when the run ends and must not return.
    Machine(const Scenario& scenario, std::function<void(RunResult&&)> onEnd);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine();

    // What the program does (the machine interface of src/pc).
    void Interrupt(uint8_t number, pc::Registers& regs);
    uint8_t ReadByte(pc::FarPtr at);
    void WriteByte(pc::FarPtr at, uint8_t value);
    pc::FarPtr AddressOf(const void* object, uint16_t size);
    pc::FarPtr HandlerEntry(pc::InterruptHandler handler);
    uint8_t InPort(uint16_t port);
    void OutPort(uint16_t port, uint8_t value);
    void SetInterruptFlag(bool enabled) { interruptsEnabled_ = enabled; }
    bool InterruptsEnabled() const override { return interruptsEnabled_; }
    uint16_t PrefixSegment() const { return layout::PrefixSegment; }

    // The bus (see bus.h).
    uint8_t Peek(uint32_t linear) override;
    void Poke(uint32_t linear, uint8_t value) override;
    void FillWords(uint32_t linear, uint32_t words, uint16_t value) override;
    void PeekBytes(uint32_t linear, uint32_t size, uint8_t* to) override;
    void PokeBytes(uint32_t linear, uint32_t size, const uint8_t* from) override;
    void WatchWrites(uint32_t linear, uint32_t size) override;
    CallerMemory& Caller() override { return callerMemory_; }
    const Clock& Time() const override { return clock_; }
    void Poll() override;
    uint32_t Steps() const override { return steps_; }
    size_t Log(LogEntry entry) override;
    void DescribeCall(const std::string& detail) override;
    bool InjectFault(FaultSource source, uint16_t& error) override { return faults_.ShouldFail(source, error); }
    void PlaceCode(pc::FarPtr at, Code code) override;
    void InvokeVector(uint8_t number, pc::Registers& regs) override;
    void CallHandler(pc::FarPtr at, uint8_t number, pc::Registers& regs) override;

    // Puts `service` at the ROM address of interrupt `number`.
    void InstallService(uint8_t number, Service& service);
    // Gives `device` the ports `first` to `last`.
    void ClaimPorts(uint16_t first, uint16_t last, PortDevice& device);

    // The program as real-mode code on an emulated CPU (src/emu) instead of
    // host code: its segment is plain memory, and CallHandler hands an
    // address without host code to `cpuCode`, which runs the CPU there.
    using CpuCode = std::function<void(pc::FarPtr at, uint8_t number, pc::Registers& regs)>;
    void RunProgramOnCpu(CpuCode cpuCode) { cpuCode_ = std::move(cpuCode); }
    bool HasHostCode(pc::FarPtr at) const {
        uint32_t linear = at.Linear() % layout::MemorySize;
        return code_.count(linear) != 0 || IsRomStub(linear);
    }
    // The megabyte itself, which the emulated CPU maps as its memory.
    uint8_t* MemoryBytes() { return memory_.get(); }

    // Time passes; due events fire.
    void Pass(uint32_t timerClocks);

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
    bool Watched(uint32_t linear, uint32_t end) const;
    // The ROM entry of an interrupt (rom::EntryOf), where the BIOS's stub
    // answers when no service does.
    static bool IsRomStub(uint32_t linear) {
        uint32_t rom = layout::RomSegment * 16u;
        return linear >= rom && linear < rom + 256u * 4u && linear % 4u == 0;
    }
    void LoadEnvironment();
    void LoadPrefix();
    PortDevice* DeviceAt(uint16_t port);
    void LogPort(LogEntry::Kind kind, uint16_t port, uint8_t value);
    void EndWithExitCode(uint8_t code) override;
    void EndWithFailure(const std::string& why) override;
    [[noreturn]] void End();

    std::function<void(RunResult&&)> onEnd_;
    Scenario scenario_;
    // Keeps the megabyte of the last machine of this process for the next
    // (see NewMegabyte).
    struct FreeBytes {
        void operator()(uint8_t* bytes) const;
    };
    static uint8_t* NewMegabyte();
    // Marks the 64 KiB segments of linear to end (below the megabyte's end)
    // as written.
    void MarkWritten(uint32_t linear, uint32_t end);
    // The megabyte, zero as calloc gives it: a run writes only the few
    // pages it uses, not all of it.
    std::unique_ptr<uint8_t[], FreeBytes> memory_;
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
    bool screenChanged_ = false;    // video memory was written since the last event check
    uint16_t written_ = 0;          // the 64 KiB segments of the megabyte written, a bit each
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

// An event action: types `keys` at once, as a user quick at the keyboard.
std::function<void(Machine&)> TypeKeys(std::vector<Keystroke> keys);

// The machine of the run in this process.
Machine& Current();
void SetCurrent(Machine* machine);

}  // namespace sim
