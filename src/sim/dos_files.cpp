// The simulated DOS's calls on names: attributes, open, extended open,
// create, delete, rename, and the free space of a drive. What a program
// does with a handle once it is open is in dos_handles.cpp.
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

constexpr uint8_t ReadOnlyAttribute = 0x01, ArchiveAttribute = 0x20, DirectoryAttribute = 0x10,
                  VolumeAttribute = 0x08;
// The attributes a program may set (4301h): read-only, hidden, system,
// archive; a folder's or label's bit is the entry's kind.
constexpr uint16_t SettableAttributes = 0x27;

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

}  // namespace sim
