// What the name of a DOS call means: read from the caller's memory,
// resolved as DOS reads it (dos_names.h) against the drives and their
// current directories, then looked up on the drive's host folder; a drive
// whose disc cannot be read raises a critical error first.
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include "sim/bus.h"
#include "sim/dos.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

constexpr uint8_t CriticalIgnore = 0, CriticalRetry = 1, CriticalAbort = 2, CriticalFail = 3;
constexpr int MostRetries = 100;

// A host folder's entry: its name in upper case, its path, whether it is a
// folder (from the listing itself, without a further look at the entry).
struct HostEntry {
    std::string upper;
    fs::path path;
    bool directory;
};

// The entries of a host folder, kept while the folder is unchanged: a
// program that probes a thousand names of a CD list would otherwise read
// the folder a thousand times. Unchanged means the same folder (device,
// inode) with the same modification time; a folder changed within the
// last two seconds is read afresh each time, since a second change within
// the file system's clock step would leave its time as it was.
struct Listing {
    dev_t device;
    ino_t inode;
    timespec modified;
    std::vector<HostEntry> entries;
};

constexpr size_t MostListings = 256;
constexpr time_t SettledSeconds = 2;

// The entries of `folder`, kept (settled) or read afresh into a list that
// lasts until the next call. `folder` may be the path of an entry that an
// earlier call handed out: a listing read afresh first copies it.
const std::vector<HostEntry>& EntriesOf(const std::string& folder) {
    static std::map<std::string, Listing, std::less<>> listings;
    static std::vector<HostEntry> fresh;
    struct stat status {};
    bool settled = ::stat(folder.c_str(), &status) == 0 && status.st_mtim.tv_sec + SettledSeconds <= std::time(nullptr);
    auto known = listings.find(folder);
    if (settled && known != listings.end() && known->second.device == status.st_dev &&
        known->second.inode == status.st_ino && known->second.modified.tv_sec == status.st_mtim.tv_sec &&
        known->second.modified.tv_nsec == status.st_mtim.tv_nsec)
        return known->second.entries;
    const std::string key = folder;
    fresh.clear();
    std::error_code failed;
    for (const fs::directory_entry& entry : fs::directory_iterator(key, failed)) {
        std::error_code unknown;
        fresh.push_back(
            HostEntry{dos_names::Upper(entry.path().filename().string()), entry.path(), entry.is_directory(unknown)});
    }
    if (!settled) return fresh;
    if (listings.size() >= MostListings) listings.clear();
    Listing& kept = listings[key];
    kept = Listing{status.st_dev, status.st_ino, status.st_mtim, std::move(fresh)};
    return kept.entries;
}

// A directory entry of `folder` whose name equals `name` but for case, or
// null; it lasts until the next lookup that reads a listing afresh.
const HostEntry* FindEntry(const std::string& folder, const std::string& name) {
    std::string wanted = dos_names::Upper(name);
    for (const HostEntry& entry : EntriesOf(folder))
        if (entry.upper == wanted) return &entry;
    return nullptr;
}

}  // namespace

// A zero-terminated name, or nothing when it does not end within its segment.
std::optional<std::string> Dos::NameAt(pc::FarPtr at) { return Caller().Until(call_, at, '\0', "the name"); }

// A drive without a readable disc raises a critical error; the program's
// handler decides. Fail (and Ignore, which DOS turns into Fail here) make
// the call fail with error 83; Abort ends the program that made it.
bool Dos::DiscReadable(const Drive& drive, pc::Registers& regs) {
    for (int attempt = 0; attempt < MostRetries; ++attempt) {
        // A CD drive's disc cannot be read through the open door.
        if (!drive.hostFolder.empty() && !doorOpen_(drive)) return true;
        pc::Registers critical{};
        critical.ax =
            static_cast<uint16_t>(0x3800 | (dos_names::Upper(drive.letter) - 'A'));  // fail, retry, ignore allowed
        critical.di = 0x0002;                                                        // drive not ready
        LogEntry entry = bus_.NewEntry(LogEntry::Kind::CriticalError);
        entry.number = 0x24;
        entry.in = critical;
        entry.detail = std::string(1, drive.letter) + ": drive not ready";
        lastError_ = error::NotReady;  // what the handler's 59h reports
        bool outer = inCriticalError_;
        inCriticalError_ = true;
        bus_.InvokeVector(0x24, critical);
        inCriticalError_ = outer;
        entry.out = critical;
        bus_.Log(entry);
        switch (critical.al()) {
            case CriticalRetry:
                continue;
            case CriticalAbort:
                // DOS ends the program that made the call: a loaded one
                // returns to its parent, the call failing behind it.
                Terminate(0, std::nullopt);
                [[fallthrough]];
            case CriticalIgnore:
            case CriticalFail:
            default:
                SetError(regs, error::FailedOnCriticalError);
                return false;
        }
    }
    bus_.Fail("the critical-error handler asked for a retry 100 times");
}

const dos_names::Context& Dos::NameContext() { return names_; }

const Drive* Dos::DriveFor(char letter) const {
    for (const Drive& drive : setup_.drives)
        if (dos_names::Upper(drive.letter) == dos_names::Upper(letter)) return &drive;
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
    path.name = dos_names::Resolve(*text, NameContext());
    const dos_names::Name& name = path.name;
    if (name.error != 0) {
        SetError(regs, name.error);
        return false;
    }
    path.drive = DriveFor(name.drive);
    if (!DiscReadable(*path.drive, regs)) return false;
    if (name.wildcard && !wildcards) {
        SetError(regs, error::FileNotFound);
        return false;
    }
    return Locate(name, regs, path);
}

bool Dos::Locate(const dos_names::Name& name, pc::Registers& regs, Path& path) {
    // The host folder of each part in turn: the drive's, then each found
    // folder's own path, looked up as the string it is.
    const std::string* folder = &path.drive->hostFolder;
    for (size_t i = 0; i < name.parts.size(); ++i) {
        const std::string& part = name.parts[i];
        if (i + 1 == name.parts.size()) {
            if (name.device) {
                path.device = true;
                path.deviceName = part.substr(0, part.find('.'));
                path.exists = true;
                return true;
            }
            // A found folder's path may go with the lookup below (a listing
            // read afresh replaces the one it came from): kept for a new
            // entry's path.
            std::string parent;
            if (folder != &path.drive->hostFolder) {
                parent = *folder;
                folder = &parent;
            }
            const HostEntry* entry = name.wildcard ? nullptr : FindEntry(*folder, part);
            path.exists = entry != nullptr;
            path.host = entry ? entry->path : fs::path(*folder) / part;
            path.directory = entry && entry->directory;
            if (name.trailingSeparator && path.exists && !path.directory) {
                SetError(regs, error::PathNotFound);
                return false;
            }
            return true;
        }
        const HostEntry* entry = FindEntry(*folder, part);
        if (!entry || !entry->directory) {
            SetError(regs, error::PathNotFound);
            return false;
        }
        folder = &entry->path.native();
    }
    // The name is a root directory.
    path.host = *folder;
    path.exists = true;
    path.directory = true;
    return true;
}

}  // namespace sim
