// The simulated DOS's file calls: attributes, open, extended open, create,
// delete, rename, read, write, seek, close, the free space of a drive, and the
// console output of handles 1 and 2 and of function 09h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "sim/bus.h"
#include "sim/dos.h"
#include "sim/host_files.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t FirstFileHandle = 5;

}  // namespace

void Dos::GetAttributes(pc::Registers& regs) {
    Path path;
    if (!Resolve(regs.DsDx(), regs, path)) return;
    // A device has no directory entry to read attributes from: DOS answers
    // "file not found" (DOSBox too), so "X:\DIR\NUL" is no test for DIR.
    if (!path.exists || path.device) return SetError(regs, error::FileNotFound);
    // As DOSBox reports them: directories too, and read-only on a CD.
    uint16_t attributes = path.directory ? 0x10 : 0x20;
    if (path.drive->cdrom) attributes |= path.directory ? 0x21 : 0x01;
    regs.cx = attributes;
    regs.ax = attributes;
    SetOk(regs);
}

// Set attributes (4301h): a file of a hard disk takes them (the simulated
// disk keeps none: a later get attributes answers as before); a CD refuses.
void Dos::SetAttributes(pc::Registers& regs) {
    Path path;
    if (!Resolve(regs.DsDx(), regs, path)) return;
    if (!path.exists || path.device) return SetError(regs, error::FileNotFound);
    if (path.drive->cdrom) return SetError(regs, error::AccessDenied);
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
    }
    return handle.open ? &handle : nullptr;
}

void Dos::Open(pc::Registers& regs, OpenKind kind) {
    bool create = kind != OpenKind::Existing;
    uint8_t access = create ? 2 : static_cast<uint8_t>(regs.al() & 7);
    if (access > 2) return SetError(regs, error::InvalidAccess);
    Path path;
    if (!Resolve(regs.DsDx(), regs, path)) return;
    if (!path.device) {
        if (path.directory) return SetError(regs, error::AccessDenied);
        if (kind == OpenKind::CreateNew && path.exists) return SetError(regs, error::FileExists);
        if (!create && !path.exists) return SetError(regs, error::FileNotFound);
    }
    OpenPath(regs, path, access, create);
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
    }
    OpenPath(regs, path, access, done != 1);
    if (!regs.Carry()) regs.cx = done;
}

void Dos::OpenPath(pc::Registers& regs, const Path& path, uint8_t access, bool truncate) {
    uint16_t number = FirstFileHandle;
    while (number < handles_.size() && handles_[number].open) ++number;
    if (number == handles_.size()) return SetError(regs, error::TooManyOpenFiles);
    Handle handle;
    handle.open = true;
    handle.writable = access != 0 || truncate;
    // NUL reads nothing and takes every write; the other devices' data the
    // simulated PC does not have.
    if (path.device && path.deviceName != "NUL") bus_.Fail("DOS: the simulated PC has no device " + path.deviceName);
    if (!path.device) {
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
    }
    handles_[number] = handle;
    regs.ax = number;
    SetOk(regs);
}

void Dos::Delete(pc::Registers& regs) {
    Path path;
    if (!Resolve(regs.DsDx(), regs, path)) return;
    if (!path.exists) return SetError(regs, error::FileNotFound);
    if (path.device || path.directory || path.drive->cdrom) return SetError(regs, error::AccessDenied);
    std::error_code failed;
    uintmax_t size = fs::file_size(path.host, failed);
    if (failed) size = 0;
    if (!fs::remove(path.host, failed)) return SetError(regs, error::AccessDenied);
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
    constexpr uint16_t Device = 0x80, ConsoleInput = 0x01, ConsoleOutput = 0x02, Null = 0x04;
    if (handle->fd >= 0)
        regs.dx = static_cast<uint16_t>(dos_names::Upper(handle->drive->letter) - 'A');
    else if (regs.bx < FirstFileHandle)
        regs.dx = Device | ConsoleInput | ConsoleOutput;
    else
        regs.dx = Device | Null;
    SetOk(regs);
}

void Dos::Read(pc::Registers& regs) {
    Handle* handle = HandleFor(regs.bx);
    if (handle == nullptr) return SetError(regs, error::InvalidHandle);
    // The whole buffer is the program's, however much the file holds.
    Caller().Check(call_, regs.DsDx(), regs.cx, "the read buffer");
    if (handle->fd < 0) {  // NUL, and standard input without a keyboard behind it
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

// Function 09h: the text at DS:DX up to its "$" (which is not shown).
void Dos::WriteDollarString(pc::Registers& regs) {
    std::optional<std::string> data = Caller().Until(call_, regs.DsDx(), '$', "the text");
    if (!data) bus_.Fail("DOS function 09h: no \"$\" ends the text in its segment");
    ShowOnConsole(*data);
    regs.SetAl('$');
}

void Dos::Write(pc::Registers& regs) {
    Handle* handle = HandleFor(regs.bx);
    if (handle == nullptr) return SetError(regs, error::InvalidHandle);
    if (!handle->writable) return SetError(regs, error::AccessDenied);
    std::string data = Caller().Read(call_, regs.DsDx(), regs.cx, "the write buffer");
    if (handle->console) ShowOnConsole(data);
    if (handle->fd >= 0) {
        off_t position = ::lseek(handle->fd, 0, SEEK_CUR);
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
        }
    }
    regs.ax = static_cast<uint16_t>(data.size());
    SetOk(regs);
}

// Move the file pointer (42h): AL 0 from the start, 1 from the current
// position, 2 from the end, by the signed CX:DX; DX:AX the new position. A
// position before the start is refused (DOS 3's error 25, seek error);
// one past the end is kept, and a write there grows the file from its end.
void Dos::Seek(pc::Registers& regs) {
    Handle* handle = HandleFor(regs.bx);
    if (handle == nullptr) return SetError(regs, error::InvalidHandle);
    if (regs.al() > 2) return SetError(regs, error::InvalidFunction);
    int32_t distance = static_cast<int32_t>((uint32_t{regs.cx} << 16) | regs.dx);
    off_t position = 0;
    if (handle->fd >= 0) {
        static constexpr int Whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        position = ::lseek(handle->fd, distance, Whence[regs.al()]);
        if (position < 0) return SetError(regs, error::SeekError);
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
