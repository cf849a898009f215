// The simulated DOS's calls on handles: read, write, seek, close, what
// 4400h says of one, the devices behind them (the clock's record among
// them), and the console output of handles 1 and 2 and of 02h and 09h.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <optional>

#include "sim/bus.h"
#include "sim/dos.h"
#include "sim/memory_map.h"

namespace sim {

namespace {

// What 4400h says of a handle to a device: bit 7 a device, bit 6 not at
// the end of its input, then the device's kind: bit 0 the console's
// input, 1 its output, 2 NUL, 3 the clock, 4 the fast console output
// (INT 29h); bit 5 the printer's raw mode, as DOSBox's LPT1 gives it.
struct DeviceKind {
    const char* name;
    uint16_t information;
};
constexpr DeviceKind DeviceKinds[] = {
    {"CON", 0x80D3},  {"NUL", 0x8084},  {"CLOCK$", 0x80C8}, {"PRN", 0x80A0},  {"LPT1", 0x80A0},
    {"LPT2", 0x80A0}, {"LPT3", 0x80A0}, {"AUX", 0x80C0},    {"COM1", 0x80C0}, {"COM2", 0x80C0},
    {"COM3", 0x80C0}, {"COM4", 0x80C0},
};
// The standard handles: CON three times, AUX, PRN.
constexpr const char* StandardDevices[] = {"CON", "CON", "CON", "AUX", "PRN"};

uint16_t DeviceInformationOf(const std::string& device) {
    for (const DeviceKind& kind : DeviceKinds)
        if (device == kind.name) return kind.information;
    return 0x80C0;
}

// The clock device's record: days since 1 January 1980, minutes, hours,
// hundredths, seconds; the date the host's, the time the BIOS's count of
// timer ticks since midnight.
std::string ClockRecord(uint32_t ticks) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::tm epoch{};
    epoch.tm_year = 80;
    epoch.tm_mday = 1;
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = epoch.tm_isdst = 0;
    auto days = static_cast<uint16_t>((std::mktime(&local) - std::mktime(&epoch) + 43200) / 86400);
    uint32_t hundredths = static_cast<uint32_t>(uint64_t{ticks} * 10000 / 1821);  // 18.2 ticks a second
    uint32_t seconds = hundredths / 100;
    const uint8_t record[6] = {static_cast<uint8_t>(days), static_cast<uint8_t>(days >> 8),
                               static_cast<uint8_t>(seconds / 60 % 60), static_cast<uint8_t>(seconds / 3600 % 24),
                               static_cast<uint8_t>(hundredths % 100), static_cast<uint8_t>(seconds % 60)};
    return std::string(reinterpret_cast<const char*>(record), sizeof record);
}

}  // namespace

Dos::Handle* Dos::HandleFor(uint16_t number) {
    if (number >= handles_.size()) return nullptr;
    Handle& handle = handles_[number];
    static_assert(std::size(StandardDevices) == FirstFileHandle);
    if (number < FirstFileHandle && !handle.open) {
        // The standard handles are open from the start.
        handle.open = true;
        handle.console = number == 1 || number == 2;
        handle.writable = number != 0;
        handle.device = StandardDevices[number];
    }
    return handle.open ? &handle : nullptr;
}

void Dos::Close(pc::Registers& regs) {
    Handle* handle = HandleFor(regs.bx);
    if (handle == nullptr) return SetError(regs, error::InvalidHandle);
    if (handle->fd >= 0) ::close(handle->fd);
    *handle = Handle{};
    SetOk(regs);
}

void Dos::DeviceInformation(pc::Registers& regs) {
    Handle* handle = HandleFor(regs.bx);
    if (handle == nullptr) return SetError(regs, error::InvalidHandle);
    constexpr uint16_t NotWritten = 0x40;
    if (handle->fd >= 0)
        regs.dx = static_cast<uint16_t>((dos_names::Upper(handle->drive->letter) - 'A') |
                                        (handle->written ? 0 : NotWritten));
    else
        regs.dx = DeviceInformationOf(handle->device);
    SetOk(regs);
}

void Dos::Read(pc::Registers& regs) {
    Handle* handle = HandleFor(regs.bx);
    if (handle == nullptr) return SetError(regs, error::InvalidHandle);
    // The whole buffer is the program's, however much the file holds.
    Caller().Check(call_, regs.DsDx(), regs.cx, "the read buffer");
    // The devices: CON reads as standard input does, nothing (the
    // simulated PC's keys go to the BIOS); the clock its record; the
    // others (NUL, no serial port, no printer) are at the end of their
    // input.
    if (handle->fd < 0) {
        std::string record = handle->device == "CLOCK$" ? ClockRecord(bus_.PeekWord(bda::Field(0x6C)) |
                                                                      uint32_t{bus_.PeekWord(bda::Field(0x6E))} << 16)
                                                        : "";
        if (record.size() > regs.cx) record.resize(regs.cx);
        Caller().Write(call_, regs.DsDx(), record, "the read buffer");
        regs.ax = static_cast<uint16_t>(record.size());
        return SetOk(regs);
    }
    // Before the start (a position of 2 GiB and more) nothing is read.
    if (handle->position >= 0x80000000u || ::lseek(handle->fd, handle->position, SEEK_SET) < 0) {
        regs.ax = 0;
        return SetOk(regs);
    }
    // A piece at a time into the program's buffer, up to the end of the
    // file: a list read of 63000 bytes needs no block of its size here.
    uint16_t count = 0;
    while (count < regs.cx) {
        char piece[4096];
        size_t wanted = std::min<size_t>(sizeof piece, regs.cx - count);
        ssize_t got = ::read(handle->fd, piece, wanted);
        if (got < 0 && count == 0) return SetError(regs, error::AccessDenied);
        if (got <= 0) break;
        pc::FarPtr at = regs.DsDx();
        at.offset = static_cast<uint16_t>(at.offset + count);
        Caller().Write(call_, at, std::string_view(piece, static_cast<size_t>(got)), "the read buffer");
        count = static_cast<uint16_t>(count + got);
        if (static_cast<size_t>(got) < wanted) break;  // the end of the file, as one read of it would end
    }
    handle->position += count;
    regs.ax = count;
    SetOk(regs);
}

// DOS shows console output through the video BIOS's teletype.
void Dos::ShowOnConsole(const std::string& data) {
    standardOutput_ += data;
    for (char c : data) {
        pc::Registers teletype{};
        teletype.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
        teletype.bx = 0x0007;
        bus_.InvokeVector(0x10, teletype);
    }
}

// Functions 02h and 09h write to standard output: to the console, unless
// handle 1 goes elsewhere (NUL, for a program started with "> NUL").
void Dos::ToStandardOutput(const std::string& data) {
    Handle* out = HandleFor(1);
    if (out != nullptr && out->console) ShowOnConsole(data);
}

// Function 09h: the text at DS:DX up to its "$" (which is not shown).
void Dos::WriteDollarString(pc::Registers& regs) {
    std::optional<std::string> data = Caller().Until(call_, regs.DsDx(), '$', "the text");
    if (!data) bus_.Fail("DOS function 09h: no \"$\" ends the text in its segment");
    ToStandardOutput(*data);
    regs.SetAl('$');
}

void Dos::Write(pc::Registers& regs) {
    Handle* handle = HandleFor(regs.bx);
    if (handle == nullptr) return SetError(regs, error::InvalidHandle);
    if (!handle->writable) return SetError(regs, error::AccessDenied);
    std::string data = Caller().Read(call_, regs.DsDx(), regs.cx, "the write buffer");
    if (handle->console) ShowOnConsole(data);
    if (handle->fd >= 0) {
        // Before the start, as beyond a disk's room: no byte is written.
        if (handle->position >= 0x80000000u) {
            regs.ax = 0;
            return SetOk(regs);
        }
        off_t position = ::lseek(handle->fd, handle->position, SEEK_SET);
        handle->written = true;
        struct stat file {};
        if (position < 0 || ::fstat(handle->fd, &file) != 0) return SetError(regs, error::AccessDenied);
        if (data.empty()) {
            // A write of nothing cuts the file at the current position.
            if (::ftruncate(handle->fd, position) != 0) return SetError(regs, error::AccessDenied);
            Grown(handle->drive, -std::max<int64_t>(0, file.st_size - position));
        } else {
            // On a full disk DOS writes what fits and reports the bytes
            // written, without an error.
            // (A position past the end grows the file from its end.)
            if (std::optional<int64_t> free = FreeBytes(*handle->drive)) {
                int64_t room = std::max<int64_t>(0, file.st_size + *free - position);
                if (static_cast<int64_t>(data.size()) > room) data.resize(static_cast<size_t>(room));
            }
            if (!data.empty() && ::write(handle->fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
                return SetError(regs, error::AccessDenied);
            Grown(handle->drive, std::max<int64_t>(0, position + static_cast<int64_t>(data.size()) - file.st_size));
            handle->position += static_cast<uint32_t>(data.size());
        }
    }
    regs.ax = static_cast<uint16_t>(data.size());
    SetOk(regs);
}

// Move the file pointer (42h): AL 0 from the start, 1 from the current
// position, 2 from the end, by the signed CX:DX; DX:AX the new position,
// 32 bits that wrap. As MS-DOS, DOS takes a position before the start
// (FFFFFFFFh for one byte before it), where reads and writes then move no
// byte; one past the end is kept, and a write there fills the gap. A
// device stays at 0.
void Dos::Seek(pc::Registers& regs) {
    Handle* handle = HandleFor(regs.bx);
    if (handle == nullptr) return SetError(regs, error::InvalidHandle);
    if (regs.al() > 2) return SetError(regs, error::InvalidFunction);
    uint32_t distance = (uint32_t{regs.cx} << 16) | regs.dx;
    uint32_t position = 0;
    if (handle->fd >= 0) {
        struct stat file {};
        if (regs.al() == 2 && ::fstat(handle->fd, &file) != 0) return SetError(regs, error::SeekError);
        uint32_t from = regs.al() == 0 ? 0 : regs.al() == 1 ? handle->position : static_cast<uint32_t>(file.st_size);
        position = handle->position = from + distance;
    }
    regs.ax = static_cast<uint16_t>(position);
    regs.dx = static_cast<uint16_t>(position >> 16);
    SetOk(regs);
}

uint8_t Dos::OpenFiles() const {
    uint8_t open = 0;
    for (size_t number = FirstFileHandle; number < handles_.size(); ++number)
        if (handles_[number].open) ++open;
    return open;
}

void Dos::CloseAll() {
    for (Handle& handle : handles_)
        if (handle.fd >= 0) ::close(handle.fd);
    handles_.assign(handles_.size(), Handle{});
}

}  // namespace sim
