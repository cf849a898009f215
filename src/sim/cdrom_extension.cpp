#include "sim/cdrom_extension.h"

#include <algorithm>

#include "sim/bus.h"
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

CdromExtension::CdromExtension(Bus& bus, const CdromExtensionSetup& setup, std::vector<CdDrive*> drives,
                               uint16_t segment)
    : bus_(bus), setup_(setup), drives_(std::move(drives)), segment_(segment) {}

bool CdromExtension::OwnDrive(uint16_t drive) const {
    return drive >= setup_.firstDrive && uint32_t{drive} < uint32_t{setup_.firstDrive} + setup_.driveCount;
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
            bus_.Caller().Write(CallName{"CD-ROM extension", Multiplex, true, regs}, regs.EsBx(), list,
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
    uint32_t index = uint32_t{regs.cx} - setup_.firstDrive;
    CdDrive* drive = OwnDrive(regs.cx) && index < drives_.size() ? drives_[index] : nullptr;
    std::string bytes;
    if (drive == nullptr) {
        entry.detail = "refused: drive " + std::to_string(regs.cx) + " is not a CD-ROM drive";
        error = InvalidDrive;
    } else {
        bus_.Caller().Check(call, regs.EsBx(), uint32_t{regs.dx} * 2048, "the read buffer");
        if (bus_.InjectFault(FaultSource::CdromExtension, error)) {
            error = error != 0 ? error : 21;  // a failed read always says why
            entry.detail = "absolute read: fault injected";
        } else {
            error = drive->ReadSectors(sector, regs.dx, bytes);
            entry.detail = "absolute read of " + std::to_string(regs.dx) + " sectors from " + std::to_string(sector) +
                           (error != 0 ? ": error " + std::to_string(error) : "");
        }
    }
    if (error == 0) bus_.Caller().Write(call, regs.EsBx(), bytes, "the read buffer");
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
    uint32_t header = regs.EsBx().Linear();
    uint8_t length =
        static_cast<uint8_t>(bus_.Caller().Read(call, regs.EsBx().Plus(request::Length), 1, "the request header")[0]);
    entry.header = bus_.Caller().Read(call, regs.EsBx(), length, "the request header");
    if (length >= request::IoctlLength) {
        pc::FarPtr transfer = bus_.PeekFar(header + request::Transfer);
        uint16_t count =
            static_cast<uint16_t>(bus_.Peek(header + request::Count) | (bus_.Peek(header + request::Count + 1) << 8));
        bus_.Caller().Check(call, transfer, count, "the transfer buffer");
        entry.controlBlock =
            bus_.Caller().Read(call, transfer, std::min(count, MostControlBlockBytes), "the transfer buffer");
    }

    uint16_t error = 0;
    // The drives behind the extension's numbers, one by one from the first.
    uint32_t index = uint32_t{regs.cx} - setup_.firstDrive;
    CdDrive* drive = OwnDrive(regs.cx) && index < drives_.size() ? drives_[index] : nullptr;
    if (drive == nullptr) {
        entry.detail = "refused: drive " + std::to_string(regs.cx) + " is not a CD-ROM drive";
        regs.ax = InvalidDrive;
        regs.SetCarry(true);
    } else if (bus_.InjectFault(FaultSource::CdromExtension, error)) {
        entry.status = static_cast<uint16_t>(cdstatus::Error | cdstatus::Done | (error & 0xFF));
        entry.detail = "fault injected";
        bus_.Poke(header + request::Status, static_cast<uint8_t>(entry.status));
        bus_.Poke(header + request::Status + 1, static_cast<uint8_t>(entry.status >> 8));
        regs.SetCarry(false);
    } else {
        CdDrive::Outcome outcome = drive->Serve(regs.EsBx());
        entry.detail = outcome.what;
        if (outcome.refused) {
            regs.ax = InvalidDrive;
            regs.SetCarry(true);
        } else {
            regs.SetCarry(false);
        }
    }
    entry.status =
        static_cast<uint16_t>(bus_.Peek(header + request::Status) | (bus_.Peek(header + request::Status + 1) << 8));
    entry.out = regs;
    bus_.Log(entry);
}

}  // namespace sim
