// The simulated PC: memory, interrupt vectors, DOS and the resident
// redirector, answering the program at the interrupt level.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "sim/dos.h"
#include "sim/scenario.h"
#include "sim/video.h"

namespace sim {

// Where things lie in the simulated megabyte.
namespace layout {
inline constexpr uint32_t MemorySize = 0x100000;
inline constexpr uint16_t RomSegment = 0xF000;          // the BIOS's and DOS's own handlers
inline constexpr uint16_t ResidentSegment = 0x0700;     // the resident redirector
inline constexpr uint16_t EnvironmentSegment = 0x0800;  // up to 32 KiB
inline constexpr uint16_t EnvironmentCapacity = 0x8000;
inline constexpr uint16_t PrefixSegment = 0x1000;       // the program: PSP, code, data, stack
inline constexpr uint16_t HandlerEntryOffset = 0x0100;  // program handler entries, 4 bytes each
inline constexpr uint16_t HandlerEntryCount = 16;
inline constexpr uint16_t ObjectOffset = 0x0200;  // the program's objects from here
}  // namespace layout

class Machine {
public:
    // `onEnd` receives the final result when the run ends and must not return.
    Machine(const Scenario& scenario, std::function<void(const RunResult&)> onEnd);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // What the program does.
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

    // Memory by linear address, as the machine itself sees it.
    uint8_t Peek(uint32_t linear);
    void Poke(uint32_t linear, uint8_t value);
    pc::FarPtr Vector(uint8_t number);
    void SetVector(uint8_t number, pc::FarPtr address);
    // The default handler address of a vector, before anyone changes it.
    static pc::FarPtr DefaultVector(uint8_t number) {
        return pc::FarPtr{static_cast<uint16_t>(number * 4u), layout::RomSegment};
    }

    // Calls the handler of vector `number` the way the hardware or DOS would;
    // false when the vector still holds the default handler.
    bool InvokeVector(uint8_t number, pc::Registers& regs);

    // Ends the run: the program returned `code` to DOS.
    [[noreturn]] void Terminate(uint8_t code);
    // Stops the run because the program did something this PC cannot answer
    // or that a real PC would not survive.
    [[noreturn]] void Fail(const std::string& why);

    RunResult& Result() { return result_; }
    Video& Screen() { return video_; }
    const Scenario& Setup() const { return scenario_; }

private:
    struct ObjectWindow {
        const uint8_t* host;
        uint16_t offset;
        uint16_t size;
    };

    uint8_t* ProgramByte(uint32_t linear);
    void LoadEnvironment();
    void LoadPrefix();
    void LoadRedirector();
    void Log(LogEntry entry) { result_.log.push_back(std::move(entry)); }
    [[noreturn]] void End();

    std::function<void(const RunResult&)> onEnd_;
    Scenario scenario_;
    std::vector<uint8_t> memory_;
    std::vector<ObjectWindow> objects_;
    uint16_t nextObjectOffset_ = layout::ObjectOffset;
    std::vector<pc::InterruptHandler> handlers_;
    bool interruptsEnabled_ = true;
    bool blockLoaded_ = false;  // the redirector's block and where it lies
    uint32_t blockStart_ = 0;
    Dos dos_;
    Video video_;
    RunResult result_;
};

// The machine of the run in this process.
Machine& Current();
void SetCurrent(Machine* machine);

}  // namespace sim
