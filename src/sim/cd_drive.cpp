/*
 * Simulates a CD-ROM drive behind device requests and sector reads. Serve matches a request by
 * command and control code, checks its length, takes the next scripted answer, and then reads or
 * changes the state of door and disc. That state is shared: status bits, audio information and
 * ReadSectors all depend on it, and SetDiscPresent mirrors the disc to the DOS drive. An eject may
 * leave the door pending, and status requests then count it down.
 */
#include "sim/cd_drive.h"

#include <cstdio>

#include "sim/bus.h"
#include "sim/clock.h"
#include "sim/dos.h"
#include "sim/hex.h"

namespace sim {

namespace {

using request::IoctlInput;
using request::IoctlOutput;

struct Known {
    uint8_t command;
    uint8_t control;
    CdRequest kind;
    uint16_t length;  // of the control block
    const char* name;
};

// Lengths include the control code at offset 0: the status has a dword at 1, making 5, and the
// audio information two track bytes and a dword at 3, making 7.
constexpr Known KnownRequests[] = {
    {IoctlInput, 6, CdRequest::DriveStatus, 5, "device status"},
    {IoctlInput, 10, CdRequest::AudioDiskInfo, 7, "audio disk information"},
    {IoctlOutput, 0, CdRequest::Eject, 1, "eject"},
    {IoctlOutput, 2, CdRequest::Reset, 1, "reset"},
    {IoctlOutput, 5, CdRequest::CloseTray, 1, "close tray"},
};

constexpr uint32_t SectorSize = 2048;
constexpr uint32_t PrimaryDescriptorSector = 16;
constexpr uint16_t NotReadyError = 21;

// The text `text` at `at` in `sector`, cut or padded with blanks to `size`.
void PutText(std::string& sector, size_t at, const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) sector[at + i] = i < text.size() ? text[i] : ' ';
}

// ECMA-119 section 8.4: the primary volume descriptor, with blanks where a
// disc has text that nobody here reads; the other dates unspecified.
std::string PrimaryDescriptor(const CdVolume& volume) {
    std::string sector(SectorSize, '\0');
    sector[0] = 1;
    PutText(sector, 1, "CD001", 5);
    sector[6] = 1;
    PutText(sector, 8, "", 32);  // system identifier
    PutText(sector, 40, volume.identifier, 32);
    PutText(sector, 190, "", 623);  // set, publisher, preparer, application, file identifiers
    // Fills 16 digits of a 17-byte field; the last byte, at 829, stays zero.
    PutText(sector, 813, volume.created, 16);
    PutText(sector, 830, volume.created, 16);  // modified
    PutText(sector, 847, "0000000000000000", 16);
    PutText(sector, 864, "0000000000000000", 16);
    sector[881] = 1;
    return sector;
}

// Type 255 ends the list of descriptors, so that a reader scanning on from sector 16 stops here.
std::string SetTerminator() {
    std::string sector(SectorSize, '\0');
    sector[0] = '\xFF';
    PutText(sector, 1, "CD001", 5);
    sector[6] = 1;
    return sector;
}

}  // namespace

// The folder must be remembered before SetDiscPresent runs, since that may blank it in the DOS
// drive. Without an explicit setting, a disc is in when there is a folder.
CdDrive::CdDrive(Bus& bus, const Clock& clock, const CdDriveSetup& setup, Drive* dosDrive)
    : bus_(bus), clock_(clock), setup_(setup), dosDrive_(dosDrive), doorOpen_(setup.doorOpen) {
    if (dosDrive_ != nullptr) discFolder_ = dosDrive_->hostFolder;
    SetDiscPresent(setup.discPresent.value_or(!discFolder_.empty()));
}

char CdDrive::Letter() const { return dosDrive_ != nullptr ? dosDrive_->letter : '\0'; }

void CdDrive::InsertDisc(const std::string& hostFolder) {
    discFolder_ = hostFolder;
    SetDiscPresent(true);
}

// An empty host folder is how the DOS drive shows that no disc is in. discFolder_ keeps the path,
// so the same disc can come back later.
void CdDrive::SetDiscPresent(bool present) {
    discPresent_ = present;
    if (dosDrive_ != nullptr) dosDrive_->hostFolder = present ? discFolder_ : std::string();
}

// Starts the new script at its first answer, however far the old one had got.
void CdDrive::SetAnswers(CdRequest kind, std::vector<CdAnswer> answers) {
    setup_.answers[kind] = std::move(answers);
    answered_[kind] = 0;
}

uint32_t CdDrive::StatusBits() const {
    // The set-up's own door and disc bits are masked out, so these two follow the current state
    // alone.
    uint32_t bits = setup_.otherStatusBits & ~(cdbits::DoorOpen | cdbits::NoDisc);
    if (doorOpen_) bits |= cdbits::DoorOpen;
    if (!discPresent_) bits |= cdbits::NoDisc;
    return bits;
}

// Gives 0 or an error, with `bytes` empty on error. Only sectors 16 and 17 have content; others
// read as zeros. Sector 16 with a count of 2 gives 4096 bytes, the descriptor and its terminator.
uint16_t CdDrive::ReadSectors(uint32_t sector, uint16_t count, std::string& bytes) const {
    bytes.clear();
    if (!discPresent_ || doorOpen_ || !setup_.volume || clock_.TicksSinceStart() < setup_.readyAtTick)
        return NotReadyError;
    for (uint32_t s = sector; s < sector + count; ++s) {
        if (s == PrimaryDescriptorSector)
            bytes += PrimaryDescriptor(*setup_.volume);
        else if (s == PrimaryDescriptorSector + 1)
            bytes += SetTerminator();
        else
            bytes += std::string(SectorSize, '\0');
    }
    return 0;
}

// Once the script runs out, its last answer repeats: with two answers, calls take index 0, 1, 1
// and so on. No script, or an empty one, means the drive answers from its own state.
CdAnswer CdDrive::NextAnswer(CdRequest kind) {
    auto script = setup_.answers.find(kind);
    if (script == setup_.answers.end() || script->second.empty()) return CdAnswer::Own();
    size_t& taken = answered_[kind];
    const std::vector<CdAnswer>& answers = script->second;
    CdAnswer answer = answers[taken < answers.size() ? taken : answers.size() - 1];
    if (taken < answers.size()) ++taken;
    return answer;
}

// An unset part of the effect leaves that part of the drive as it is.
void CdDrive::Apply(const CdEffect& effect) {
    if (effect.doorOpen) doorOpen_ = *effect.doorOpen;
    if (effect.discPresent) SetDiscPresent(*effect.discPresent);
}

void CdDrive::Eject() {
    const CdEffect& effect = setup_.eject;
    // Only a door that is to open takes its time; the rest happens at once.
    if (effect.doorOpen != std::optional<bool>(true) || doorOpen_ || setup_.doorOpensAfterPolls == 0) {
        // An earlier eject still waiting is dropped, or it would open the door after this effect.
        pendingOpen_.reset();
        return Apply(effect);
    }
    // The whole effect waits with the door, a change of disc included. Another eject in the
    // meantime restarts the count.
    pendingOpen_ = effect;
    pollsUntilOpen_ = setup_.doorOpensAfterPolls;
}

// Runs once per status request that gets this far. With a delay of 2, the first two requests after
// the eject count down to 0 and still show the door as it was; the third applies the effect.
void CdDrive::PollDoor() {
    if (!pendingOpen_) return;
    if (pollsUntilOpen_ > 0) {
        --pollsUntilOpen_;
        return;
    }
    CdEffect effect = *pendingOpen_;
    pendingOpen_.reset();
    Apply(effect);
}

CdDrive::Outcome CdDrive::Serve(const request::Header& header) {
    uint8_t command = header.command;
    pc::FarPtr transfer = header.transfer;
    uint16_t count = header.count;
    uint8_t control = bus_.Peek(transfer.Linear());
    const Known* known = nullptr;
    for (const Known& k : KnownRequests)
        if (k.command == command && k.control == control) known = &k;
    if (known == nullptr)
        bus_.Fail("CD-ROM drive: no request with command code " + std::to_string(command) + " and control code " +
                  std::to_string(control));

    Outcome outcome;
    // Each answer except a refusal ends here, so that the program's header and the returned
    // outcome carry the same status.
    auto finish = [&](uint16_t status, const std::string& what) {
        outcome.status = status;
        outcome.what = std::string(known->name) + ": " + what;
        header.SetStatus(bus_, status);
        return outcome;
    };
    auto put = [&](uint16_t offset, uint8_t value) { bus_.Poke(transfer.Linear() + offset, value); };
    // Stores the low byte first, as the PC keeps a dword in memory.
    auto putDword = [&](uint16_t offset, uint32_t value) {
        for (uint16_t i = 0; i < 4; ++i) put(static_cast<uint16_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
    };

    if (count < known->length)
        return finish(cdstatus::Error | cdstatus::Done | cdstatus::BadLength,
                      "count " + std::to_string(count) + " is too short");
    // Taken only after the length check, so a request that is too short uses up no scripted
    // answer.
    CdAnswer answer = NextAnswer(known->kind);
    if (answer.kind == CdAnswer::Kind::Refused) {
        // Leaves the request header's status untouched; the caller learns of it from this flag.
        outcome.refused = true;
        outcome.what = std::string(known->name) + ": refused";
        return outcome;
    }
    uint16_t status = answer.kind == CdAnswer::Kind::Status ? answer.status : uint16_t{cdstatus::Done};
    // A scripted failure ends before the switch, so it neither counts towards a pending door nor
    // moves door or disc.
    if (status & cdstatus::Error) return finish(status, "failed as scripted");
    switch (known->kind) {
        case CdRequest::DriveStatus:
            // Comes before the bits are read, so the request that completes the wait already
            // reports the open door.
            PollDoor();
            putDword(1, StatusBits());
            return finish(status, Hex(StatusBits(), 8));
        case CdRequest::AudioDiskInfo:
            // Only the drive's own answer looks at its readiness; a scripted status without the
            // error bit delivers the tracks even with the door open.
            if (answer.kind == CdAnswer::Kind::Own) {
                if (!discPresent_ || doorOpen_)
                    return finish(cdstatus::Error | cdstatus::Done | cdstatus::NotReady, "not ready");
                if (clock_.TicksSinceStart() < setup_.readyAtTick)
                    return finish(cdstatus::Error | cdstatus::Done | cdstatus::NotReady, "not ready, spinning up");
                // Reported again on each such request, as nothing here clears the flag; a reset
                // does.
                if (setup_.mediaChanged)
                    return finish(cdstatus::Error | cdstatus::Done | cdstatus::MediaChanged, "media changed");
            }
            put(1, setup_.audio.lowestTrack);
            put(2, setup_.audio.highestTrack);
            putDword(3, setup_.audio.leadOut);
            return finish(status, "tracks " + std::to_string(setup_.audio.lowestTrack) + " to " +
                                      std::to_string(setup_.audio.highestTrack));
        case CdRequest::Eject:
            Eject();
            break;
        case CdRequest::Reset:
            setup_.mediaChanged = false;
            Apply(setup_.reset);
            break;
        case CdRequest::CloseTray:
            // The tray comes in before a slow door has opened: it stays shut.
            if (setup_.closeTray.doorOpen == std::optional<bool>(false)) pendingOpen_.reset();
            Apply(setup_.closeTray);
            break;
    }
    // Describes the state after the request took effect; "door opening" means that an eject is
    // still waiting.
    return finish(status, std::string(doorOpen_      ? "door open"
                                      : pendingOpen_ ? "door opening"
                                                     : "door closed") +
                              (discPresent_ ? ", disc in" : ", no disc"));
}

}  // namespace sim
