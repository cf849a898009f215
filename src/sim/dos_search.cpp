// The simulated DOS's current drive and directories, the canonical name of
// a path (60h), the DTA and find first and next (4Eh, 4Fh).
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "sim/bus.h"
#include "sim/dos.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// The drive letters DOS knows (LASTDRIVE=Z), as 0Eh reports them.
constexpr uint8_t LastDrive = 26;
constexpr uint16_t MostDirectoryCharacters = 63;  // 47h's buffer holds 64 bytes
constexpr uint16_t CanonicalBufferSize = 128;
// The DTA of a find, 43 bytes: the search's number at 1, then what was
// found.
constexpr uint16_t DtaBytes = 0x2B;
constexpr uint16_t DtaDrive = 0x00, DtaSearch = 0x01, DtaAttribute = 0x15, DtaTime = 0x16, DtaDate = 0x18,
                   DtaSize = 0x1A, DtaName = 0x1E, DtaNameSize = 13;
constexpr uint8_t DirectoryAttribute = 0x10, DeviceAttribute = 0x40, VolumeAttribute = 0x08,
                  HiddenAttribute = 0x02, SystemAttribute = 0x04;

// An entry's name as a DOS name (upper case, 8 + 3), or empty when it
// cannot be one.
std::string DosName(const fs::path& entry) {
    std::string name = entry.filename().string();
    size_t dot = name.find('.');
    bool fits = dot == std::string::npos
                    ? !name.empty() && name.size() <= 8
                    : dot > 0 && dot <= 8 && name.size() - dot - 1 <= 3 && name.find('.', dot + 1) == std::string::npos;
    if (!fits) return "";
    return dos_names::Upper(name);
}

// NAME.EXT as the 11 characters of a directory entry, a "*" as "?" to the
// end of its field.
std::string Fields(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot), extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    auto field = [](std::string text, size_t length) {
        size_t star = text.find('*');
        if (star != std::string::npos) text = text.substr(0, star) + std::string(length - star, '?');
        text.resize(length, ' ');
        return text;
    };
    return field(base, 8) + field(extension, 3);
}

bool Matches(const std::string& pattern, const std::string& name) {
    std::string p = Fields(pattern), n = Fields(name);
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

}  // namespace

void Dos::SelectDrive(pc::Registers& regs) {
    if (regs.dl() < LastDrive && DriveFor(static_cast<char>('A' + regs.dl())) != nullptr)
        names_.currentDrive = static_cast<char>('A' + regs.dl());
    regs.SetAl(LastDrive);
}

void Dos::ChangeDirectory(pc::Registers& regs) {
    Path path;
    if (!Resolve(regs.DsDx(), regs, path)) return;
    if (!path.exists || !path.directory || path.device) return SetError(regs, error::PathNotFound);
    std::string directory;
    for (const std::string& part : path.name.parts) directory += (directory.empty() ? "" : "\\") + part;
    if (directory.size() > MostDirectoryCharacters) return SetError(regs, error::PathNotFound);
    names_.directories[path.name.drive - 'A'] = directory;
    SetOk(regs);
}

// 47h: DL the drive (0 the current one, 1 A:), the directory without its
// drive and first "\" at DS:SI; AX = 0100h, as DOS leaves it.
void Dos::CurrentDirectory(pc::Registers& regs) {
    char letter = regs.dl() == 0 ? names_.currentDrive : static_cast<char>('A' + regs.dl() - 1);
    if (regs.dl() > LastDrive || DriveFor(letter) == nullptr) return SetError(regs, error::InvalidDrive);
    const std::string& directory = names_.directories[letter - 'A'];
    pc::FarPtr buffer{regs.si, regs.ds};
    Caller().Check(call_, buffer, MostDirectoryCharacters + 1, "the directory buffer");
    Caller().Write(call_, buffer, directory + '\0', "the directory buffer");
    regs.ax = 0x0100;
    SetOk(regs);
}

// 60h: the name at DS:SI as DOS keeps it, into the 128 bytes at ES:DI. DOS
// reads no disc for it.
void Dos::CanonicalName(pc::Registers& regs) {
    std::optional<std::string> text = NameAt(pc::FarPtr{regs.si, regs.ds});
    if (!text) return SetError(regs, error::PathNotFound);
    dos_names::Name name = dos_names::Resolve(*text, NameContext());
    if (name.error != 0) return SetError(regs, name.error);
    std::string canonical = dos_names::Canonical(name, DriveFor(name.drive)->cdrom && !setup_.plainCdromNames);
    if (canonical.size() >= CanonicalBufferSize) return SetError(regs, error::PathNotFound);
    pc::FarPtr buffer{regs.di, regs.es};
    Caller().Check(call_, buffer, CanonicalBufferSize, "the name buffer");
    Caller().Write(call_, buffer, canonical + '\0', "the name buffer");
    SetOk(regs);
}

// 4Eh: DS:DX the name (wildcards in its last part), CX the attributes that
// may be found besides files' (directories with 10h, hidden and system
// files with 02h and 04h). Entries come in name order; a device is found
// as itself. With 08h only the volume label is found, in the root.
void Dos::FindFirst(pc::Registers& regs) {
    Path path;
    if (!Resolve(regs.DsDx(), regs, path, true)) return;
    Search search;
    search.cdrom = path.drive->cdrom;
    if (regs.cx & VolumeAttribute) {
        std::optional<std::string> label = LabelOf(*path.drive);
        search.label = true;
        if (label && path.name.parts.size() == 1 && !path.device && Matches(path.name.parts.back(), *label))
            search.entries.push_back(fs::path(*label));
    } else if (path.device) {
        search.entries.push_back(fs::path(path.deviceName));
    } else if (!path.name.parts.empty()) {
        const std::string& pattern = path.name.parts.back();
        std::error_code failed;
        for (const fs::directory_entry& entry : fs::directory_iterator(path.host.parent_path(), failed)) {
            std::string name = DosName(entry.path());
            if (name.empty() || !Matches(pattern, name)) continue;
            if (entry.is_directory() && !(regs.cx & DirectoryAttribute)) continue;
            Path found;
            found.drive = path.drive;
            found.host = entry.path();
            found.directory = entry.is_directory();
            uint8_t attributes = AttributesOf(found);
            if (attributes & (HiddenAttribute | SystemAttribute) & ~regs.cx) continue;
            search.attributes[entry.path().string()] = attributes;
            search.entries.push_back(entry.path());
        }
        std::sort(search.entries.begin(), search.entries.end(),
                  [](const fs::path& a, const fs::path& b) { return DosName(a) < DosName(b); });
    }
    searches_.push_back(search);
    FillDta(regs, static_cast<uint32_t>(searches_.size() - 1));
}

void Dos::FindNext(pc::Registers& regs) {
    Caller().Check(call_, dta_, DtaBytes, "the DTA");
    std::string search = Caller().Read(call_, dta_.Plus(DtaSearch), 4, "the DTA");
    uint32_t number = 0;
    for (uint16_t i = 0; i < 4; ++i) number |= static_cast<uint32_t>(static_cast<uint8_t>(search[i])) << (8 * i);
    if (number == 0 || number > searches_.size()) return SetError(regs, error::NoMoreFiles);
    FillDta(regs, number - 1);
}

void Dos::FillDta(pc::Registers& regs, uint32_t number) {
    Caller().Check(call_, dta_, DtaBytes, "the DTA");
    Search& search = searches_[number];
    if (search.next == search.entries.size()) return SetError(regs, error::NoMoreFiles);
    const fs::path& entry = search.entries[search.next++];
    auto put = [&](uint16_t offset, uint32_t value, uint16_t bytes) {
        std::string field;
        for (uint16_t i = 0; i < bytes; ++i) field.push_back(static_cast<char>(value >> (8 * i)));
        Caller().Write(call_, dta_.Plus(offset), field, "the DTA");
    };
    put(DtaDrive, static_cast<uint32_t>(names_.currentDrive - 'A' + 1), 1);
    put(DtaSearch, number + 1, 4);
    std::string name;
    uint8_t attributes = search.label ? VolumeAttribute : DeviceAttribute;
    uint32_t size = 0, time = 0, date = 0;
    if (entry.has_parent_path()) {
        name = DosName(entry);
        std::error_code failed;
        bool directory = fs::is_directory(entry, failed);
        attributes = search.attributes[entry.string()];
        size = directory ? 0 : static_cast<uint32_t>(fs::file_size(entry, failed));
        struct stat status {};
        if (::stat(entry.c_str(), &status) == 0) {
            std::tm local{};
            localtime_r(&status.st_mtime, &local);
            time = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
            date = static_cast<uint32_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
        }
    } else {
        name = entry.string();
    }
    put(DtaAttribute, attributes, 1);
    put(DtaTime, time, 2);
    put(DtaDate, date, 2);
    put(DtaSize, size, 4);
    for (uint16_t i = 0; i < DtaNameSize; ++i)
        put(static_cast<uint16_t>(DtaName + i), i < name.size() ? static_cast<uint8_t>(name[i]) : 0, 1);
    SetOk(regs);
}

}  // namespace sim
