#include "sim/cdrom_extension.h"

#include <algorithm>

#include "sim/bus.h"
#include "sim/caller_memory.h"
#include "sim/cd_drive.h"
#include "sim/device_request.h"

namespace sim {

namespace {

constexpr uint8_t Multiplex = 0x2F;
constexpr uint8_t ExtensionFunctions = 0x15;  // AH
constexpr uint16_t InvalidDrive = 0x000F;     // the extension's error for a drive that is not its own
constexpr uint16_t MostControlBlockBytes = 256;
constexpr uint16_t DriveCheckSignature = 0xADAD;  // 150Bh's BX: the extension knows the function
constexpr uint16_t CdDriveAnswer = 0x5AD8;        // 150Bh's AX for a drive of its own (DOSBox's; any non-zero)
constexpr uint16_t MostDriveLetters = 26;

}  // namespace

CdromExtension::CdromExtension(Bus& bus, CallerMemory& caller, const CdromExtensionSetup& setup,
                               std::vector<CdDrive*> drives, uint16_t segment)
    : bus_(bus), caller_(caller), setup_(setup), drives_(std::move(drives)), segment_(segment) {}

bool CdromExtension::OwnDrive(uint16_t drive) const {
    return drive >= setup_.firstDrive && uint32_t{drive} < uint32_t{setup_.firstDrive} + setup_.driveCount;
}

// The drives behind the extension's numbers, one by one from the first.
CdDrive* CdromExtension::DriveNumbered(uint16_t drive) const {
    uint32_t index = uint32_t{drive} - setup_.firstDrive;
    return OwnDrive(drive) && index < drives_.size() ? drives_[index] : nullptr;
}

void CdromExtension::Load() {
    bus_.HookVector(Multiplex, segment_, [this](pc::Registers& regs) { Call(regs); });
}

void CdromExtension::Call(pc::Registers& regs) {
    if (regs.ah() != ExtensionFunctions) {
        bus_.ChainVector(Multiplex, segment_, regs);
        return;
    }
    switch (regs.al()) {
        case 0x00:  // installation check
            regs.bx = setup_.driveCount;
            regs.cx = setup_.firstDrive;
            return;
        case 0x08:
            return AbsoluteRead(regs);
        case 0x0B:  // drive check: CX the drive
            regs.ax = OwnDrive(regs.cx) ? CdDriveAnswer : 0;
            regs.bx = DriveCheckSignature;
            return;
        case 0x0C:  // version; an extension before 2.00 does not know it
            if (setup_.version) regs.bx = *setup_.version;
            return;
        case 0x0D: {  // drive letters: one byte per drive (0 = A:) from ES:BX on
            std::string list;
            for (uint16_t i = 0; i < setup_.driveCount && i < MostDriveLetters; ++i)
                list.push_back(static_cast<char>(setup_.firstDrive + i));
            caller_.Write(CallName{"CD-ROM extension", Multiplex, true, regs}, regs.EsBx(), list,
                          "the drive letter buffer");
            return;
        }
        case 0x10:
            return DeviceRequest(regs);
        default:
            bus_.Unanswered("CD-ROM extension", Multiplex, regs);
    }
}

// CX the drive, SI:DI the first sector, DX the number of sectors, ES:BX
// the buffer (2048 bytes a sector); CF and the error in AX on failure.
void CdromExtension::AbsoluteRead(pc::Registers& regs) {
    LogEntry entry = bus_.NewEntry(LogEntry::Kind::DeviceRequest);
    entry.number = Multiplex;
    entry.in = regs;
    CallName call{"CD-ROM extension", Multiplex, true, regs};
    uint32_t sector = (uint32_t{regs.si} << 16) | regs.di;
    uint16_t error = 0;
    CdDrive* drive = DriveNumbered(regs.cx);
    std::string bytes;
    if (drive == nullptr) {
        entry.detail = "refused: drive " + std::to_string(regs.cx) + " is not a CD-ROM drive";
        error = InvalidDrive;
    } else {
        caller_.Check(call, regs.EsBx(), uint32_t{regs.dx} * 2048, "the read buffer");
        if (bus_.InjectFault(FaultSource::CdromExtension, error)) {
            error = error != 0 ? error : 21;  // a failed read always says why
            entry.detail = "absolute read: fault injected";
        } else {
            error = drive->ReadSectors(sector, regs.dx, bytes);
            entry.detail = "absolute read of " + std::to_string(regs.dx) + " sectors from " + std::to_string(sector) +
                           (error != 0 ? ": error " + std::to_string(error) : "");
        }
    }
    if (error == 0) caller_.Write(call, regs.EsBx(), bytes, "the read buffer");
    regs.ax = error;
    regs.SetCarry(error != 0);
    entry.out = regs;
    bus_.Log(entry);
}

void CdromExtension::DeviceRequest(pc::Registers& regs) {
    LogEntry entry = bus_.NewEntry(LogEntry::Kind::DeviceRequest);
    entry.number = Multiplex;
    entry.in = regs;
    // The header (its length in its first byte) and the transfer buffer it
    // names are the program's: the drive reads and writes only these.
    CallName call{"CD-ROM extension", Multiplex, true, regs};
    caller_.Check(call, regs.EsBx().Plus(request::Length), 1, "the request header");
    const request::Header header = request::Header::Read(bus_, regs.EsBx());
    entry.header = caller_.Read(call, regs.EsBx(), header.length, "the request header");
    if (header.length >= request::IoctlLength) {
        caller_.Check(call, header.transfer, header.count, "the transfer buffer");
        entry.controlBlock =
            caller_.Read(call, header.transfer, std::min(header.count, MostControlBlockBytes), "the transfer buffer");
    }

    uint16_t error = 0;
    CdDrive* drive = DriveNumbered(regs.cx);
    if (drive == nullptr) {
        entry.detail = "refused: drive " + std::to_string(regs.cx) + " is not a CD-ROM drive";
        regs.ax = InvalidDrive;
        regs.SetCarry(true);
    } else if (bus_.InjectFault(FaultSource::CdromExtension, error)) {
        entry.status = static_cast<uint16_t>(cdstatus::Error | cdstatus::Done | (error & 0xFF));
        entry.detail = "fault injected";
        header.SetStatus(bus_, entry.status);
        regs.SetCarry(false);
    } else {
        CdDrive::Outcome outcome = drive->Serve(header);
        entry.detail = outcome.what;
        if (outcome.refused) {
            regs.ax = InvalidDrive;
            regs.SetCarry(true);
        } else {
            regs.SetCarry(false);
        }
    }
    entry.status = header.Status(bus_);
    entry.out = regs;
    bus_.Log(entry);
}

}  // namespace sim
