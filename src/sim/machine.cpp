#include "sim/machine.h"

#include <cstdio>
#include <cstring>

namespace sim {

namespace {

Machine* current = nullptr;

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*Xh", digits, static_cast<unsigned>(value));
    return text;
}

std::string DescribeRegisters(const pc::Registers& r) {
    return "AX=" + Hex(r.ax, 4) + " BX=" + Hex(r.bx, 4) + " CX=" + Hex(r.cx, 4) + " DX=" + Hex(r.dx, 4) +
           " SI=" + Hex(r.si, 4) + " DI=" + Hex(r.di, 4) + " DS=" + Hex(r.ds, 4) + " ES=" + Hex(r.es, 4);
}

}  // namespace

Machine& Current() {
    if (current == nullptr) {
        std::fprintf(stderr, "simulated PC: the program touched the machine outside a run\n");
        std::abort();
    }
    return *current;
}

void SetCurrent(Machine* machine) { current = machine; }

std::string RunResult::ScreenRow(int row) const {
    std::string text;
    for (int column = 0; column < video::Columns; ++column) {
        size_t at = (static_cast<size_t>(row) * video::Columns + column) * 2;
        if (at < screen.size()) text.push_back(screen[at]);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::vector<LogEntry> RunResult::Calls(uint8_t interrupt, int function) const {
    std::vector<LogEntry> calls;
    for (const LogEntry& entry : log)
        if (entry.kind == LogEntry::Kind::Interrupt && entry.number == interrupt &&
            (function < 0 || entry.in.ah() == function))
            calls.push_back(entry);
    return calls;
}

RedirectorSetup RedirectorSetup::Watching(char drive, const std::string& target) {
    RedirectorSetup setup{};
    setup.presenceAnswer = 0x4D56;
    setup.blockAddress = pc::FarPtr{0x0120, layout::ResidentSegment};
    std::memcpy(&setup.block[0], "VLMR", 4);
    setup.block[4] = static_cast<uint8_t>(drive);
    std::string own = target.empty() ? std::string(1, drive) + ":\\TREEINFO.NCD" : target;
    std::memcpy(&setup.block[5], own.data(), std::min<size_t>(own.size(), 64));
    std::memcpy(&setup.block[70], "treeinfo.ncd", 13);
    std::memcpy(&setup.block[83], "TREEINFO.NCD", 13);
    return setup;
}

Machine::Machine(const Scenario& scenario, std::function<void(const RunResult&)> onEnd)
    : onEnd_(std::move(onEnd)), scenario_(scenario), memory_(layout::MemorySize, 0), dos_(*this), video_(*this) {
    for (unsigned number = 0; number < 256; ++number) SetVector(static_cast<uint8_t>(number), DefaultVector(number));
    memory_[0xFFFFE] = 0xFC;  // machine model byte: AT class
    video_.Reset();
    LoadEnvironment();
    LoadPrefix();
    LoadRedirector();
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
    const char programName[] = "C:\\TORVI.COM";
    block.push_back(1);
    block.push_back(0);
    block.insert(block.end(), programName, programName + sizeof programName);
    if (block.size() > layout::EnvironmentCapacity) Fail("the environment is larger than 32 KiB");
    std::memcpy(&memory_[layout::EnvironmentSegment * 16u], block.data(), block.size());
}

void Machine::LoadPrefix() {
    uint32_t psp = layout::PrefixSegment * 16u;
    memory_[psp] = 0xCD;  // INT 20h, as DOS puts it there
    memory_[psp + 1] = 0x20;
    memory_[psp + 0x2C] = static_cast<uint8_t>(layout::EnvironmentSegment & 0xFF);
    memory_[psp + 0x2D] = static_cast<uint8_t>(layout::EnvironmentSegment >> 8);
    // The tail and its CR fill at most 81h to FFh of the prefix.
    std::string tail = scenario_.commandTail.substr(0, 126);
    memory_[psp + 0x80] = static_cast<uint8_t>(tail.size());
    std::memcpy(&memory_[psp + 0x81], tail.data(), tail.size());
    memory_[psp + 0x81 + tail.size()] = '\r';
}

void Machine::LoadRedirector() {
    if (!scenario_.redirector) return;
    const RedirectorSetup& setup = *scenario_.redirector;
    blockStart_ = setup.blockAddress.Linear() % layout::MemorySize;
    blockLoaded_ = true;
    for (size_t i = 0; i < setup.block.size(); ++i) memory_[(blockStart_ + i) % layout::MemorySize] = setup.block[i];
}

// The program's own segment past the prefix is its objects, seen through
// the windows that AddressOf opened.
uint8_t* Machine::ProgramByte(uint32_t linear) {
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
    uint32_t intoBlock = (linear + layout::MemorySize - blockStart_) % layout::MemorySize;
    if (blockLoaded_ && intoBlock < scenario_.redirector->block.size()) {
        LogEntry entry{LogEntry::Kind::BlockWrite, 0, {}, {}, interruptsEnabled_, {}};
        entry.in.bx = static_cast<uint16_t>(intoBlock);
        entry.in.ax = value;
        entry.detail = "offset " + std::to_string(intoBlock);
        Log(entry);
    }
    memory_[linear] = value;
}

uint8_t Machine::ReadByte(pc::FarPtr at) { return Peek(at.Linear()); }
void Machine::WriteByte(pc::FarPtr at, uint8_t value) { Poke(at.Linear(), value); }

pc::FarPtr Machine::Vector(uint8_t number) {
    uint32_t at = number * 4u;
    return pc::FarPtr{static_cast<uint16_t>(memory_[at] | (memory_[at + 1] << 8)),
                      static_cast<uint16_t>(memory_[at + 2] | (memory_[at + 3] << 8))};
}

void Machine::SetVector(uint8_t number, pc::FarPtr address) {
    uint32_t at = number * 4u;
    memory_[at] = static_cast<uint8_t>(address.offset);
    memory_[at + 1] = static_cast<uint8_t>(address.offset >> 8);
    memory_[at + 2] = static_cast<uint8_t>(address.segment);
    memory_[at + 3] = static_cast<uint8_t>(address.segment >> 8);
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

pc::FarPtr Machine::HandlerEntry(pc::InterruptHandler handler) {
    for (size_t i = 0; i < handlers_.size(); ++i)
        if (handlers_[i] == handler)
            return pc::FarPtr{static_cast<uint16_t>(layout::HandlerEntryOffset + 4 * i), layout::PrefixSegment};
    if (handlers_.size() == layout::HandlerEntryCount) Fail("too many interrupt handlers");
    handlers_.push_back(handler);
    return pc::FarPtr{static_cast<uint16_t>(layout::HandlerEntryOffset + 4 * (handlers_.size() - 1)),
                      layout::PrefixSegment};
}

bool Machine::InvokeVector(uint8_t number, pc::Registers& regs) {
    pc::FarPtr vector = Vector(number);
    if (vector == DefaultVector(number)) return false;
    if (vector.segment == layout::PrefixSegment && vector.offset >= layout::HandlerEntryOffset) {
        size_t index = (vector.offset - layout::HandlerEntryOffset) / 4u;
        if (vector.offset % 4u == 0 && index < handlers_.size()) {
            bool enabled = interruptsEnabled_;
            interruptsEnabled_ = false;  // as an INT or a hardware interrupt leaves it
            handlers_[index](regs);
            interruptsEnabled_ = enabled;
            return true;
        }
    }
    Fail("interrupt " + Hex(number, 2) + " points at " + Hex(vector.segment, 4) + ":" + Hex(vector.offset, 4) +
         ", where no code is");
}

void Machine::Interrupt(uint8_t number, pc::Registers& regs) {
    LogEntry entry{LogEntry::Kind::Interrupt, number, regs, regs, interruptsEnabled_, {}};
    size_t index = result_.log.size();
    Log(entry);
    if (!InvokeVector(number, regs)) {
        switch (number) {
            case 0x21:
                dos_.Call(regs);
                break;
            default:
                Fail("unhandled interrupt " + Hex(number, 2) + " with " + DescribeRegisters(regs));
        }
    }
    result_.log[index].out = regs;
}

uint8_t Machine::InPort(uint16_t port) { Fail("read from port " + Hex(port, 4) + ", where no device is"); }

void Machine::OutPort(uint16_t port, uint8_t value) {
    LogEntry entry{LogEntry::Kind::PortWrite, 0, {}, {}, interruptsEnabled_, {}};
    entry.in.dx = port;
    entry.in.ax = value;
    Log(entry);
    Fail("write to port " + Hex(port, 4) + ", where no device is");
}

void Machine::Terminate(uint8_t code) {
    result_.exited = true;
    result_.exitCode = code;
    End();
}

void Machine::Fail(const std::string& why) {
    result_.failure = why;
    End();
}

void Machine::End() {
    dos_.CloseAll();
    result_.screen = video_.Cells();
    result_.cursorColumn = video_.CursorColumn();
    result_.cursorRow = video_.CursorRow();
    if (blockLoaded_) {
        std::string target;
        for (uint32_t at = blockStart_ + 5; at < blockStart_ + 5 + 64; ++at) {
            uint8_t c = memory_[at % layout::MemorySize];
            if (c == 0) break;
            target.push_back(static_cast<char>(c));
        }
        result_.target = target;
    }
    if (onEnd_) onEnd_(result_);
    std::fprintf(stderr, "simulated PC: run ended without an observer: %s\n", result_.failure.c_str());
    std::abort();
}

}  // namespace sim
