#include "sim/cdrom_extension.h"

#include <algorithm>

#include "sim/cd_drive.h"
#include "sim/machine.h"

namespace sim {

namespace {

constexpr uint8_t Multiplex = 0x2F;
constexpr uint8_t ExtensionFunctions = 0x15;  // AH
constexpr uint16_t PreviousVectorOffset = 0x0100;
constexpr uint16_t HandlerOffset = 0x0104;
constexpr uint16_t InvalidDrive = 0x000F;  // the extension's error for a drive that is not its own
constexpr uint16_t MostControlBlockBytes = 256;
constexpr uint16_t DriveCheckSignature = 0xADAD;  // 150Bh's BX: the extension knows the function
constexpr uint16_t CdDriveAnswer = 0x5AD8;       // 150Bh's AX for a drive of its own (DOSBox's; any non-zero)
constexpr uint16_t MostDriveLetters = 26;

}  // namespace

CdromExtension::CdromExtension(Machine& machine, const CdromExtensionSetup& setup, std::vector<CdDrive*> drives,
                               uint16_t segment)
    : machine_(machine), setup_(setup), drives_(std::move(drives)), segment_(segment) {}

bool CdromExtension::OwnDrive(uint16_t drive) const {
    return drive >= setup_.firstDrive && uint32_t{drive} < uint32_t{setup_.firstDrive} + setup_.driveCount;
}

void CdromExtension::Load() {
    machine_.PokeFar(segment_ * 16u + PreviousVectorOffset, machine_.Vector(Multiplex));
    pc::FarPtr handler{HandlerOffset, segment_};
    machine_.PlaceCode(handler, [this](pc::Registers& regs) { Call(regs); });
    machine_.SetVector(Multiplex, handler);
}

void CdromExtension::Call(pc::Registers& regs) {
    if (regs.ah() != ExtensionFunctions) {
        machine_.CallHandler(machine_.PeekFar(segment_ * 16u + PreviousVectorOffset), Multiplex, regs);
        return;
    }
    switch (regs.al()) {
        case 0x00:  // installation check
            regs.bx = setup_.driveCount;
            regs.cx = setup_.firstDrive;
            return;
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
            machine_.Caller().Write(CallName{"CD-ROM extension", Multiplex, true, regs}, regs.EsBx(), list,
                                    "the drive letter buffer");
            return;
        }
        case 0x10:
            return DeviceRequest(regs);
        default:
            machine_.Unanswered("CD-ROM extension", Multiplex, regs);
    }
}

void CdromExtension::DeviceRequest(pc::Registers& regs) {
    LogEntry entry{};
    entry.kind = LogEntry::Kind::DeviceRequest;
    entry.number = Multiplex;
    entry.in = regs;
    entry.interruptsEnabled = machine_.InterruptsEnabled();
    // The header (its length in its first byte) and the transfer buffer it
    // names are the program's: the drive reads and writes only these.
    CallName call{"CD-ROM extension", Multiplex, true, regs};
    uint32_t header = regs.EsBx().Linear();
    uint8_t length = static_cast<uint8_t>(machine_.Caller().Read(call, regs.EsBx(), 1, "the request header")[0]);
    entry.header = machine_.Caller().Read(call, regs.EsBx(), length, "the request header");
    if (length >= 20) {
        pc::FarPtr transfer = machine_.PeekFar(header + 14);
        uint16_t count = static_cast<uint16_t>(machine_.Peek(header + 18) | (machine_.Peek(header + 19) << 8));
        machine_.Caller().Check(call, transfer, count, "the transfer buffer");
        entry.controlBlock = machine_.Caller().Read(call, transfer, std::min(count, MostControlBlockBytes),
                                                    "the transfer buffer");
    }

    uint16_t error = 0;
    // The drives behind the extension's numbers, one by one from the first.
    uint32_t index = uint32_t{regs.cx} - setup_.firstDrive;
    CdDrive* drive = OwnDrive(regs.cx) && index < drives_.size() ? drives_[index] : nullptr;
    if (drive == nullptr) {
        entry.detail = "refused: drive " + std::to_string(regs.cx) + " is not a CD-ROM drive";
        regs.ax = InvalidDrive;
        regs.SetCarry(true);
    } else if (machine_.InjectFault(FaultSource::CdromExtension, error)) {
        entry.status = static_cast<uint16_t>(cdstatus::Error | cdstatus::Done | (error & 0xFF));
        entry.detail = "fault injected";
        machine_.Poke(header + 3, static_cast<uint8_t>(entry.status));
        machine_.Poke(header + 4, static_cast<uint8_t>(entry.status >> 8));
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
    entry.status = static_cast<uint16_t>(machine_.Peek(header + 3) | (machine_.Peek(header + 4) << 8));
    entry.out = regs;
    entry.tick = machine_.Time().TicksSinceStart();
    machine_.Result().log.push_back(entry);
}

}  // namespace sim
