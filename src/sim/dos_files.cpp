// The simulated DOS's file calls: attributes, open, extended open, create,
// delete, rename, read, write, seek, close, the free space of a drive, and the
// console output of handles 1 and 2 and of function 09h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <optional>

#include "sim/bus.h"
#include "sim/dos.h"
#include "sim/host_files.h"
#include "sim/memory_map.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t FirstFileHandle = 5;
constexpr uint8_t ReadOnlyAttribute = 0x01, ArchiveAttribute = 0x20, DirectoryAttribute = 0x10,
                  VolumeAttribute = 0x08;
// The attributes a program may set (4301h): read-only, hidden, system,
// archive; a folder's or label's bit is the entry's kind.
constexpr uint16_t SettableAttributes = 0x27;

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
constexpr const char* StandardDevices[FirstFileHandle] = {"CON", "CON", "CON", "AUX", "PRN"};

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

uint8_t Dos::AttributesOf(const Path& path) const {
    uint8_t attributes = path.directory ? DirectoryAttribute : ArchiveAttribute;
    if (auto set = attributes_.find(path.host.string()); set != attributes_.end())
        attributes = static_cast<uint8_t>(set->second | (path.directory ? DirectoryAttribute : 0));
    if (path.drive->cdrom) attributes |= ReadOnlyAttribute;
    return attributes;
}

void Dos::GetAttributes(pc::Registers& regs) {
    Path path;
    if (!Resolve(regs.DsDx(), regs, path)) return;
    // A device has no directory entry to read attributes from: DOS answers
    // "file not found" (DOSBox too), so "X:\DIR\NUL" is no test for DIR.
    if (!path.exists || path.device) return SetError(regs, error::FileNotFound);
    // Read-only on a CD, and a folder there archive too, as DOSBox reports
    // them.
    uint16_t attributes = AttributesOf(path);
    if (path.drive->cdrom && path.directory) attributes |= ArchiveAttribute;
    regs.cx = attributes;
    regs.ax = attributes;
    SetOk(regs);
}

// Set attributes (4301h): a file or folder of a hard disk keeps them for
// the run (a folder stays one: the bit of a folder or a label cannot be
// set); a CD refuses.
void Dos::SetAttributes(pc::Registers& regs) {
    Path path;
    if (!Resolve(regs.DsDx(), regs, path)) return;
    if (!path.exists || path.device) return SetError(regs, error::FileNotFound);
    if (path.drive->cdrom || (regs.cx & ~SettableAttributes) != 0) return SetError(regs, error::AccessDenied);
    attributes_[path.host.string()] = static_cast<uint8_t>(regs.cx);
    SetOk(regs);
}

Dos::Handle* Dos::HandleFor(uint16_t number) {
    if (number >= handles_.size()) return nullptr;
    Handle& handle = handles_[number];
    if (number < FirstFileHandle && !handle.open) {
        // The standard handles are open from the start.
        handle.open = true;
        handle.console = number == 1 || number == 2;
        handle.writable = number != 0;
        handle.device = StandardDevices[number];
    }
    return handle.open ? &handle : nullptr;
}

void Dos::Open(pc::Registers& regs, OpenKind kind) {
    bool create = kind != OpenKind::Existing;
    uint8_t access = create ? 2 : static_cast<uint8_t>(regs.al() & 7);
    if (access > 2) return SetError(regs, error::InvalidAccess);
    Path path;
    if (!Resolve(regs.DsDx(), regs, path)) return;
    // A device is always there: create new refuses it as an existing file.
    if (kind == OpenKind::CreateNew && path.device) return SetError(regs, error::FileExists);
    if (!path.device) {
        if (path.directory) return SetError(regs, error::AccessDenied);
        if (kind == OpenKind::CreateNew && path.exists) return SetError(regs, error::FileExists);
        if (!create && !path.exists) return SetError(regs, error::FileNotFound);
        if (path.exists && (create || access != 0) && ReadOnly(path)) return SetError(regs, error::AccessDenied);
    }
    OpenPath(regs, path, access, create);
    // A file that create makes has the attributes in CX (the archive bit
    // besides); its handle writes all the same.
    if (create && !path.device && !regs.Carry())
        attributes_[path.host.string()] = static_cast<uint8_t>((regs.cx & SettableAttributes) | ArchiveAttribute);
}

// Extended open (6C00h): the name at DS:SI, the access mode in BL, the
// action in DX (low nibble for an existing file: 0 fail, 1 open, 2
// replace; high nibble for a missing one: 0 fail, 1 create); CX says on
// return what was done (1 opened, 2 created, 3 replaced).
void Dos::ExtendedOpen(pc::Registers& regs) {
    uint8_t access = static_cast<uint8_t>(regs.bx & 7);
    uint8_t ifExists = static_cast<uint8_t>(regs.dx & 0x0F), ifMissing = static_cast<uint8_t>((regs.dx >> 4) & 0x0F);
    if (access > 2 || ifExists > 2 || ifMissing > 1 || (regs.dx & 0xFF00) != 0)
        return SetError(regs, error::InvalidFunction);
    Path path;
    if (!Resolve(pc::FarPtr{regs.si, regs.ds}, regs, path)) return;
    uint16_t done = 1;
    if (!path.device) {
        if (path.directory) return SetError(regs, error::AccessDenied);
        if (path.exists && ifExists == 0) return SetError(regs, error::FileExists);
        if (!path.exists && ifMissing == 0) return SetError(regs, error::FileNotFound);
        done = !path.exists ? 2 : ifExists == 2 ? 3 : 1;
        if (path.exists && (done == 3 || access != 0) && ReadOnly(path)) return SetError(regs, error::AccessDenied);
    }
    OpenPath(regs, path, access, done != 1);
    if (regs.Carry()) return;
    if (done != 1 && !path.device)
        attributes_[path.host.string()] = static_cast<uint8_t>((regs.cx & SettableAttributes) | ArchiveAttribute);
    regs.cx = done;
}

void Dos::OpenPath(pc::Registers& regs, const Path& path, uint8_t access, bool truncate) {
    uint16_t number = FirstFileHandle;
    while (number < handles_.size() && handles_[number].open) ++number;
    if (number == handles_.size()) return SetError(regs, error::TooManyOpenFiles);
    Handle handle;
    handle.open = true;
    handle.writable = access != 0 || truncate;
    if (path.device) {
        handle.device = path.deviceName;
        handle.console = path.deviceName == "CON";
    } else {
        if (handle.writable && path.drive->cdrom) return SetError(regs, error::AccessDenied);
        // A FIFO in a drive's folder would wait for a writer for ever, a
        // link to a device may never end: no DOS disk holds either.
        if (std::string why; path.exists && !IsRegularHostFile(path.host.string(), why))
            bus_.Fail("DOS: the host file " + path.host.string() + " behind the name opened: " + why);
        int flags = truncate ? (O_RDWR | O_CREAT | O_TRUNC)
                             : (access == 0   ? O_RDONLY
                                : access == 1 ? O_WRONLY
                                              : O_RDWR);
        std::error_code failed;
        uintmax_t before = truncate && path.exists ? fs::file_size(path.host, failed) : 0;
        handle.fd = ::open(path.host.c_str(), flags, 0644);
        if (handle.fd < 0) return SetError(regs, error::AccessDenied);
        handle.drive = path.drive;
        if (!failed) Grown(path.drive, -static_cast<int64_t>(before));
        // A file made anew or emptied keeps no attributes of before.
        if (truncate) attributes_.erase(path.host.string());
    }
    handles_[number] = handle;
    regs.ax = number;
    SetOk(regs);
}

void Dos::Delete(pc::Registers& regs) {
    Path path;
    if (!Resolve(regs.DsDx(), regs, path)) return;
    if (!path.exists) return SetError(regs, error::FileNotFound);
    if (path.device || path.directory || path.drive->cdrom || ReadOnly(path))
        return SetError(regs, error::AccessDenied);
    std::error_code failed;
    uintmax_t size = fs::file_size(path.host, failed);
    if (failed) size = 0;
    if (!fs::remove(path.host, failed)) return SetError(regs, error::AccessDenied);
    attributes_.erase(path.host.string());
    Grown(path.drive, -static_cast<int64_t>(size));
    SetOk(regs);
}

// Function 36h: DL the drive (0 the current one, 1 A:). AX sectors per
// cluster, BX free clusters, CX bytes per sector, DX all clusters; AX =
// FFFFh for a drive that is not there. A drive with a limit counts in
// clusters of one 512-byte sector, so its free bytes show rounded down; a
// CD has none free.
void Dos::FreeSpace(pc::Registers& regs) {
    char letter = regs.dl() == 0 ? names_.currentDrive : static_cast<char>('A' + regs.dl() - 1);
    const Drive* drive = DriveFor(letter);
    if (drive == nullptr || !DiscReadable(*drive, regs)) {
        regs.ax = 0xFFFF;
        return;
    }
    std::optional<int64_t> free = FreeBytes(*drive);
    regs.cx = 512;
    regs.dx = 0xFFFF;
    if (drive->cdrom) {
        regs.ax = 1;
        regs.bx = 0;
        regs.cx = 2048;  // a CD's sectors
    } else if (free) {
        regs.ax = 1;
        regs.bx = static_cast<uint16_t>(std::min<int64_t>(*free / 512, 0xFFFF));
    } else {
        regs.ax = 64;  // 32 KiB clusters, all of them free: about 2 GiB
        regs.bx = 0xFFFF;
    }
}

std::optional<int64_t> Dos::FreeBytes(const Drive& drive) const {
    char letter = dos_names::Upper(drive.letter);
    auto limit = setup_.freeBytes.find(letter);
    if (limit == setup_.freeBytes.end()) return std::nullopt;
    auto grown = grown_.find(letter);
    return std::max<int64_t>(0, int64_t(limit->second) - (grown == grown_.end() ? 0 : grown->second));
}

void Dos::Grown(const Drive* drive, int64_t bytes) {
    if (drive != nullptr && FreeBytes(*drive)) grown_[dos_names::Upper(drive->letter)] += bytes;
}

// Rename (56h): DS:DX the old name, ES:DI the new one, on the same drive;
// a file only, and never over an existing entry.
void Dos::Rename(pc::Registers& regs) {
    Path from, to;
    if (!Resolve(regs.DsDx(), regs, from) || !Resolve(pc::FarPtr{regs.di, regs.es}, regs, to)) return;
    if (!from.exists) return SetError(regs, error::FileNotFound);
    if (from.drive != to.drive) return SetError(regs, error::NotSameDevice);
    if (from.device || to.device || from.directory || to.exists || from.drive->cdrom)
        return SetError(regs, error::AccessDenied);
    std::error_code failed;
    fs::rename(from.host, to.host, failed);
    if (failed) return SetError(regs, error::AccessDenied);
    // A file renamed keeps its attributes (DOS renames a read-only one too).
    if (auto set = attributes_.find(from.host.string()); set != attributes_.end()) {
        uint8_t attributes = set->second;
        attributes_.erase(set);
        attributes_[to.host.string()] = attributes;
    }
    SetOk(regs);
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
