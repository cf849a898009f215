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

}  // namespace

CdromExtension::CdromExtension(Machine& machine, const CdromExtensionSetup& setup, CdDrive& drive, uint16_t segment)
    : machine_(machine), setup_(setup), drive_(drive), segment_(segment) {}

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
        case 0x0C:  // version; an extension before 2.00 does not know it
            if (setup_.version) regs.bx = *setup_.version;
            return;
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
    if (regs.cx != setup_.firstDrive) {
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
        CdDrive::Outcome outcome = drive_.Serve(regs.EsBx());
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
