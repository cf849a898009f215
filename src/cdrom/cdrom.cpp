#include "cdrom/cdrom.h"

#include "pc/machine.h"
#include "rt/dos.h"

namespace cdrom {

Status DeviceStatus;
uint16_t CdDrive;
uint16_t CdDriveCount;
uint8_t Language = 1;
uint8_t RequestHeader[RequestHeaderSize];
uint8_t TransferBuffer[TransferBufferSize];

namespace {

constexpr uint8_t MultiplexInterrupt = 0x2F;
constexpr uint16_t InstallationCheck = 0x1500;  // BX: drive letters, CX: first drive
constexpr uint16_t AbsoluteRead = 0x1508;       // CX: drive, SI:DI: sector, DX: count, ES:BX: buffer
constexpr uint16_t DriveCheck = 0x150B;         // CX: drive; BX: ADADh, AX: non-zero for a CD drive
constexpr uint16_t DriveCheckSignature = 0xADAD;
constexpr uint16_t VersionCheck = 0x150C;       // BX: version
constexpr uint16_t SendDeviceRequest = 0x1510;  // CX: drive, ES:BX: request header

constexpr uint8_t MostDriveLetters = 26;
constexpr uint8_t LastDriveNumber = 25;           // Z:
constexpr uint16_t LowestUsableVersion = 0x0214;  // 2.20
constexpr uint16_t UnansweredVersion = 0x0100;    // 1.00: an extension without 150Ch

// The request header, as the extension and the device driver read it.
constexpr uint8_t HeaderLength = 20;
constexpr uint8_t LengthOffset = 0;
constexpr uint8_t SubunitOffset = 1;
constexpr uint8_t CommandOffset = 2;
constexpr uint8_t StatusOffset = 3;
constexpr uint8_t TransferOffsetOffset = 14;
constexpr uint8_t TransferSegmentOffset = 16;
constexpr uint8_t CountOffset = 18;

constexpr uint8_t IoctlInput = 3;
constexpr uint8_t IoctlOutput = 12;

// Control codes, byte 0 of the control block.
constexpr uint8_t DeviceStatusCode = 6;    // input, 5 bytes
constexpr uint8_t AudioDiskInfoCode = 10;  // input, 7 bytes
constexpr uint8_t EjectDiskCode = 0;       // output, 1 byte
constexpr uint8_t ResetDriveCode = 2;      // output, 1 byte
constexpr uint8_t CloseTrayCode = 5;       // output, 1 byte
constexpr uint16_t DeviceStatusCount = 5;
constexpr uint16_t AudioDiskInfoCount = 7;
constexpr uint16_t OutputCount = 1;

constexpr uint16_t ErrorBit = 0x8000;
constexpr uint16_t BusyBit = 0x0200;
constexpr uint16_t DoneBit = 0x0100;

// Bound by a successful detection only; null until then, so that a request
// after a failed detection reaches nobody.
pc::FarPtr requestHeaderAddress = pc::NullPtr;
pc::FarPtr controlBlockAddress = pc::NullPtr;

bool Bound() { return !requestHeaderAddress.IsNull(); }

void PutWord(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

uint32_t GetDword(const uint8_t* at) { return GetWord(at) | (static_cast<uint32_t>(GetWord(at + 2)) << 16); }

// Hands the header to the extension and decodes the status word that the
// driver left in it. The interrupt's own return values are not looked at:
// an extension that refuses the call leaves the previous status word.
void SendRequest() {
    pc::Registers& regs = rt::dos::Regs;
    regs.ax = SendDeviceRequest;
    regs.cx = CdDrive;
    regs.SetEsBx(requestHeaderAddress);
    pc::Interrupt(MultiplexInterrupt, regs);
    uint16_t status = GetWord(&RequestHeader[StatusOffset]);
    DeviceStatus.ErrorCode = static_cast<uint8_t>(status);
    DeviceStatus.Error = (status & ErrorBit) != 0;
    DeviceStatus.Busy = (status & BusyBit) != 0;
    DeviceStatus.Done = (status & DoneBit) != 0;
}

// The caller has written its control block into TransferBuffer.
void IoctlRequest(uint8_t command, uint16_t count) {
    RequestHeader[SubunitOffset] = 0;
    RequestHeader[CommandOffset] = command;
    RequestHeader[LengthOffset] = HeaderLength;
    PutWord(&RequestHeader[CountOffset], count);
    PutWord(&RequestHeader[TransferOffsetOffset], controlBlockAddress.offset);
    PutWord(&RequestHeader[TransferSegmentOffset], controlBlockAddress.segment);
    SendRequest();
}

void OutputRequest(uint8_t controlCode) {
    if (!Bound()) return;
    TransferBuffer[0] = controlCode;
    IoctlRequest(IoctlOutput, OutputCount);
}

// The multiplex interrupt with AX = `function`, CX = `cx` and BX zero;
// BX as it returns, CX and AX in the arguments.
[[gnu::noinline]] uint16_t Multiplex(uint16_t function, uint16_t& cx, uint16_t& ax) {
    pc::Registers& regs = rt::dos::Regs;
    regs.ax = function;
    regs.bx = 0;
    regs.cx = cx;
    pc::Interrupt(MultiplexInterrupt, regs);
    cx = regs.cx;
    ax = regs.ax;
    return regs.bx;
}

}  // namespace

void QueryDrives(uint16_t& count, uint16_t& firstDrive) {
    uint16_t ax;
    firstDrive = 0;
    count = Multiplex(InstallationCheck, firstDrive, ax);
}

uint16_t GetExtensionVersion() {
    uint16_t cx = 0, ax;
    uint16_t version = Multiplex(VersionCheck, cx, ax);
    return version == 0 ? UnansweredVersion : version;
}

void SetStatus(uint8_t code) {
    DeviceStatus.ErrorCode = code;
    DeviceStatus.Error = code != 0;
    DeviceStatus.Busy = code != 0;
    DeviceStatus.Done = code == 0;
    if (code != 0) CdDrive = 0xFFFF;
}

void DetectExtension() {
    QueryDrives(CdDriveCount, CdDrive);
    // The two bounds apart: a range that runs past Z: is not looked at.
    if (CdDriveCount == 0 || CdDriveCount > MostDriveLetters || CdDrive > LastDriveNumber) {
        SetStatus(NoExtension);
        return;
    }
    if (GetExtensionVersion() < LowestUsableVersion) {
        SetStatus(ExtensionTooOld);
        return;
    }
    SetStatus(0);
    requestHeaderAddress = pc::AddressOf(RequestHeader);
    controlBlockAddress = pc::AddressOf(TransferBuffer);
}

bool SelectDrive(char letter) {
    if (!Bound()) return false;
    // Upper case by its bit: any character that is no letter gives a
    // number beyond Z:.
    uint8_t drive = static_cast<uint8_t>((letter & 0xDF) - 'A');
    uint16_t cx = drive, ax;
    // Without the signature the extension does not know the function, and
    // AX is only what was sent.
    if (Multiplex(DriveCheck, cx, ax) != DriveCheckSignature || ax == 0) return false;
    CdDrive = drive;
    return true;
}

uint32_t GetDriveStatus() {
    if (!Bound()) return uint32_t{1} << NoDiscBit;
    TransferBuffer[0] = DeviceStatusCode;
    for (uint8_t i = 1; i < DeviceStatusCount; ++i) TransferBuffer[i] = 0;
    IoctlRequest(IoctlInput, DeviceStatusCount);
    return GetDword(&TransferBuffer[1]);
}

void GetAudioDiskInfo(uint8_t& lowestTrack, uint8_t& highestTrack, uint32_t& leadOut) {
    lowestTrack = highestTrack = 0;
    leadOut = 0;
    if (!Bound()) return;
    for (uint8_t i = 0; i < AudioDiskInfoCount; ++i) TransferBuffer[i] = 0;
    TransferBuffer[0] = AudioDiskInfoCode;
    IoctlRequest(IoctlInput, AudioDiskInfoCount);
    lowestTrack = TransferBuffer[1];
    highestTrack = TransferBuffer[2];
    leadOut = GetDword(&TransferBuffer[3]);
}

bool ReadSector(uint32_t sector, pc::FarPtr buffer) {
    if (!Bound()) return false;
    pc::Registers& regs = rt::dos::Regs;
    regs.ax = AbsoluteRead;
    regs.cx = CdDrive;
    regs.dx = 1;
    regs.si = static_cast<uint16_t>(sector >> 16);
    regs.di = static_cast<uint16_t>(sector);
    regs.SetEsBx(buffer);
    pc::Interrupt(MultiplexInterrupt, regs);
    return !regs.Carry();
}

void EjectDisk() { OutputRequest(EjectDiskCode); }
void ResetDrive() { OutputRequest(ResetDriveCode); }
void CloseTray() { OutputRequest(CloseTrayCode); }

}  // namespace cdrom
