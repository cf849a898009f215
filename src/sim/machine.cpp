/*
 * Puts the simulated PC together, runs the program's interrupts, port accesses and memory accesses
 * on it, and reports the run. The constructor fills the vectors and the ROM, installs services and
 * devices, loads DOS and the resident programs, then records the starting state. Interrupt and
 * port accesses count a step and go through Pass, which advances the clock, enforces the time
 * limit and checks the events. Interrupts are then resolved through the vector table to code
 * registered by address in code_. Every ending goes through End, which does not return.
 */
#include "sim/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "redirector/control_block.h"
#include "sim/dos_critical_prompt.h"
#include "sim/dos_idle.h"
#include "sim/dos_multiplex.h"
#include "sim/hex.h"
#include "sim/interval_timer.h"
#include "sim/print_screen.h"
#include "sim/speaker.h"

namespace sim {

namespace {

// The machine that the program's accesses reach, or null outside a run. It is only pointed to, not
// owned.
Machine* current = nullptr;

}  // namespace

Machine& Current() {
    if (current == nullptr) {
        std::fprintf(stderr, "simulated PC: the program touched the machine outside a run\n");
        std::abort();
    }
    return *current;
}

void SetCurrent(Machine* machine) { current = machine; }

template <class Part, class... Args>
void Machine::AddService(uint8_t number, Args&&... args) {
    // Held by pointer, because InstallService keeps a reference to the service and its address
    // must not change as the list grows.
    services_.push_back(std::make_unique<Part>(std::forward<Args>(args)...));
    InstallService(number, *services_.back());
}

template <class Part, class... Args>
void Machine::AddDevice(Args&&... args) {
    devices_.push_back(std::make_unique<Part>(std::forward<Args>(args)...));
    AddDevice(*devices_.back());
}

// Serves devices owned elsewhere, such as crtc_, and the ones that the template above has just
// stored.
void Machine::AddDevice(PortDevice& device) {
    for (PortRange range : device.Ports()) ClaimPorts(range.first, range.last, device);
}

// dos_ and callerMemory_ each take a reference to the other, and the lambda given to dos_ reaches
// keyboard_, which is initialized later. The constructors of these parts may keep what they get
// but must not use it yet.
Machine::Machine(const Scenario& scenario, std::function<void(RunResult&&)> onEnd)
    : onEnd_(std::move(onEnd)),
      scenario_(scenario),
      memory_(*this, layout::PrefixSegment),
      ports_(*this),
      clock_(*this, scenario.clock),
      faults_(scenario.faults),
      dos_(*this, callerMemory_, scenario_, [this](const Drive& drive) { return CdDoorOpen(drive); },
           [this] { return keyboard_.TakeCtrlC(); }),
      callerMemory_(*this, dos_),
      crtc_(*this, clock_, InfoOf(scenario.video.adapter)),
      video_(*this, crtc_, scenario.video),
      keyboard_(*this, clock_, scenario.keyboard),
      events_(*this, clock_, video_, keyboard_, scenario.events, [this](const Event& event) { event.action(*this); }) {
    // The ROM: every vector points at its interrupt's entry, where either a
    // service answers or the BIOS's stub for an interrupt nobody serves
    // (CallHandler).
    for (unsigned number = 0; number < 256; ++number) {
        SetVector(static_cast<uint8_t>(number), DefaultVector(static_cast<uint8_t>(number)));
        // A program that reads memory at an unhooked vector finds an INT instruction there. These
        // bytes are not what answers a call; CallHandler looks the address up in code_.
        const uint8_t intN[] = {0xCD, static_cast<uint8_t>(number)};
        PokeBytes(DefaultVector(static_cast<uint8_t>(number)).Linear(), sizeof intN, intN);
    }
    Poke(rom::ModelByte, scenario_.modelByte);
    // The BIOS and DOS services, each at its interrupt.
    AddService<PrintScreen>(0x05);
    InstallService(0x10, video_);
    InstallService(0x16, keyboard_);
    InstallService(0x21, dos_);
    AddService<DosCriticalPrompt>(0x24, *this);
    AddService<DosIdle>(0x28);
    AddService<DosMultiplex>(0x2F);
    // The devices, each at its ports.
    AddDevice(crtc_);
    AddDevice<IntervalTimer>(*this);
    AddDevice<Speaker>();
    video_.Reset();
    keyboard_.Reset();
    clock_.Reset();
    dos_.Load(scenario_, Dos::ProgramPlace{layout::EnvironmentSegment, layout::PrefixSegment});
    // A CD-ROM drive for each of the scenario's CD drives, or the one that
    // DOS does not know.
    auto setupOf = [this](char letter) {
        // A letter without an entry in the scenario gets the default setup.
        auto setup = scenario_.cdDrives.find(letter);
        return setup != scenario_.cdDrives.end() ? setup->second : CdDriveSetup{};
    };
    for (Drive& drive : scenario_.drives)
        if (drive.cdrom) {
            cdDrives_.push_back(std::make_unique<CdDrive>(*this, clock_, setupOf(drive.letter), &drive));
            // DOS reads a disc's label from its volume.
            std::optional<CdVolume> volume = setupOf(drive.letter).volume;
            // emplace does not replace an entry, so a label that the scenario gives for this
            // letter wins over the disc's.
            if (volume) scenario_.labels.emplace(dos_names::Upper(drive.letter), volume->identifier);
        }
    if (cdDrives_.empty()) cdDrives_.push_back(std::make_unique<CdDrive>(*this, clock_, setupOf(0), nullptr));
    // Comes after the CD drives, since the extension is given pointers to them.
    LoadResidentPrograms();
    // Taken once the resident programs are loaded, so the vectors they hooked belong to the
    // starting state. 256 vectors of 4 bytes make 1024.
    result_.vectorsAtStart.resize(1024);
    PeekBytes(layout::VectorTable, 1024, reinterpret_cast<uint8_t*>(result_.vectorsAtStart.data()));
    result_.cursorShapeAtStart = video_.CursorShape();
}

// Resident programs that the user loaded before this one, in the order of
// a start-up file: the CD-ROM extension, then the redirector.
void Machine::LoadResidentPrograms() {
    if (scenario_.cdromExtension) {
        // Its drives in the order of their letters, as it numbers them.
        std::vector<CdDrive*> byLetter;
        for (auto& cd : cdDrives_) byLetter.push_back(cd.get());
        std::stable_sort(byLetter.begin(), byLetter.end(),
                         [](const CdDrive* a, const CdDrive* b) { return a->Letter() < b->Letter(); });
        cdromExtension_ = std::make_unique<CdromExtension>(*this, callerMemory_, *scenario_.cdromExtension, byLetter,
                                                           layout::ExtensionSegment);
        cdromExtension_->Load();
    }
    if (scenario_.redirector) {
        redirector_ = std::make_unique<ResidentRedirector>(*this, *scenario_.redirector);
        redirector_->Load();
        // It hands DOS names that it built in its own memory.
        dos_.Own(layout::ResidentSegment, layout::EnvironmentSegment - layout::ResidentSegment,
                 "the resident redirector's memory");
    }
}

CdDrive& Machine::CdromDrive(char letter) {
    if (letter == 0) return CdromDrive();
    for (auto& cd : cdDrives_)
        if (cd->Letter() == letter) return *cd;
    // Fail does not return, so no value is needed here.
    Fail(std::string("no CD drive ") + letter + ":");
}

bool Machine::CdDoorOpen(const Drive& drive) const {
    for (const auto& cd : cdDrives_)
        if (cd->DoorOpenFor(drive)) return true;
    return false;
}

uint8_t Machine::Peek(uint32_t linear) { return memory_.Peek(linear); }
void Machine::Poke(uint32_t linear, uint8_t value) { memory_.Poke(linear, value); }
void Machine::PeekBytes(uint32_t linear, uint32_t size, uint8_t* to) { memory_.PeekBytes(linear, size, to); }
void Machine::PokeBytes(uint32_t linear, uint32_t size, const uint8_t* from) { memory_.PokeBytes(linear, size, from); }
void Machine::FillWords(uint32_t linear, uint32_t words, uint16_t value) { memory_.FillWords(linear, words, value); }

// A program that reads the tick count is polling the clock; one that
// reads the first serial port's address (bda::SerialPort1, which never changes)
// runs the console's busy-wait loop. Each read takes the time of a poll.
uint8_t Machine::ReadByte(pc::FarPtr at) {
    // Addresses wrap at the end of memory: with 100000h bytes, FFFFh:0010h is linear 100000h and
    // reads byte 0.
    uint32_t linear = at.Linear() % layout::MemorySize;
    // Only these exact addresses count, so reading a tick count of several bytes costs one poll,
    // not one for each byte. The poll comes first, so the byte read already shows the time it
    // took.
    if (linear == bda::TickCount || linear == bda::SerialPort1) Poll();
    return Peek(linear);
}

// With pollsPerClock at 0 each poll costs perPoll timer clocks. Otherwise several polls share one
// clock: at 3, the first two return without passing time or checking events, and the third passes
// one clock.
void Machine::Poll() {
    if (scenario_.clock.pollsPerClock == 0) return Pass(scenario_.clock.perPoll);
    if (++pollsThisClock_ < scenario_.clock.pollsPerClock) return;
    pollsThisClock_ = 0;
    Pass(1);
}

void Machine::WriteByte(pc::FarPtr at, uint8_t value) {
    uint32_t linear = at.Linear() % layout::MemorySize;
    // Only the program's own writes are announced to the CRTC; services that use Poke bypass this.
    crtc_.ProgramWrote(linear);
    Poke(linear, value);
}

pc::FarPtr Machine::AddressOf(const void* object, uint16_t size) { return memory_.AddressOf(object, size); }

// As in the DOS build: a few entries, the same one again for the same
// handler, and the null address when all are taken.
pc::FarPtr Machine::HandlerEntry(pc::InterruptHandler handler) {
    // Entries lie 4 bytes apart in the program's prefix segment: the third handler, index 2, is at
    // HandlerEntryOffset + 8.
    auto entry = [](size_t index) {
        return pc::FarPtr{static_cast<uint16_t>(layout::HandlerEntryOffset + 4 * index), layout::PrefixSegment};
    };
    for (size_t i = 0; i < handlers_.size(); ++i)
        if (handlers_[i] == handler) return entry(i);
    if (handlers_.size() == layout::HandlerEntryCount) return pc::NullPtr;
    handlers_.push_back(handler);
    PlaceCode(entry(handlers_.size() - 1), [this, handler](pc::Registers& regs) {
        // The earlier state is put back afterwards, as IRET restores the flags, so a handler
        // called within another leaves interrupts disabled for the outer one.
        bool enabled = interruptsEnabled_;
        interruptsEnabled_ = false;  // as an INT or a hardware interrupt leaves it
        handler(regs);
        interruptsEnabled_ = enabled;
    });
    return entry(handlers_.size() - 1);
}

// Keyed by linear address, so different segment and offset pairs for one byte find the same code:
// 1000h:0010h and 1001h:0000h are both 10010h. Placing code at an address again replaces what was
// there.
void Machine::PlaceCode(pc::FarPtr at, Code code) { code_[at.Linear() % layout::MemorySize] = std::move(code); }

void Machine::InstallService(uint8_t number, Service& service) {
    PlaceCode(DefaultVector(number), [&service, number](pc::Registers& regs) { service.Call(number, regs); });
}

// Reads the vector at the moment of the call, so a handler that the program has hooked in answers.
// Unlike Interrupt, it counts no step, passes no time and writes no log entry.
void Machine::InvokeVector(uint8_t number, pc::Registers& regs) { CallHandler(Vector(number), number, regs); }

// Registered code comes first, then the ROM's stubs, then cpuCode_ if it is set; anything else
// ends the run. For a stub the message takes the interrupt number from the address, since a vector
// may have been pointed at another one's entry: 5Ch bytes into the ROM, divided by 4, is interrupt
// 17h.
void Machine::CallHandler(pc::FarPtr at, uint8_t number, pc::Registers& regs) {
    uint32_t linear = at.Linear() % layout::MemorySize;
    auto code = code_.find(linear);
    if (code == code_.end() && IsRomStub(linear))
        FailCall("unhandled interrupt " + Hex(static_cast<uint8_t>((linear - layout::RomSegment * 16u) / 4u), 2), regs);
    if (code == code_.end() && cpuCode_) return cpuCode_(at, number, regs);
    if (code == code_.end()) Fail("interrupt " + Hex(number, 2) + " leads to " + HexAddress(at) + ", where no code is");
    code->second(regs);
}

void Machine::Pass(uint32_t timerClocks) {
    clock_.Advance(timerClocks);
    if (uint32_t limit = scenario_.clock.limitTicks; clock_.TicksSinceStart() >= limit) {
        // Adding half a second's clocks rounds to the nearest second. At 65536 clocks a tick and
        // 1193182 a second, 1092 ticks are 59.98 seconds and give 60. The product is formed in 64
        // bits because large limits would overflow 32.
        uint64_t seconds = (uint64_t{limit} * timing::TimerClocksPerTick + timing::TimerClocksPerSecond / 2) /
                           timing::TimerClocksPerSecond;
        Fail("the run has lasted " + std::to_string(limit) + " ticks (" + std::to_string(seconds) +
             " seconds) of simulated time without ending");
    }
    // The events are checked after the clock has moved, so one due at the new time fires before
    // the program goes on.
    events_.Check(memory_.TakeScreenChanged());
}

void Machine::DosCallBegins() {
    // Counted before the check, so an event set for the Nth call sees N while DOS has yet to look
    // at that call.
    ++dosCalls_;
    events_.Check(memory_.TakeScreenChanged());
}

size_t Machine::Log(LogEntry entry) { return log_.Add(std::move(entry), clock_.TicksSinceStart()); }

void Machine::Interrupt(uint8_t number, pc::Registers& regs) {
    // Counted before Pass, so an event set for this step fires ahead of the interrupt's own log
    // entry and its answer.
    ++steps_;
    // Stops a loop that the tick limit might not catch, for instance when an interrupt is set to
    // cost no time. The limit itself is still allowed: at 1000, the 1001st interrupt fails.
    if (++interrupts_ > scenario_.clock.limitInterrupts)
        Fail("the run has issued " + std::to_string(scenario_.clock.limitInterrupts) + " interrupts in " +
             std::to_string(clock_.TicksSinceStart()) + " ticks of simulated time without ending");
    Pass(scenario_.clock.perInterrupt);
    LogEntry entry = NewEntry(LogEntry::Kind::Interrupt);
    entry.number = number;
    entry.in = regs;
    // Logged before the call, so an interrupt that ends the run is in the log too, though its
    // output registers stay unset. Interrupts issued within it add entries of their own, and the
    // outer index lets EndCall return to the enclosing call.
    size_t outer = log_.BeginCall(Log(entry));
    InvokeVector(number, regs);
    log_.EndCall(outer, regs);
}

uint8_t Machine::InPort(uint16_t port) {
    // The step and its time come before the access, so the device answers as of the new time and
    // after any event that fell due.
    ++steps_;
    Pass(scenario_.clock.perPortAccess);
    return ports_.In(port);
}

void Machine::OutPort(uint16_t port, uint8_t value) {
    ++steps_;
    Pass(scenario_.clock.perPortAccess);
    ports_.Out(port, value);
}

void Machine::EndWithExitCode(uint8_t code) {
    result_.exited = true;
    result_.exitCode = code;
    // Looked up before End, while interrupts can still be called, and only when programs were
    // loaded and the machine has no redirector of its own.
    if (!redirector_ && !scenario_.loads.empty()) result_.target = ResidentTarget();
    End();
}

// The target in the control block of a redirector that a loaded program
// left resident, found as Torvi finds it: by the installation check.
std::optional<pc::FarPtr> Machine::ResidentBlock() {
    pc::Registers check{};
    check.ax = redirector::InstallationCheck;
    // Goes through the current INT 21h vector, so a resident program that hooked it can answer.
    // Any AX other than PresenceAnswer means that none is there.
    InvokeVector(0x21, check);
    if (check.ax != redirector::PresenceAnswer) return std::nullopt;
    return check.EsBx();
}

std::optional<std::string> Machine::ResidentTarget() {
    std::optional<pc::FarPtr> block = ResidentBlock();
    if (!block) return std::nullopt;
    std::string target;
    // Stops at the zero byte, or at TargetCapacity characters if there is none.
    for (uint16_t i = 0; i < redirector::TargetCapacity; ++i) {
        uint8_t c = Peek(block->Plus(static_cast<uint16_t>(redirector::TargetOffset + i)).Linear() % layout::MemorySize);
        if (c == 0) break;
        target.push_back(static_cast<char>(c));
    }
    return target;
}

bool Machine::SetResidentTarget(const std::string& target) {
    std::optional<pc::FarPtr> block = ResidentBlock();
    if (!block) return false;
    // A longer target is cut to TargetCapacity characters. The zero byte added here ends it, so
    // the tail of a longer earlier target is not read back.
    std::string field = target.substr(0, redirector::TargetCapacity) + '\0';
    for (uint16_t i = 0; i < field.size(); ++i)
        Poke(block->Plus(static_cast<uint16_t>(redirector::TargetOffset + i)).Linear() % layout::MemorySize,
             static_cast<uint8_t>(field[i]));
    return true;
}

void Machine::EndWithFailure(const std::string& why) {
    result_.failure = why;
    End();
}

// Gathers the final state from the parts and gives the result to the observer. The observer must
// leave by its own means, such as an exception: if it returns, or there is none, the process
// aborts.
void Machine::End() {
    dos_.Report(result_);
    video_.Report(result_);
    crtc_.Report(result_);
    for (const auto& device : devices_) device->Report(result_);
    result_.faultFired = faults_.Fired();
    result_.ticks = clock_.TicksSinceStart();
    result_.steps = steps_;
    result_.dosCalls = dosCalls_;
    result_.vectorsAtEnd.resize(1024);
    PeekBytes(layout::VectorTable, 1024, reinterpret_cast<uint8_t*>(result_.vectorsAtEnd.data()));
    // The machine's own redirector is asked directly, after a failure as well. A loaded one is
    // asked in EndWithExitCode, so its target is reported only when the program exits.
    if (redirector_) result_.target = redirector_->Target();
    if (!scenario_.loads.empty()) result_.memoryChain = dos_.MemoryChainText();
    if (onEnd_) onEnd_(std::move(result_));
    std::fprintf(stderr, "simulated PC: run ended without an observer: %s\n", result_.failure.c_str());
    std::abort();
}

}  // namespace sim
