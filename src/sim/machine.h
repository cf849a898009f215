// The simulated PC: the constructor puts its parts together as a PC of this
// kind would be, and the machine is the bus (bus.h) that they sit on. The
// parts are rooms of their own: memory (memory.h), ports (ports.h), the
// clock, events, faults, the log (log.h), the BIOS and DOS services, the
// devices and the resident programs (service.h). The machine itself keeps
// only the vector table's code (what a vector or a far call can reach) and
// the end of the run.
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
#include "sim/events.h"
#include "sim/faults.h"
#include "sim/keyboard_bios.h"
#include "sim/log.h"
#include "sim/machine_setup.h"
#include "sim/memory.h"
#include "sim/memory_map.h"
#include "sim/ports.h"
#include "sim/resident_redirector.h"
#include "sim/run_result.h"
#include "sim/service.h"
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
    const Clock& Time() const { return clock_; }

    // The bus (see bus.h).
    uint8_t Peek(uint32_t linear) override;
    void Poke(uint32_t linear, uint8_t value) override;
    void FillWords(uint32_t linear, uint32_t words, uint16_t value) override;
    void PeekBytes(uint32_t linear, uint32_t size, uint8_t* to) override;
    void PokeBytes(uint32_t linear, uint32_t size, const uint8_t* from) override;
    void WatchWrites(uint32_t linear, uint32_t size) override { memory_.WatchWrites(linear, size); }
    void Poll() override;
    uint32_t Steps() const override { return steps_; }
    void DosCallBegins() override;
    uint32_t DosCalls() const override { return dosCalls_; }
    size_t Log(LogEntry entry) override;
    void DescribeCall(const std::string& detail) override { log_.DescribeCall(detail); }
    bool InjectFault(FaultSource source, uint16_t& error) override { return faults_.ShouldFail(source, error); }
    void PlaceCode(pc::FarPtr at, Code code) override;
    void InvokeVector(uint8_t number, pc::Registers& regs) override;
    void CallHandler(pc::FarPtr at, uint8_t number, pc::Registers& regs) override;

    // Puts `service` at the ROM address of interrupt `number`.
    void InstallService(uint8_t number, Service& service);
    // Gives `device` the ports `first` to `last`.
    void ClaimPorts(uint16_t first, uint16_t last, PortDevice& device) { ports_.Claim(first, last, device); }

    // The program as real-mode code on an emulated CPU (src/emu) instead of
    // host code: its segment is plain memory, and CallHandler hands an
    // address without host code to `cpuCode`, which runs the CPU there.
    using CpuCode = std::function<void(pc::FarPtr at, uint8_t number, pc::Registers& regs)>;
    void AttachCpu(CpuCode cpuCode) {
        cpuCode_ = std::move(cpuCode);
        memory_.CpuAttached();
    }
    void ProgramOnCpu() { memory_.ProgramOnCpu(); }
    bool ProgramIsOnCpu() const { return memory_.ProgramIsOnCpu(); }
    // Before the CPU runs: the host build's program's objects in the
    // megabyte, where the CPU reads them.
    void MirrorProgramObjects() { memory_.MirrorObjects(); }
    // DOS, which loads the programs that run before this one.
    Dos& DiskOperatingSystem() { return dos_; }
    bool HasHostCode(pc::FarPtr at) const {
        uint32_t linear = at.Linear() % layout::MemorySize;
        return code_.count(linear) != 0 || IsRomStub(linear);
    }
    // The megabyte itself, which the emulated CPU maps as its memory.
    uint8_t* MemoryBytes() { return memory_.Bytes(); }

    // Time passes; due events fire.
    void Pass(uint32_t timerClocks);

    RunResult& Result() { return result_; }
    VideoBios& Screen() { return video_; }
    KeyboardBios& Keyboard() { return keyboard_; }
    // The first CD-ROM drive (the first CD drive in the scenario's drives),
    // whether or not the extension is loaded; there is one, with the
    // default set-up, even on a PC without a CD drive.
    CdDrive& CdromDrive() { return *cdDrives_.front(); }
    // The CD-ROM drive of DOS drive `letter`; 0: the first. A letter
    // without a CD drive stops the run.
    CdDrive& CdromDrive(char letter);
    // DOS cannot read the disc of CD drive `drive` through its open door.
    bool CdDoorOpen(const Drive& drive) const;
    const Scenario& Setup() const { return scenario_; }
    // The program's memory that a call hands over, checked, for a part put
    // in while the program runs.
    CallerMemory& Caller() { return callerMemory_; }
    // Writes `target` and its zero byte into the control block of the
    // redirector that answers the installation check, as Torvi does; false
    // when none answers.
    bool SetResidentTarget(const std::string& target);

private:
    // The ROM entry of an interrupt (rom::EntryOf), where the BIOS's stub
    // answers when no service does.
    static bool IsRomStub(uint32_t linear) { return rom::IsEntry(linear); }
    // A part that the machine owns and that nobody else needs to name: a
    // service at its interrupt, a device at its ports.
    template <class Part, class... Args>
    void AddService(uint8_t number, Args&&... args);
    template <class Part, class... Args>
    void AddDevice(Args&&... args);
    void AddDevice(PortDevice& device);
    void LoadResidentPrograms();
    // The control block of the redirector that answers the installation
    // check, as Torvi finds it.
    std::optional<pc::FarPtr> ResidentBlock();
    std::optional<std::string> ResidentTarget();
    void EndWithExitCode(uint8_t code) override;
    void EndWithFailure(const std::string& why) override;
    [[noreturn]] void End();

    std::function<void(RunResult&&)> onEnd_;
    Scenario scenario_;
    RunResult result_;
    RunLog log_{result_.log};
    Memory memory_;
    Ports ports_;
    std::vector<pc::InterruptHandler> handlers_;
    std::map<uint32_t, Code> code_;  // by linear address
    CpuCode cpuCode_;                // set when the program runs on an emulated CPU
    bool interruptsEnabled_ = true;
    uint32_t steps_ = 0;
    uint32_t dosCalls_ = 0;
    uint32_t interrupts_ = 0;  // issued by the program, for ClockSetup::limitInterrupts
    uint32_t pollsThisClock_ = 0;

    // The parts of the PC that others name.
    Clock clock_;
    Faults faults_;
    Dos dos_;
    CallerMemory callerMemory_;
    Crtc crtc_;
    VideoBios video_;
    KeyboardBios keyboard_;
    Events events_;
    std::vector<std::unique_ptr<Service>> services_;
    std::vector<std::unique_ptr<PortDevice>> devices_;
    std::vector<std::unique_ptr<CdDrive>> cdDrives_;  // in the order of `drives`
    std::unique_ptr<CdromExtension> cdromExtension_;
    std::unique_ptr<ResidentRedirector> redirector_;
};

// The machine of the run in this process.
Machine& Current();
void SetCurrent(Machine* machine);

}  // namespace sim
