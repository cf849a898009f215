#include "sim/resident_redirector.h"

#include <algorithm>
#include <cstring>

#include "redirector/control_block.h"
#include "sim/bus.h"
#include "sim/dos_names.h"

namespace sim {

namespace {

namespace cb = redirector;

// Where DOS writes the canonical name of a call's name, and then the
// target goes that the call goes on with (resident::NameBufferOffset).
using resident::NameBufferOffset;
constexpr uint16_t NameBufferSize = 128;
constexpr uint16_t DtaNameOffset = 0x1E;  // the name found, in a find's DTA

// The DOS functions whose file names are redirected, and where each name
// lies: DS:DX for create, open, delete, get and set attributes, find first
// and create new; DS:SI for extended open; DS:DX and ES:DI, each name on
// its own, for rename. As VELMAR.COM does (find next, 4Fh, has no name).
enum NamePlace : uint8_t { AtDsDx = 1, AtEsDi = 2, AtDsSi = 4 };
struct NameFunction {
    uint8_t function;  // AH
    uint8_t places;
};
constexpr NameFunction NameFunctions[] = {{0x3C, AtDsDx}, {0x3D, AtDsDx}, {0x41, AtDsDx},          {0x43, AtDsDx},
                                          {0x4E, AtDsDx}, {0x5B, AtDsDx}, {0x56, AtDsDx | AtEsDi}, {0x6C, AtDsSi}};
constexpr uint8_t AttributesFunction = 0x43;
constexpr uint8_t SetAttributes = 1;  // the highest subfunction of 43h redirected
// What the check of the target asks DOS.
constexpr uint16_t OpenForReading = 0x3D00, DeviceInformation = 0x4400, GetAttributes = 0x4300;
constexpr uint8_t CloseFunction = 0x3E;
constexpr uint16_t DeviceBit = 0x80, FolderAttribute = 0x10, VolumeAttribute = 0x08;
constexpr uint8_t FindFirstFunction = 0x4E, FindNextFunction = 0x4F, GetDtaFunction = 0x2F,
                  CanonicalNameFunction = 0x60;
// The cheap test reads at most as much of a name as DOS does: 127
// characters and the zero byte.
constexpr size_t MostNameCharacters = 127;

using dos_names::Upper;

}  // namespace

RedirectorSetup RedirectorSetup::Watching(char drive, const std::string& target) {
    RedirectorSetup setup{};
    setup.presenceAnswer = cb::PresenceAnswer;
    setup.blockAddress = pc::FarPtr{resident::ControlBlockOffset, layout::ResidentSegment};
    std::memcpy(&setup.block[cb::HeaderOffset], cb::HeaderMark, sizeof cb::HeaderMark - 1);
    setup.block[cb::DriveLetterOffset] = static_cast<uint8_t>(drive);
    std::string own = target.empty() ? std::string(1, drive) + ":\\" + cb::UpperTreeFileName : target;
    std::memcpy(&setup.block[cb::TargetOffset], own.data(), std::min<size_t>(own.size(), cb::TargetCapacity));
    std::memcpy(&setup.block[cb::LowerNameOffset], cb::LowerTreeFileName, cb::TreeFileNameSize);
    std::memcpy(&setup.block[cb::UpperNameOffset], cb::UpperTreeFileName, cb::TreeFileNameSize);
    return setup;
}

void ResidentRedirector::Load() {
    static_assert(sizeof(RedirectorSetup::block) == cb::BlockSize);
    blockStart_ = setup_.blockAddress.Linear() % layout::MemorySize;
    for (size_t i = 0; i < setup_.block.size(); ++i) bus_.Poke((blockStart_ + i) % layout::MemorySize, setup_.block[i]);
    bus_.WatchWrites(blockStart_, cb::BlockSize);
    bus_.HookVector(0x21, layout::ResidentSegment, [this](pc::Registers& regs) { Call(regs); });
}

void ResidentRedirector::PassOn(pc::Registers& regs) { bus_.ChainVector(0x21, layout::ResidentSegment, regs); }

void ResidentRedirector::Call(pc::Registers& regs) {
    if (regs.ax == cb::InstallationCheck) {
        regs.ax = setup_.presenceAnswer;
        regs.SetEsBx(setup_.blockAddress);
        return;
    }
    if (regs.ah() == FindNextFunction) return FindNext(regs);
    // A find first begins a new search in the DTA.
    if (regs.ah() == FindFirstFunction) markedDta_.reset();
    uint8_t places = TreeFilePlaces(regs);
    if (places == 0) return PassOn(regs);
    std::string target = BlockText(cb::TargetOffset, cb::TargetCapacity + 1);
    if (target.empty() || IsOwnTreeFile(target) || !NamesOneFile(target)) return PassOn(regs);
    // The call goes on with the target in a buffer of the redirector's own
    // in place of each name that was the tree file; the caller gets its
    // DS, DX, ES, DI and SI back, as from DOS.
    pc::FarPtr buffer{NameBufferOffset, layout::ResidentSegment};
    for (size_t i = 0; i < target.size(); ++i) bus_.Poke(buffer.Linear() + i, static_cast<uint8_t>(target[i]));
    bus_.Poke(buffer.Linear() + target.size(), 0);
    pc::Registers caller = regs;
    if (places & AtDsDx) regs.SetDsDx(buffer);
    if (places & AtEsDi) {
        regs.es = buffer.segment;
        regs.di = buffer.offset;
    }
    if (places & AtDsSi) {
        regs.ds = buffer.segment;
        regs.si = buffer.offset;
    }
    PassOn(regs);
    regs.ds = caller.ds;
    regs.dx = caller.dx;
    regs.es = caller.es;
    regs.di = caller.di;
    regs.si = caller.si;
    if (caller.ah() == FindFirstFunction && !regs.Carry()) RenameFound(true);
}

// While a redirected search may run, find next is made here, so that what
// it finds in that search's DTA shows the tree file's name.
void ResidentRedirector::FindNext(pc::Registers& regs) {
    PassOn(regs);
    if (markedDta_ && !regs.Carry()) RenameFound(false);
}

void ResidentRedirector::RenameFound(bool mark) {
    pc::Registers dta{};
    dta.SetAh(GetDtaFunction);
    PassOn(dta);
    if (mark) markedDta_ = dta.EsBx();
    if (!markedDta_ || markedDta_->Linear() != dta.EsBx().Linear()) return;
    for (uint16_t i = 0; i < cb::TreeFileNameSize; ++i)
        bus_.Poke(dta.EsBx().Plus(static_cast<uint16_t>(DtaNameOffset + i)).Linear(),
                  bus_.Peek(blockStart_ + cb::UpperNameOffset + i));
}

uint8_t ResidentRedirector::TreeFilePlaces(const pc::Registers& regs) {
    const NameFunction* function = std::find_if(std::begin(NameFunctions), std::end(NameFunctions),
                                                [&](const NameFunction& f) { return f.function == regs.ah(); });
    if (function == std::end(NameFunctions)) return 0;
    if (function->function == AttributesFunction && regs.al() > SetAttributes) return 0;
    uint8_t places = 0;
    if ((function->places & AtDsDx) && NamesTreeFile(regs.DsDx())) places |= AtDsDx;
    if ((function->places & AtEsDi) && NamesTreeFile(pc::FarPtr{regs.di, regs.es})) places |= AtEsDi;
    if ((function->places & AtDsSi) && NamesTreeFile(pc::FarPtr{regs.si, regs.ds})) places |= AtDsSi;
    return places;
}

std::string ResidentRedirector::BlockText(uint16_t offset, uint32_t most) {
    std::string text;
    for (uint32_t i = 0; i < most; ++i) {
        uint8_t c = bus_.Peek((blockStart_ + offset + i) % layout::MemorySize);
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

std::optional<std::string> ResidentRedirector::NameAt(pc::FarPtr at) {
    std::string name;
    for (uint32_t i = at.offset; i < 0x10000 && name.size() <= MostNameCharacters; ++i) {
        uint8_t c = bus_.Peek(pc::FarPtr{static_cast<uint16_t>(i), at.segment}.Linear());
        if (c == 0) return name;
        name.push_back(static_cast<char>(c));
    }
    return std::nullopt;
}

// The cheap test first: the name holds the letters TREEINFO in that order,
// in any case (DOS takes the tree file's letters from the name itself,
// even where they lie apart, as in X:\TREEINFO.NCD\SUB\..), and does not
// end in Torvi's probe spelling; then what
// DOS makes of the name (function 60h, through the old vector) in either
// form: "X:\TREEINFO.NCD" or, on a drive of the CD-ROM extension,
// "\\X.\NAME\TREEINFO.NCD".
bool ResidentRedirector::NamesTreeFile(pc::FarPtr at) {
    std::optional<std::string> name = NameAt(at);
    if (!name) return false;
    size_t letters = 0;
    for (char c : *name)
        if (letters < cb::TreeFileStemLength && Upper(c) == cb::UpperTreeFileName[letters]) ++letters;
    if (letters < cb::TreeFileStemLength) return false;
    const std::string probe = cb::OwnTreeProbeName;
    if (name->size() >= probe.size() && name->compare(name->size() - probe.size(), probe.size(), probe) == 0)
        return false;
    pc::FarPtr buffer{NameBufferOffset, layout::ResidentSegment};
    pc::Registers canonical{};
    canonical.SetAh(CanonicalNameFunction);
    canonical.ds = at.segment;
    canonical.si = at.offset;
    canonical.es = buffer.segment;
    canonical.di = buffer.offset;
    PassOn(canonical);
    if (canonical.Carry()) return false;
    std::string answer;
    for (uint16_t i = 0; i < NameBufferSize; ++i) {
        uint8_t c = bus_.Peek(buffer.Linear() + i);
        if (c == 0) break;
        answer.push_back(static_cast<char>(c));
    }
    char drive = Upper(static_cast<char>(bus_.Peek(blockStart_ + cb::DriveLetterOffset)));
    std::string root;
    if (answer.rfind("\\\\", 0) == 0) {
        size_t share = answer.find('\\', 5);
        if (answer.compare(2, 3, std::string(1, drive) + ".\\") != 0 || share == std::string::npos) return false;
        root = answer.substr(share);
    } else {
        if (answer.size() < 2 || answer[0] != drive || answer[1] != ':') return false;
        root = answer.substr(2);
    }
    return root == "\\" + BlockText(cb::UpperNameOffset, cb::TreeFileNameSize);
}

// As VELMAR.COM checks the target before each call: an absolute name
// (a letter, a colon, a slash), a zero byte within its 65 bytes, no
// wildcard, and, asking DOS, no device (it opens, and 4400h says so) and no
// folder or volume label (4300h, where it does not open). A missing file
// is taken: the call fails on it, or a create makes it.
bool ResidentRedirector::NamesOneFile(const std::string& target) {
    if (target.size() > cb::TargetCapacity) return false;
    bool letter = (target[0] >= 'A' && target[0] <= 'Z') || (target[0] >= 'a' && target[0] <= 'z');
    if (target.size() < 3 || !letter || target[1] != ':' || (target[2] != '\\' && target[2] != '/')) return false;
    if (target.find_first_of("*?") != std::string::npos) return false;
    pc::FarPtr buffer{NameBufferOffset, layout::ResidentSegment};
    for (size_t i = 0; i < target.size(); ++i) bus_.Poke(buffer.Linear() + i, static_cast<uint8_t>(target[i]));
    bus_.Poke(buffer.Linear() + target.size(), 0);
    pc::Registers ask{};
    ask.ax = OpenForReading;
    ask.SetDsDx(buffer);
    PassOn(ask);
    if (!ask.Carry()) {
        uint16_t handle = ask.ax;
        ask = pc::Registers{};
        ask.ax = DeviceInformation;
        ask.bx = handle;
        PassOn(ask);
        bool device = !ask.Carry() && (ask.dx & DeviceBit) != 0;
        ask = pc::Registers{};
        ask.SetAh(CloseFunction);
        ask.bx = handle;
        PassOn(ask);
        return !device;
    }
    ask = pc::Registers{};
    ask.ax = GetAttributes;
    ask.SetDsDx(buffer);
    PassOn(ask);
    return ask.Carry() || (ask.cx & (FolderAttribute | VolumeAttribute)) == 0;
}

bool ResidentRedirector::IsOwnTreeFile(const std::string& name) {
    std::string own = std::string(1, static_cast<char>(bus_.Peek(blockStart_ + cb::DriveLetterOffset))) + ":\\" +
                      cb::UpperTreeFileName;
    if (name.size() != own.size()) return false;
    for (size_t i = 0; i < own.size(); ++i)
        if (Upper(name[i]) != Upper(own[i])) return false;
    return true;
}

std::string ResidentRedirector::Target() { return BlockText(cb::TargetOffset, cb::TargetCapacity); }

}  // namespace sim
