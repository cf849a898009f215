#include "sim/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/hex.h"

namespace sim {

namespace {

Machine* current = nullptr;

bool IsVideoMemory(uint32_t linear) { return linear >= layout::VideoMemory && linear < layout::VideoMemoryEnd; }

}  // namespace

Machine& Current() {
    if (current == nullptr) {
        std::fprintf(stderr, "simulated PC: the program touched the machine outside a run\n");
        std::abort();
    }
    return *current;
}

void SetCurrent(Machine* machine) { current = machine; }

namespace {

// The megabyte of the machine that ended last in this process. Runs one
// after the other in one process (the fuzz targets', the sweeps') clear it
// again instead of asking the allocator for a new one, whose pages would
// fault in anew (and which the address sanitizer fills when it is freed):
// only the 64 KiB segments that its machine wrote, a bit each.
constexpr uint32_t SegmentBytes = 0x10000;
constexpr uint16_t AllSegments = 0xFFFF;
uint8_t* spareMegabyte = nullptr;
uint16_t spareWritten = 0;
// The segments that the machine ending now wrote, for its megabyte's deleter.
uint16_t endingWritten = AllSegments;

}  // namespace

uint8_t* Machine::NewMegabyte() {
    if (spareMegabyte == nullptr) return static_cast<uint8_t*>(std::calloc(layout::MemorySize, 1));
    uint8_t* bytes = spareMegabyte;
    spareMegabyte = nullptr;
    for (uint32_t segment = 0; segment < 16; ++segment)
        if (spareWritten & (1u << segment)) std::memset(bytes + segment * SegmentBytes, 0, SegmentBytes);
    return bytes;
}

void Machine::FreeBytes::operator()(uint8_t* bytes) const {
    if (spareMegabyte == nullptr) {
        spareMegabyte = bytes;
        spareWritten = endingWritten;
    } else {
        std::free(bytes);
    }
    endingWritten = AllSegments;
}

// The emulated CPU stores into the megabyte itself: all of it counts as
// written.
Machine::~Machine() { endingWritten = cpuCode_ ? AllSegments : written_; }

void Machine::MarkWritten(uint32_t linear, uint32_t end) {
    for (uint32_t segment = linear / SegmentBytes; segment * SegmentBytes < end; ++segment)
        written_ = static_cast<uint16_t>(written_ | (1u << segment));
}

Machine::Machine(const Scenario& scenario, std::function<void(RunResult&&)> onEnd)
    : onEnd_(std::move(onEnd)),
      scenario_(scenario),
      memory_(NewMegabyte()),
      clock_(*this, scenario.clock),
      faults_(scenario.faults),
      events_(*this, video_, scenario.events, [this](const Event& event) { event.action(*this); }),
      dos_(*this, scenario_, [this](const Drive& drive) { return CdDoorOpen(drive); }),
      callerMemory_(*this, dos_),
      criticalPrompt_(*this),
      crtc_(*this, InfoOf(scenario.video.adapter)),
      video_(*this, crtc_, scenario.video),
      keyboard_(*this, scenario.keyboard),
      timer_(*this) {
    // The ROM: every vector points at its interrupt's entry, where either a
    // service answers or the BIOS's stub for an interrupt nobody serves
    // (CallHandler).
    uint8_t table[256 * 4];
    for (unsigned number = 0; number < 256; ++number) {
        pc::FarPtr entry = DefaultVector(static_cast<uint8_t>(number));
        const uint8_t bytes[4] = {static_cast<uint8_t>(entry.offset), static_cast<uint8_t>(entry.offset >> 8),
                                  static_cast<uint8_t>(entry.segment), static_cast<uint8_t>(entry.segment >> 8)};
        std::memcpy(table + number * 4, bytes, 4);
    }
    PokeBytes(layout::VectorTable, sizeof table, table);
    InstallService(0x05, printScreen_);
    InstallService(0x10, video_);
    InstallService(0x16, keyboard_);
    InstallService(0x21, dos_);
    InstallService(0x24, criticalPrompt_);
    InstallService(0x28, dosIdle_);
    InstallService(0x2F, multiplex_);
    for (Crtc::PortRange range : crtc_.Ports()) ClaimPorts(range.first, range.last, crtc_);
    ClaimPorts(0x42, 0x43, timer_);
    ClaimPorts(0x61, 0x61, speaker_);
    memory_[rom::ModelByte] = scenario_.modelByte;
    MarkWritten(rom::ModelByte, rom::ModelByte + 1);
    video_.Reset();
    keyboard_.Reset();
    clock_.Reset();
    LoadEnvironment();
    LoadPrefix();
    // A CD-ROM drive for each of the scenario's CD drives; the first takes
    // the scenario's cdDrive, the others their entry in moreCdDrives.
    for (Drive& drive : scenario_.drives) {
        if (!drive.cdrom) continue;
        auto more = scenario_.moreCdDrives.find(drive.letter);
        const CdDriveSetup& setup = cdDrives_.empty()                      ? scenario_.cdDrive
                                    : more != scenario_.moreCdDrives.end() ? more->second
                                                                           : CdDriveSetup{};
        cdDrives_.push_back(std::make_unique<CdDrive>(*this, setup, &drive));
    }
    if (cdDrives_.empty()) cdDrives_.push_back(std::make_unique<CdDrive>(*this, scenario_.cdDrive, nullptr));
    // Resident programs that the user loaded before this one, in the order
    // of a start-up file: the CD-ROM extension, then the redirector.
    if (scenario_.cdromExtension) {
        // Its drives in the order of their letters, as it numbers them.
        std::vector<CdDrive*> byLetter;
        for (auto& cd : cdDrives_) byLetter.push_back(cd.get());
        std::stable_sort(byLetter.begin(), byLetter.end(),
                         [](const CdDrive* a, const CdDrive* b) { return a->Letter() < b->Letter(); });
        cdromExtension_ =
            std::make_unique<CdromExtension>(*this, *scenario_.cdromExtension, byLetter, layout::ExtensionSegment);
        cdromExtension_->Load();
    }
    if (scenario_.redirector) {
        redirector_ = std::make_unique<ResidentRedirector>(*this, *scenario_.redirector);
        redirector_->Load();
        // It hands DOS names that it built in its own memory.
        dos_.Own(layout::ResidentSegment, layout::EnvironmentSegment - layout::ResidentSegment,
                 "the resident redirector's memory");
    }
    result_.vectorsAtStart.assign(memory_.get(), memory_.get() + 1024);
    result_.cursorShapeAtStart = video_.CursorShape();
}

CdDrive& Machine::CdromDrive(char letter) {
    if (letter == 0) return CdromDrive();
    for (auto& cd : cdDrives_)
        if (cd->Letter() == letter) return *cd;
    Fail(std::string("no CD drive ") + letter + ":");
}

bool Machine::CdDoorOpen(const Drive& drive) const {
    for (const auto& cd : cdDrives_)
        if (cd->DoorOpenFor(drive)) return true;
    return false;
}

void Machine::LoadEnvironment() {
    // NAME=value entries, each ended by a zero byte, an empty entry, then
    // the count word and the program's own name.
    std::vector<uint8_t> block;
    for (const std::string& entry : scenario_.environment) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(0);
    }
    block.push_back(0);
    block.push_back(1);
    block.push_back(0);
    block.insert(block.end(), scenario_.programName.begin(), scenario_.programName.end());
    block.push_back(0);
    if (block.size() > layout::EnvironmentCapacity) Fail("the environment is larger than 32 KiB");
    std::memcpy(&memory_[Linear(layout::EnvironmentSegment, 0)], block.data(), block.size());
    MarkWritten(Linear(layout::EnvironmentSegment, 0), Linear(layout::EnvironmentSegment, 0) +
                                                           static_cast<uint32_t>(block.size()));
    dos_.Own(layout::EnvironmentSegment, static_cast<uint16_t>((block.size() + 15) / 16), "the environment");
}

void Machine::LoadPrefix() {
    uint32_t psp = layout::PrefixSegment * 16u;
    MarkWritten(psp, psp + 0x100);
    memory_[psp + prefix::Int20] = 0xCD;  // as DOS puts it there
    memory_[psp + prefix::Int20 + 1] = 0x20;
    memory_[psp + prefix::EnvironmentSegment] = static_cast<uint8_t>(layout::EnvironmentSegment & 0xFF);
    memory_[psp + prefix::EnvironmentSegment + 1] = static_cast<uint8_t>(layout::EnvironmentSegment >> 8);
    // The tail and its CR fill at most 81h to FFh of the prefix.
    std::string tail = scenario_.commandTail.substr(0, 126);
    memory_[psp + prefix::TailLength] = static_cast<uint8_t>(tail.size());
    std::memcpy(&memory_[psp + prefix::Tail], tail.data(), tail.size());
    memory_[psp + prefix::Tail + tail.size()] = '\r';
}

// The program's own segment past the prefix is its objects, seen through
// the windows that AddressOf opened.
uint8_t* Machine::ProgramByte(uint32_t linear) {
    if (cpuCode_) return nullptr;  // the real program's bytes lie in the megabyte
    uint32_t base = layout::PrefixSegment * 16u;
    if (linear < base + layout::HandlerEntryOffset || linear >= base + 0x10000) return nullptr;
    uint32_t offset = linear - base;
    for (ObjectWindow& window : objects_)
        if (offset >= window.offset && offset < window.offset + window.size)
            return const_cast<uint8_t*>(window.host) + (offset - window.offset);
    Fail("the program's segment holds nothing at offset " + Hex(offset, 4));
}

uint8_t Machine::Peek(uint32_t linear) {
    linear %= layout::MemorySize;
    if (uint8_t* own = ProgramByte(linear)) return *own;
    return memory_[linear];
}

void Machine::Poke(uint32_t linear, uint8_t value) {
    linear %= layout::MemorySize;
    if (uint8_t* own = ProgramByte(linear)) {
        *own = value;
        return;
    }
    for (const Watch& watch : watches_) {
        uint32_t into = (linear + layout::MemorySize - watch.start) % layout::MemorySize;
        if (into >= watch.size) continue;
        LogEntry entry = NewEntry(LogEntry::Kind::BlockWrite);
        entry.in.bx = static_cast<uint16_t>(into);
        entry.in.ax = value;
        entry.detail = "offset " + std::to_string(into);
        Log(entry);
    }
    if (IsVideoMemory(linear)) screenChanged_ = true;
    written_ = static_cast<uint16_t>(written_ | (1u << (linear / SegmentBytes)));
    memory_[linear] = value;
}

void Machine::PeekBytes(uint32_t linear, uint32_t size, uint8_t* to) {
    linear %= layout::MemorySize;
    uint32_t end = linear + size;
    // The program's objects or the wrap at the megabyte's end take the byte
    // at a time way, which knows them.
    uint32_t program = layout::PrefixSegment * 16u;
    bool plain = end <= layout::MemorySize &&
                 (cpuCode_ || end <= program + layout::HandlerEntryOffset || linear >= program + 0x10000);
    if (!plain) {
        for (uint32_t i = 0; i < size; ++i) to[i] = Peek(linear + i);
        return;
    }
    if (size != 0) std::memcpy(to, memory_.get() + linear, size);
}

// A watched block overlaps linear to end (below the megabyte's end); a
// block that wraps past the megabyte's end counts at both of its ends.
bool Machine::Watched(uint32_t linear, uint32_t end) const {
    for (const Watch& watch : watches_) {
        uint64_t start = watch.start, stop = uint64_t{watch.start} + watch.size;
        if (linear < stop && start < end) return true;
        if (stop > layout::MemorySize && linear < stop - layout::MemorySize) return true;
    }
    return false;
}

void Machine::PokeBytes(uint32_t linear, uint32_t size, const uint8_t* from) {
    linear %= layout::MemorySize;
    uint32_t end = linear + size;
    // As FillWords: the program's objects, a watched block or the wrap take
    // the byte at a time way.
    uint32_t program = layout::PrefixSegment * 16u;
    bool plain = end <= layout::MemorySize &&
                 (cpuCode_ || end <= program + layout::HandlerEntryOffset || linear >= program + 0x10000);
    if (Watched(linear, end)) plain = false;
    if (!plain) {
        for (uint32_t i = 0; i < size; ++i) Poke(linear + i, from[i]);
        return;
    }
    if (linear < layout::VideoMemoryEnd && layout::VideoMemory < end) screenChanged_ = true;
    if (size == 0) return;
    MarkWritten(linear, end);
    std::memcpy(memory_.get() + linear, from, size);
}

void Machine::FillWords(uint32_t linear, uint32_t words, uint16_t value) {
    linear %= layout::MemorySize;
    uint32_t end = linear + 2 * words;
    // The program's objects, a watched block or the wrap at the megabyte's
    // end take the byte at a time way, which knows them.
    uint32_t program = layout::PrefixSegment * 16u;
    bool plain = end <= layout::MemorySize &&
                 (cpuCode_ || end <= program + layout::HandlerEntryOffset || linear >= program + 0x10000);
    if (Watched(linear, end)) plain = false;
    if (!plain) {
        for (uint32_t i = 0; i < words; ++i) PokeWord(linear + 2 * i, value);
        return;
    }
    if (linear < layout::VideoMemoryEnd && layout::VideoMemory < end) screenChanged_ = true;
    if (words == 0) return;
    MarkWritten(linear, end);
    // One word, then what is filled copied onto the rest, doubling.
    uint8_t* bytes = memory_.get() + linear;
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    for (uint32_t done = 2, size = 2 * words; done < size; done *= 2)
        std::memcpy(bytes + done, bytes, std::min(done, size - done));
}

// A program that reads the tick count is polling the clock; one that
// reads the first serial port's address (bda::SerialPort1, which never changes)
// runs the console's busy-wait loop. Each read takes the time of a poll.
uint8_t Machine::ReadByte(pc::FarPtr at) {
    uint32_t linear = at.Linear() % layout::MemorySize;
    if (linear == bda::TickCount || linear == bda::SerialPort1) Poll();
    return Peek(linear);
}

void Machine::Poll() {
    if (scenario_.clock.pollsPerClock == 0) return Pass(scenario_.clock.perPoll);
    if (++pollsThisClock_ < scenario_.clock.pollsPerClock) return;
    pollsThisClock_ = 0;
    Pass(1);
}

void Machine::WriteByte(pc::FarPtr at, uint8_t value) {
    uint32_t linear = at.Linear() % layout::MemorySize;
    if (scenario_.video.adapter == Adapter::Cga && linear >= layout::ColourText && linear < layout::VideoMemoryEnd &&
        video_.Mode() <= 3 && !crtc_.InRetrace())
        ++result_.snowyWrites;
    Poke(linear, value);
}

pc::FarPtr Machine::AddressOf(const void* object, uint16_t size) {
    auto host = static_cast<const uint8_t*>(object);
    for (const ObjectWindow& window : objects_)
        if (host >= window.host && host + size <= window.host + window.size)
            return pc::FarPtr{static_cast<uint16_t>(window.offset + (host - window.host)), layout::PrefixSegment};
    if (size == 0) size = 1;
    if (static_cast<uint32_t>(nextObjectOffset_) + size > 0x10000) Fail("the program's objects pass 64 KiB");
    ObjectWindow window{host, nextObjectOffset_, size};
    objects_.push_back(window);
    nextObjectOffset_ = static_cast<uint16_t>((nextObjectOffset_ + size + 1u) & ~1u);
    return pc::FarPtr{window.offset, layout::PrefixSegment};
}

// As in the DOS build: a few entries, the same one again for the same
// handler, and the null address when all are taken.
pc::FarPtr Machine::HandlerEntry(pc::InterruptHandler handler) {
    auto entry = [](size_t index) {
        return pc::FarPtr{static_cast<uint16_t>(layout::HandlerEntryOffset + 4 * index), layout::PrefixSegment};
    };
    for (size_t i = 0; i < handlers_.size(); ++i)
        if (handlers_[i] == handler) return entry(i);
    if (handlers_.size() == layout::HandlerEntryCount) return pc::NullPtr;
    handlers_.push_back(handler);
    PlaceCode(entry(handlers_.size() - 1), [this, handler](pc::Registers& regs) {
        bool enabled = interruptsEnabled_;
        interruptsEnabled_ = false;  // as an INT or a hardware interrupt leaves it
        handler(regs);
        interruptsEnabled_ = enabled;
    });
    return entry(handlers_.size() - 1);
}

void Machine::PlaceCode(pc::FarPtr at, Code code) { code_[at.Linear() % layout::MemorySize] = std::move(code); }

void Machine::InstallService(uint8_t number, Service& service) {
    PlaceCode(DefaultVector(number), [&service, number](pc::Registers& regs) { service.Call(number, regs); });
}

void Machine::ClaimPorts(uint16_t first, uint16_t last, PortDevice& device) {
    for (const PortRange& range : ports_)
        if (first <= range.last && range.first <= last) Fail("two devices claim port " + Hex(first, 4));
    ports_.push_back(PortRange{first, last, &device});
}

void Machine::WatchWrites(uint32_t linear, uint32_t size) { watches_.push_back(Watch{linear, size}); }

void Machine::InvokeVector(uint8_t number, pc::Registers& regs) { CallHandler(Vector(number), number, regs); }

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
        uint64_t seconds = (uint64_t{limit} * timing::TimerClocksPerTick + timing::TimerClocksPerSecond / 2) /
                           timing::TimerClocksPerSecond;
        Fail("the run has lasted " + std::to_string(limit) + " ticks (" + std::to_string(seconds) +
             " seconds) of simulated time without ending");
    }
    bool changed = screenChanged_;
    screenChanged_ = false;
    events_.Check(changed);
}

size_t Machine::Log(LogEntry entry) {
    entry.tick = clock_.TicksSinceStart();
    result_.log.push_back(std::move(entry));
    return result_.log.size() - 1;
}

void Machine::Interrupt(uint8_t number, pc::Registers& regs) {
    ++steps_;
    Pass(scenario_.clock.perInterrupt);
    LogEntry entry = NewEntry(LogEntry::Kind::Interrupt);
    entry.number = number;
    entry.in = regs;
    size_t index = Log(entry);
    size_t outer = servedCall_;
    servedCall_ = index;
    InvokeVector(number, regs);
    servedCall_ = outer;
    result_.log[index].out = regs;
}

void Machine::DescribeCall(const std::string& detail) {
    if (servedCall_ < result_.log.size()) result_.log[servedCall_].detail = detail;
}

PortDevice* Machine::DeviceAt(uint16_t port) {
    for (const PortRange& range : ports_)
        if (port >= range.first && port <= range.last) return range.device;
    return nullptr;
}

void Machine::LogPort(LogEntry::Kind kind, uint16_t port, uint8_t value) {
    LogEntry entry = NewEntry(kind);
    entry.port = port;
    entry.value = value;
    Log(entry);
}

uint8_t Machine::InPort(uint16_t port) {
    ++steps_;
    Pass(scenario_.clock.perPortAccess);
    PortDevice* device = DeviceAt(port);
    if (device == nullptr) {
        LogPort(LogEntry::Kind::PortRead, port, 0xFF);
        Fail("read from port " + Hex(port, 4) + ", where no device is");
    }
    uint8_t value = device->In(port);
    LogPort(LogEntry::Kind::PortRead, port, value);
    return value;
}

void Machine::OutPort(uint16_t port, uint8_t value) {
    ++steps_;
    Pass(scenario_.clock.perPortAccess);
    LogPort(LogEntry::Kind::PortWrite, port, value);
    PortDevice* device = DeviceAt(port);
    if (device == nullptr) Fail("write to port " + Hex(port, 4) + ", where no device is");
    device->Out(port, value);
}

void Machine::EndWithExitCode(uint8_t code) {
    result_.exited = true;
    result_.exitCode = code;
    End();
}

void Machine::EndWithFailure(const std::string& why) {
    result_.failure = why;
    End();
}

std::function<void(Machine&)> TypeKeys(std::vector<Keystroke> keys) {
    return [keys](Machine& machine) {
        for (const Keystroke& key : keys) machine.Keyboard().Type(key);
    };
}

void Machine::End() {
    result_.standardOutput = dos_.StandardOutput();
    result_.filesOpenAtEnd = dos_.OpenFiles();
    dos_.CloseAll();
    result_.screen = video_.Cells();
    result_.screenColumns = video_.Columns();
    result_.screenRows = video_.Rows();
    result_.cursorColumn = video_.CursorColumn();
    result_.cursorRow = video_.CursorRow();
    result_.videoMode = video_.Mode();
    result_.activePage = video_.ActivePage();
    result_.cursorShape = video_.CursorShape();
    result_.hardwareCursor = crtc_.CursorCell();
    result_.speakerOn = speaker_.Sounding();
    result_.speakerDivisor = timer_.Divisor();
    result_.faultFired = faults_.Fired();
    result_.ticks = clock_.TicksSinceStart();
    result_.steps = steps_;
    result_.vectorsAtEnd.assign(memory_.get(), memory_.get() + 1024);
    if (redirector_) result_.target = redirector_->Target();
    if (onEnd_) onEnd_(std::move(result_));
    std::fprintf(stderr, "simulated PC: run ended without an observer: %s\n", result_.failure.c_str());
    std::abort();
}

}  // namespace sim
