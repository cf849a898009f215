// The simulated DOS's answers about itself and its drives: the list of
// lists (52h), the extended error (59h), the parse of a name into a file
// control block (29h), whether a drive is removable or remote (4408h,
// 4409h), folders made and removed (39h, 3Ah) and the volume labels.
#include <algorithm>
#include <cstring>

#include "sim/bus.h"
#include "sim/dos.h"
#include "sim/memory_map.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// The list of lists in DOS's data segment, behind a last memory control
// block of DOS's own (a program that walks the chain from the list finds
// its end there: the simulated PC keeps its blocks' chain itself), then
// three device headers: NUL (part of the list), CON and CLOCK$.
constexpr uint16_t ControlBlockOffset = 0x0000;
constexpr uint16_t ListOffset = 0x0020;  // the word in front: the first control block's segment
constexpr uint16_t NulHeader = ListOffset + 0x22;
constexpr uint16_t ConHeader = NulHeader + 0x12;
constexpr uint16_t ClockHeader = ConHeader + 0x12;
constexpr uint16_t DosOwner = 0x0008;  // a control block of DOS itself
constexpr uint16_t BytesPerSector = 512;  // the largest sector of a block device
constexpr uint8_t LastDriveNumber = 26;   // LASTDRIVE=Z

// An error's class, the action DOS suggests and where it happened (59h),
// as MS-DOS gives them.
struct ErrorInfo {
    uint16_t code;
    uint8_t errorClass, action, locus;
};
constexpr uint8_t OutOfResource = 1, Authorization = 3, Application = 7, NotFound = 8, Media = 11, Exists = 12,
                  Unknown = 13;
constexpr uint8_t Abort = 4, Immediate = 5, Reenter = 3;
constexpr uint8_t UnknownLocus = 1, BlockDevice = 2, MemoryLocus = 5;
constexpr ErrorInfo Errors[] = {
    {error::InvalidFunction, Application, Abort, UnknownLocus},
    {error::FileNotFound, NotFound, Reenter, BlockDevice},
    {error::PathNotFound, NotFound, Reenter, BlockDevice},
    {error::TooManyOpenFiles, OutOfResource, Abort, UnknownLocus},
    {error::AccessDenied, Authorization, Reenter, BlockDevice},
    {error::InvalidHandle, Application, Abort, UnknownLocus},
    {error::InsufficientMemory, OutOfResource, Abort, MemoryLocus},
    {error::InvalidBlock, Application, Immediate, MemoryLocus},
    {error::InvalidAccess, Application, Abort, UnknownLocus},
    {error::InvalidDrive, NotFound, Reenter, BlockDevice},
    {error::CurrentDirectory, Authorization, Reenter, BlockDevice},
    {error::NotSameDevice, Unknown, Reenter, BlockDevice},
    {error::NoMoreFiles, NotFound, Reenter, BlockDevice},
    {error::SeekError, Media, Abort, BlockDevice},
    {error::FileExists, Exists, Reenter, BlockDevice},
    {error::FailedOnCriticalError, Unknown, Abort, UnknownLocus},
};

void PokeText(Bus& bus, uint32_t linear, const char* text) {
    bus.PokeBytes(linear, static_cast<uint32_t>(std::strlen(text)), reinterpret_cast<const uint8_t*>(text));
}

}  // namespace

void Dos::ListOfLists(pc::Registers& regs) {
    const uint16_t segment = layout::DosDataSegment;
    auto at = [](uint16_t offset) { return Linear(layout::DosDataSegment, offset); };
    auto far = [&](uint16_t offset, uint16_t pointerOffset, uint16_t pointerSegment) {
        bus_.PokeWord(at(offset), pointerOffset);
        bus_.PokeWord(at(static_cast<uint16_t>(offset + 2)), pointerSegment);
    };
    bus_.Poke(at(ControlBlockOffset), 'Z');
    bus_.PokeWord(at(ControlBlockOffset + 1), DosOwner);
    bus_.PokeWord(at(ControlBlockOffset + 3), 0);
    bus_.PokeWord(at(ListOffset - 2), static_cast<uint16_t>(segment + ControlBlockOffset / 16));
    // What this DOS keeps elsewhere (drive parameters, open files, buffers,
    // current directories, FCBs): none in memory, the pointers at the end.
    for (uint16_t field : {0x00, 0x04, 0x12, 0x16, 0x1A}) far(ListOffset + field, 0xFFFF, 0xFFFF);
    far(ListOffset + 0x08, ClockHeader, segment);
    far(ListOffset + 0x0C, ConHeader, segment);
    bus_.PokeWord(at(ListOffset + 0x10), BytesPerSector);
    bus_.PokeWord(at(ListOffset + 0x1E), 0);
    uint8_t disks = 0;
    for (const Drive& drive : setup_.drives) disks = static_cast<uint8_t>(disks + (drive.cdrom ? 0 : 1));
    bus_.Poke(at(ListOffset + 0x20), disks);
    bus_.Poke(at(ListOffset + 0x21), LastDriveNumber);
    struct Header {
        uint16_t offset, next, attribute;
        const char* name;
    };
    constexpr uint16_t Character = 0x8000;
    for (Header header : {Header{NulHeader, ConHeader, Character | 0x0004, "NUL     "},
                          Header{ConHeader, ClockHeader, Character | 0x0013, "CON     "},
                          Header{ClockHeader, 0xFFFF, Character | 0x0008, "CLOCK$  "}}) {
        far(header.offset, header.next, header.next == 0xFFFF ? 0xFFFF : segment);
        bus_.PokeWord(at(static_cast<uint16_t>(header.offset + 4)), header.attribute);
        bus_.PokeWord(at(static_cast<uint16_t>(header.offset + 6)), 0);
        bus_.PokeWord(at(static_cast<uint16_t>(header.offset + 8)), 0);
        PokeText(bus_, at(static_cast<uint16_t>(header.offset + 10)), header.name);
    }
    regs.es = segment;
    regs.bx = ListOffset;
}

// 59h (BX = 0): AX the error of the last call that failed, BH its class,
// BL the suggested action, CH the locus. DOS leaves CL, DI, DS and ES
// undefined; here they stay.
void Dos::ExtendedError(pc::Registers& regs) {
    regs.ax = lastError_;
    regs.bx = 0;
    regs.cx &= 0x00FF;
    for (const ErrorInfo& info : Errors)
        if (info.code == lastError_) {
            regs.bx = static_cast<uint16_t>(info.errorClass << 8 | info.action);
            regs.cx = static_cast<uint16_t>(info.locus << 8 | (regs.cx & 0xFF));
        }
}

// 29h: the name at DS:SI into the FCB at ES:DI; SI behind what was read.
void Dos::ParseName(pc::Registers& regs) {
    pc::FarPtr text{regs.si, regs.ds};
    // The text ends at the latest at a zero or a CR (a command tail's).
    std::optional<std::string> toZero = Caller().Until(call_, text, '\0', "the name");
    std::optional<std::string> toReturn = Caller().Until(call_, text, '\r', "the name");
    if (!toZero && !toReturn) bus_.Fail("DOS function 29h: no zero or CR ends the name in its segment");
    const std::string& name = !toZero ? *toReturn : !toReturn || toZero->size() < toReturn->size() ? *toZero : *toReturn;
    pc::FarPtr fcb{regs.di, regs.es};
    std::string before = Caller().Read(call_, fcb, 12, "the FCB");
    std::array<uint8_t, 12> fields{};
    std::copy(before.begin(), before.end(), fields.begin());
    dos_names::ParsedFcbName parsed = dos_names::ParseFcbName(name, regs.al(), names_.drives, fields);
    Caller().Write(call_, fcb, std::string(parsed.fcb.begin(), parsed.fcb.end()), "the FCB");
    regs.si = static_cast<uint16_t>(regs.si + parsed.consumed);
    regs.SetAl(parsed.result);
}

const Drive* Dos::DriveOfNumber(uint8_t number, pc::Registers& regs) {
    char letter = number == 0 ? names_.currentDrive : static_cast<char>('A' + number - 1);
    const Drive* drive = number <= 26 ? DriveFor(letter) : nullptr;
    if (drive == nullptr) SetError(regs, error::InvalidDrive);
    return drive;
}

// 4408h: AX 0 removable (A: and B:, the floppy drives), 1 fixed; a drive
// of the CD-ROM extension is a network drive to DOS, which cannot tell.
void Dos::Removable(pc::Registers& regs) {
    const Drive* drive = DriveOfNumber(regs.bl(), regs);
    if (drive == nullptr) return;
    if (drive->cdrom) return SetError(regs, error::InvalidFunction);
    regs.ax = dos_names::Upper(drive->letter) <= 'B' ? 0 : 1;
    SetOk(regs);
}

// 4409h: DX the drive's attributes, bit 12 a remote drive (the CD-ROM
// extension's); a local disk has those of DOS's disk driver as DOSBox
// gives them (0802h).
void Dos::Remote(pc::Registers& regs) {
    const Drive* drive = DriveOfNumber(regs.bl(), regs);
    if (drive == nullptr) return;
    constexpr uint16_t RemoteDrive = 0x1000, LocalDisk = 0x0802;
    regs.dx = drive->cdrom ? RemoteDrive : LocalDisk;
    SetOk(regs);
}

// 39h: a new folder; 5 when anything of that name is there or on a CD.
void Dos::MakeDirectory(pc::Registers& regs) {
    Path path;
    if (!Resolve(regs.DsDx(), regs, path)) return;
    if (path.exists || path.drive->cdrom || path.name.parts.empty()) return SetError(regs, error::AccessDenied);
    std::error_code failed;
    if (!fs::create_directory(path.host, failed)) return SetError(regs, error::AccessDenied);
    SetOk(regs);
}

// 3Ah: an empty folder goes; 3 for what is no folder, 16 for a drive's
// current folder (or one above it), 5 for one with entries, the root or
// one on a CD.
void Dos::RemoveDirectory(pc::Registers& regs) {
    Path path;
    if (!Resolve(regs.DsDx(), regs, path)) return;
    if (!path.exists || !path.directory || path.device) return SetError(regs, error::PathNotFound);
    if (path.name.parts.empty() || path.drive->cdrom) return SetError(regs, error::AccessDenied);
    std::string folder;
    for (const std::string& part : path.name.parts) folder += (folder.empty() ? "" : "\\") + part;
    const std::string& current = names_.directories[path.name.drive - 'A'];
    if (current == folder || current.rfind(folder + "\\", 0) == 0) return SetError(regs, error::CurrentDirectory);
    std::error_code failed;
    if (!fs::is_empty(path.host, failed) || failed) return SetError(regs, error::AccessDenied);
    if (!fs::remove(path.host, failed)) return SetError(regs, error::AccessDenied);
    SetOk(regs);
}

// The label in the form find first gives it: its first 8 characters, a
// dot and the next 3 (blanks at the end of either dropped).
std::optional<std::string> Dos::LabelOf(const Drive& drive) const {
    std::string label;
    if (auto set = setup_.labels.find(dos_names::Upper(drive.letter)); set != setup_.labels.end())
        label = set->second;
    else if (!drive.cdrom)
        label = std::string(1, dos_names::Upper(drive.letter)) + "_DRIVE";
    label = dos_names::Upper(label.substr(0, 11));
    auto trimmed = [](std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    std::string name = trimmed(label.substr(0, 8)), extension = trimmed(label.size() > 8 ? label.substr(8) : "");
    if (name.empty() && extension.empty()) return std::nullopt;
    return extension.empty() ? name : name + "." + extension;
}

}  // namespace sim
