// The CD-ROM drive of the simulated PC and its device driver: the door, the
// disc, and how the drive answers the IOCTL requests that the CD-ROM
// extension hands it. Its state lives here and only here; the setters are
// for event actions and tests that change the drive while a program runs
// (a door closed by hand, a disc put in, a drive that starts answering).
//
// Left to itself the drive answers as its state says: a request for disc
// information finds no disc, an open door or a drive still spinning up
// (CdDriveSetup::readyAtTick) not ready (2), a media change not yet
// cleared by a reset invalid media change (15); an eject opens the door
// (after CdDriveSetup::doorOpensAfterPolls device status requests), a close
// request closes it. Scripted answers (CdDriveSetup::answers) come first.
//
// DOS reads the disc's files from the host folder of the drive's letter;
// the drive puts that folder there while a disc is in, and DOS finds the
// disc unreadable while the door is open. A PC may have several drives,
// each with its own state.
#pragma once

#include <stdint.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "sim/device_request.h"

namespace sim {

class Bus;
class Clock;
struct Drive;

// The CD-ROM drive's IOCTL requests that the simulated drive knows, by their
// control code.
enum class CdRequest : uint8_t {
    DriveStatus,    // input, control code 6
    AudioDiskInfo,  // input, control code 10
    Eject,          // output, control code 0
    Reset,          // output, control code 2
    CloseTray,      // output, control code 5
};

// One answer of the drive to a request.
struct CdAnswer {
    enum class Kind : uint8_t {
        Own,      // as the drive's state says: data and effect, status word 0100h (done)
        Status,   // `status` as the status word; with bit 15 (error) the request does nothing
        Refused,  // the extension refuses the call (CF set, AX = 15) and writes nothing
    } kind = Kind::Own;
    uint16_t status = 0;

    static CdAnswer Own() { return CdAnswer{}; }
    static CdAnswer Error(uint8_t code) { return CdAnswer{Kind::Status, static_cast<uint16_t>(0x8100 | code)}; }
    static CdAnswer Word(uint16_t status) { return CdAnswer{Kind::Status, status}; }
    static CdAnswer Refused() { return CdAnswer{Kind::Refused, 0}; }
};

// What a door request does to the drive; an empty field is left alone.
struct CdEffect {
    std::optional<bool> doorOpen;
    std::optional<bool> discPresent;
};

// The disc's audio disk information (IOCTL input 10).
struct CdAudioInfo {
    uint8_t lowestTrack = 1;
    uint8_t highestTrack = 1;
    uint32_t leadOut = 0x003C0000;  // bytes 3-6 of the control block: frame, second, minute, 0
};

// What the disc's ISO 9660 primary volume descriptor (sector 16) holds
// besides its fixed fields: the two that tell pressed discs apart.
struct CdVolume {
    std::string identifier;                    // code page 437, at most 32 (padded with blanks on the disc)
    std::string created = "0000000000000000";  // YYYYMMDDhhmmsscc, 16 characters
};

// A CD-ROM drive behind the extension, at the start of the run. DOS reads
// the disc's files from the host folder of the drive's letter.
struct CdDriveSetup {
    std::optional<bool> discPresent;  // unset: a disc iff the CD drive has a host folder
    bool doorOpen = false;
    // The device status bits besides 0 (door open) and 11 (no disc); DOSBox
    // answers 214h: cooked and raw reading, data and audio, HSG and Red Book.
    uint32_t otherStatusBits = 0x00000214;
    CdAudioInfo audio;
    // The disc's volume, which the extension's sector reads find; unset: a
    // disc without one (an audio CD, a folder that DOSBox mounts), whose
    // sectors cannot be read.
    std::optional<CdVolume> volume;
    // Answers per request kind, in order; the last one stays. A kind without
    // answers gets the drive's own (CdAnswer::Own).
    std::map<CdRequest, std::vector<CdAnswer>> answers;
    CdEffect eject{true, std::nullopt};
    CdEffect closeTray{false, std::nullopt};
    CdEffect reset{};
    // The drive's own answers over time. Until the run has lasted
    // `readyAtTick` ticks the drive spins up: a request for disc
    // information answers not ready (2), as it does without a disc or with
    // the door open.
    uint32_t readyAtTick = 0;
    // A media change the drive has to report: a request for disc
    // information answers invalid media change (15) until a reset succeeds.
    bool mediaChanged = false;
    // A door that an eject request opens only after this many device status
    // requests have found it still closed (a slow tray motor).
    uint32_t doorOpensAfterPolls = 0;
};

// Device status bits (IOCTL input 6).
namespace cdbits {
inline constexpr uint32_t DoorOpen = 1u << 0;
inline constexpr uint32_t NoDisc = 1u << 11;
}  // namespace cdbits

class CdDrive {
public:
    // `dosDrive`: this drive's CD drive in the machine's drive list, or
    // null when the scenario has none.
    CdDrive(Bus& bus, const Clock& clock, const CdDriveSetup& setup, Drive* dosDrive);

    // The DOS drive letter; 0 without a CD drive in the scenario.
    char Letter() const;

    // What one request came to.
    struct Outcome {
        bool refused = false;  // the extension is to refuse the call; nothing was written
        uint16_t status = 0;   // the status word written into the header
        std::string what;      // for the log
    };
    // Carries out the request of `header` and writes its status word into
    // the header, as the device driver does. A request that the drive's
    // driver cannot have been sent stops the run.
    Outcome Serve(const request::Header& header);

    bool DoorOpen() const { return doorOpen_; }
    bool DiscPresent() const { return discPresent_; }
    // The 32 device status bits as the drive would answer now.
    uint32_t StatusBits() const;
    // True when DOS drive `drive` is this drive's and DOS cannot read the
    // disc through the open door.
    bool DoorOpenFor(const Drive& drive) const { return &drive == dosDrive_ && doorOpen_; }

    void SetDoorOpen(bool open) { doorOpen_ = open; }
    // A disc goes in: DOS finds its files in `hostFolder` (empty: a disc
    // without files DOS can read).
    void InsertDisc(const std::string& hostFolder);
    // The disc goes out; the same disc can go in again with SetDiscPresent.
    void RemoveDisc() { SetDiscPresent(false); }
    void SetDiscPresent(bool present);
    // The answers to the next requests of `kind`, in order; the last stays.
    void SetAnswers(CdRequest kind, std::vector<CdAnswer> answers);
    // Reads `count` sectors from `sector` on into `bytes`, 2048 a sector, as
    // the extension's absolute read does: sector 16 holds the primary volume
    // descriptor made from the setup's volume, 17 the set's terminator, the
    // rest zeros. Returns 0 or the extension's error: 21 (not ready) without
    // a disc, with the door open, while spinning up, and for a disc without
    // a volume (nothing is read then).
    uint16_t ReadSectors(uint32_t sector, uint16_t count, std::string& bytes) const;

    // An eject request's door that has not opened yet.
    bool DoorOpening() const { return pendingOpen_.has_value(); }

private:
    CdAnswer NextAnswer(CdRequest kind);
    void Apply(const CdEffect& effect);
    // The eject's effect, at once or after the device status requests of
    // a slow door.
    void Eject();
    // A device status request sees the door of a pending eject.
    void PollDoor();

    Bus& bus_;
    const Clock& clock_;
    CdDriveSetup setup_;
    Drive* dosDrive_;
    std::string discFolder_;  // the disc's files while it is out too
    bool doorOpen_;
    bool discPresent_;
    std::map<CdRequest, size_t> answered_;  // answers taken per kind
    // The effect of an eject whose door has yet to open, and how many
    // device status requests still find it closed.
    std::optional<CdEffect> pendingOpen_;
    uint32_t pollsUntilOpen_ = 0;
};

}  // namespace sim
