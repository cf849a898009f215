#include "sim/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "sim/bus.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t FirstFileHandle = 5;
constexpr uint8_t CriticalIgnore = 0, CriticalRetry = 1, CriticalAbort = 2, CriticalFail = 3;
constexpr int MostRetries = 100;

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A directory entry of `folder` whose name equals `name` but for case.
std::optional<fs::path> FindEntry(const fs::path& folder, const std::string& name) {
    std::error_code failed;
    std::string wanted = Upper(name);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed))
        if (Upper(entry.path().filename().string()) == wanted) return entry.path();
    return std::nullopt;
}

}  // namespace

uint16_t Dos::MemoryTop() const { return setup_.memoryTop; }

void Dos::SetError(pc::Registers& regs, uint16_t code) {
    regs.ax = code;
    regs.SetCarry(true);
}

void Dos::SetOk(pc::Registers& regs) { regs.SetCarry(false); }

CallerMemory& Dos::Caller() { return bus_.Caller(); }

// A zero-terminated name, or nothing when it does not end within its segment.
std::optional<std::string> Dos::NameAt(pc::FarPtr at) { return Caller().Until(call_, at, '\0', "the name"); }

// A drive without a readable disc raises a critical error; the program's
// handler decides. Fail (and Ignore, which DOS turns into Fail here) make
// the call fail with error 83.
bool Dos::DiscReadable(const Drive& drive, pc::Registers& regs) {
    for (int attempt = 0; attempt < MostRetries; ++attempt) {
        // A CD drive's disc cannot be read through the open door.
        if (!drive.hostFolder.empty() && !doorOpen_(drive)) return true;
        pc::Registers critical{};
        critical.ax =
            static_cast<uint16_t>(0x3800 | (std::toupper(drive.letter) - 'A'));  // fail, retry, ignore allowed
        critical.di = 0x0002;                                                    // drive not ready
        LogEntry entry = bus_.NewEntry(LogEntry::Kind::CriticalError);
        entry.number = 0x24;
        entry.in = critical;
        entry.detail = std::string(1, drive.letter) + ": drive not ready";
        bus_.InvokeVector(0x24, critical);
        entry.out = critical;
        bus_.Log(entry);
        switch (critical.al()) {
            case CriticalRetry:
                continue;
            case CriticalAbort:
                bus_.Terminate(0);
            case CriticalIgnore:
            case CriticalFail:
            default:
                SetError(regs, error::FailedOnCriticalError);
                return false;
        }
    }
    bus_.Fail("the critical-error handler asked for a retry 100 times");
}

dos_names::Context Dos::NameContext() {
    dos_names::Context context;
    context.currentDrive = currentDrive_;
    for (const Drive& drive : setup_.drives)
        context.drives.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(drive.letter))));
    context.directories = directories_;
    return context;
}

const Drive* Dos::DriveFor(char letter) const {
    for (const Drive& drive : setup_.drives)
        if (std::toupper(static_cast<unsigned char>(drive.letter)) == std::toupper(static_cast<unsigned char>(letter)))
            return &drive;
    return nullptr;
}

// The name as DOS reads it (dos_names.h), then looked up on the drive's
// folder.
bool Dos::Resolve(pc::FarPtr nameAddress, pc::Registers& regs, Path& path, bool wildcards) {
    std::optional<std::string> text = NameAt(nameAddress);
    if (!text) {
        SetError(regs, error::PathNotFound);
        return false;
    }
    dos_names::Name name = dos_names::Resolve(*text, NameContext());
    if (name.error != 0) {
        SetError(regs, name.error);
        return false;
    }
    path.drive = DriveFor(name.drive);
    path.name = name;
    if (!DiscReadable(*path.drive, regs)) return false;
    if (name.wildcard && !wildcards) {
        SetError(regs, error::FileNotFound);
        return false;
    }
    return Locate(name, regs, path);
}

bool Dos::Locate(const dos_names::Name& name, pc::Registers& regs, Path& path) {
    fs::path folder = path.drive->hostFolder;
    for (size_t i = 0; i < name.parts.size(); ++i) {
        const std::string& part = name.parts[i];
        if (i + 1 == name.parts.size()) {
            if (name.device) {
                path.device = true;
                path.deviceName = part.substr(0, part.find('.'));
                path.exists = true;
                return true;
            }
            std::optional<fs::path> entry = name.wildcard ? std::nullopt : FindEntry(folder, part);
            path.exists = entry.has_value();
            path.host = entry ? *entry : folder / part;
            path.directory = entry && fs::is_directory(*entry);
            if (name.trailingSeparator && path.exists && !path.directory) {
                SetError(regs, error::PathNotFound);
                return false;
            }
            return true;
        }
        std::optional<fs::path> entry = FindEntry(folder, part);
        if (!entry || !fs::is_directory(*entry)) {
            SetError(regs, error::PathNotFound);
            return false;
        }
        folder = *entry;
    }
    // The name is a root directory.
    path.host = folder;
    path.exists = true;
    path.directory = true;
    return true;
}

void Dos::Call(uint8_t number, pc::Registers& regs) {
    if (!started_) {
        // The program owns all conventional memory from its prefix on.
        blocks_.push_back(Block{layout::PrefixSegment, static_cast<uint16_t>(MemoryTop() - layout::PrefixSegment)});
        currentDrive_ = static_cast<char>(std::toupper(static_cast<unsigned char>(setup_.currentDrive)));
        dta_ = pc::FarPtr{prefix::DefaultDta, layout::PrefixSegment};
        started_ = true;
    }
    // A call of the critical-error handler may come in the middle of one.
    CallName outer = call_;
    call_.regs = regs;
    struct Restore {
        CallName& call;
        CallName saved;
        ~Restore() { call = saved; }
    } restore{call_, outer};
    if (InjectFault(regs)) return;
    switch (regs.ah()) {
        case 0x0E:
            return SelectDrive(regs);
        case 0x19:  // current drive, 0 = A:
            regs.SetAl(static_cast<uint8_t>(currentDrive_ - 'A'));
            return;
        case 0x1A:
            dta_ = regs.DsDx();
            return;
        case 0x2F:
            regs.SetEsBx(dta_);
            return;
        case 0x3B:
            return ChangeDirectory(regs);
        case 0x47:
            return CurrentDirectory(regs);
        case 0x4E:
            return FindFirst(regs);
        case 0x4F:
            return FindNext(regs);
        case 0x60:
            return CanonicalName(regs);
        case 0x09:
            return WriteDollarString(regs);
        case 0x20:  // the CP/M-era null function
            regs.SetAl(0);
            return;
        case 0x25:
            bus_.SetVector(regs.al(), regs.DsDx());
            return;
        case 0x35:
            regs.SetEsBx(bus_.Vector(regs.al()));
            return;
        case 0x36:
            return FreeSpace(regs);
        case 0x3C:
            return Open(regs, OpenKind::Create);
        case 0x3D:
            return Open(regs, OpenKind::Existing);
        case 0x3E:
            return Close(regs);
        case 0x3F:
            return Read(regs);
        case 0x40:
            return Write(regs);
        case 0x41:
            return Delete(regs);
        case 0x43:
            if (regs.al() == 0) return GetAttributes(regs);
            if (regs.al() == 1) return SetAttributes(regs);
            break;
        case 0x48:
            return Allocate(regs);
        case 0x49:
            return Free(regs);
        case 0x4A:
            return Resize(regs);
        case 0x4C:
            bus_.Terminate(regs.al());
        case 0x56:
            return Rename(regs);
        case 0x5B:
            return Open(regs, OpenKind::CreateNew);
        case 0x6C:
            if (regs.al() == 0) return ExtendedOpen(regs);
            break;
        default:
            break;
    }
    bus_.Unanswered("DOS", number, regs);
}

bool Dos::Failable(uint8_t function) {
    static constexpr uint8_t Functions[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x43, 0x48,
                                            0x49, 0x4A, 0x4E, 0x4F, 0x56, 0x5B, 0x6C};
    return std::find(std::begin(Functions), std::end(Functions), function) != std::end(Functions);
}

bool Dos::InjectFault(pc::Registers& regs) {
    if (!Failable(regs.ah())) return false;
    uint16_t code = 0;
    if (!bus_.InjectFault(FaultSource::Dos, code)) return false;
    SetError(regs, code);
    return true;
}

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
    char letter = regs.dl() == 0 ? setup_.currentDrive : static_cast<char>('A' + regs.dl() - 1);
    const Drive* drive = nullptr;
    for (const Drive& d : setup_.drives)
        if (std::toupper(d.letter) == std::toupper(static_cast<unsigned char>(letter))) drive = &d;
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
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive.letter)));
    auto limit = setup_.freeBytes.find(letter);
    if (limit == setup_.freeBytes.end()) return std::nullopt;
    auto grown = grown_.find(letter);
    return std::max<int64_t>(0, int64_t(limit->second) - (grown == grown_.end() ? 0 : grown->second));
}

void Dos::Grown(const Drive* drive, int64_t bytes) {
    if (drive != nullptr && FreeBytes(*drive))
        grown_[static_cast<char>(std::toupper(static_cast<unsigned char>(drive->letter)))] += bytes;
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

void Dos::Read(pc::Registers& regs) {
    Handle* handle = HandleFor(regs.bx);
    if (handle == nullptr) return SetError(regs, error::InvalidHandle);
    // The whole buffer is the program's, however much the file holds.
    Caller().Check(call_, regs.DsDx(), regs.cx, "the read buffer");
    if (handle->fd < 0) {  // NUL, and standard input without a keyboard behind it
        regs.ax = 0;
        return SetOk(regs);
    }
    std::string data(regs.cx, '\0');
    ssize_t count = ::read(handle->fd, data.data(), data.size());
    if (count < 0) return SetError(regs, error::AccessDenied);
    data.resize(static_cast<size_t>(count));
    Caller().Write(call_, regs.DsDx(), data, "the read buffer");
    regs.ax = static_cast<uint16_t>(count);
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

void Dos::Own(uint16_t segment, uint16_t paragraphs, const char* what) {
    setUp_.push_back(OwnedBlock{segment, paragraphs, what});
}

std::optional<Dos::OwnedBlock> Dos::OwnedBlockAt(uint32_t linear) const {
    auto holds = [linear](uint16_t segment, uint16_t paragraphs) {
        return linear >= segment * 16u && linear < (segment + paragraphs) * 16u;
    };
    // Until its first call the program owns all memory from its prefix on.
    if (!started_ && holds(layout::PrefixSegment, static_cast<uint16_t>(MemoryTop() - layout::PrefixSegment)))
        return OwnedBlock{layout::PrefixSegment, static_cast<uint16_t>(MemoryTop() - layout::PrefixSegment),
                          "the program's block"};
    for (const Block& block : blocks_)
        if (holds(block.segment, block.paragraphs))
            return OwnedBlock{block.segment, block.paragraphs,
                              block.segment == layout::PrefixSegment ? "the program's block" : "a memory block"};
    for (const OwnedBlock& block : setUp_)
        if (holds(block.segment, block.paragraphs)) return block;
    return std::nullopt;
}

uint16_t Dos::LargestFree() const {
    // Free space lies between the blocks, which are kept in address order.
    uint16_t largest = 0;
    uint16_t from = layout::PrefixSegment;
    for (const Block& block : blocks_) {
        largest = std::max<uint16_t>(largest, static_cast<uint16_t>(block.segment - from));
        from = static_cast<uint16_t>(block.segment + block.paragraphs);
    }
    return std::max<uint16_t>(largest, static_cast<uint16_t>(MemoryTop() - from));
}

void Dos::Allocate(pc::Registers& regs) {
    uint16_t wanted = regs.bx;
    uint16_t from = layout::PrefixSegment;
    for (size_t i = 0; i <= blocks_.size(); ++i) {
        uint16_t until = i < blocks_.size() ? blocks_[i].segment : MemoryTop();
        if (until - from >= wanted && wanted > 0) {
            blocks_.insert(blocks_.begin() + static_cast<long>(i), Block{from, wanted});
            regs.ax = from;
            return SetOk(regs);
        }
        if (i < blocks_.size()) from = static_cast<uint16_t>(blocks_[i].segment + blocks_[i].paragraphs);
    }
    regs.bx = LargestFree();
    SetError(regs, error::InsufficientMemory);
}

void Dos::Free(pc::Registers& regs) {
    auto block = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.segment == regs.es; });
    if (block == blocks_.end()) return SetError(regs, error::InvalidBlock);
    blocks_.erase(block);
    SetOk(regs);
}

void Dos::Resize(pc::Registers& regs) {
    auto block = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.segment == regs.es; });
    if (block == blocks_.end()) return SetError(regs, error::InvalidBlock);
    uint16_t limit = std::next(block) == blocks_.end() ? MemoryTop() : std::next(block)->segment;
    if (static_cast<uint32_t>(block->segment) + regs.bx > limit) {
        regs.bx = static_cast<uint16_t>(limit - block->segment);
        return SetError(regs, error::InsufficientMemory);
    }
    block->paragraphs = regs.bx;
    SetOk(regs);
}

}  // namespace sim
