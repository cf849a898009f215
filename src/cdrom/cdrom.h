// The CD-ROM extension (MSCDEX, or NWCDEX with the same interface) and one
// CD-ROM drive behind it: the first, or one the program chooses.
//
// At start-up DetectExtension asks the multiplex interrupt 2Fh for the
// drives and the version and records the outcome in DeviceStatus. The
// request operations then hand IOCTL requests for that drive to the
// extension (function 1510h) and record the status word that the device
// driver leaves in the request header. Nothing here prints or ends the
// program: the callers read DeviceStatus and decide; StatusText gives the
// words for it.
#pragma once

#include <stdint.h>

#include "pc/machine.h"
#include "rt/exit_code.h"
#include "rt/short_string.h"

namespace cdrom {

// The outcome of the last device request, or a code of the module's own.
struct Status {
    uint8_t ErrorCode;  // bits 0-7 of the status word, or a code of SetStatus
    bool Error;         // bit 15
    bool Busy;          // bit 9
    bool Done;          // bit 8
};

extern Status DeviceStatus;
// The CD-ROM drive that requests go to, as the extension numbers it (0 =
// A:): the first until SelectDrive chooses another; 0xFFFF after a failed
// detection.
extern uint16_t CdDrive;
// The number of CD-ROM drive letters that the extension reported.
extern uint16_t CdDriveCount;
// The language of StatusText: 0 = English, any other value German (the
// start value 1). A program that never changes it carries no English text:
// the link finds the English table unreachable and drops it.
extern uint8_t Language;

// Storage of the request header and of the control block that every
// request points to. A request builds its header in the first 20 bytes; the
// rest stays zero.
inline constexpr uint16_t RequestHeaderSize = 28;
inline constexpr uint16_t TransferBufferSize = 256;
extern uint8_t RequestHeader[RequestHeaderSize];
extern uint8_t TransferBuffer[TransferBufferSize];

// Codes of DeviceStatus.ErrorCode: the device driver's codes that the
// programs tell apart, and the module's own.
inline constexpr uint8_t WriteProtected = 0;
inline constexpr uint8_t DriveNotReady = 2;
inline constexpr uint8_t NoMedia = 14;
inline constexpr uint8_t InvalidMediaChange = 15;
inline constexpr uint8_t DriveNotReadyToo = 21;  // read as DriveNotReady
inline constexpr uint8_t NoExtension = 128;      // no usable extension or drive
inline constexpr uint8_t NotAudioTrack = 130;    // has a text; nothing here records it
inline constexpr uint8_t ExtensionTooOld = 131;  // older than 2.20

// Bits of GetDriveStatus's answer.
inline constexpr uint8_t DoorOpenBit = 0;
inline constexpr uint8_t NoDiscBit = 11;

// The module's start-up: finds the extension and its first drive and checks
// the version; records 0, NoExtension or ExtensionTooOld. Only a successful
// detection lets the request operations reach the extension.
void DetectExtension();

// The extension's number of CD-ROM drive letters and the first one (both 0
// without an extension). DeviceStatus is left alone.
void QueryDrives(uint16_t& count, uint16_t& firstDrive);
// The extension's version, major in the high byte, minor in the low byte;
// 0x0100 when it does not answer. DeviceStatus is left alone.
uint16_t GetExtensionVersion();

// Sends the requests from now on to the drive with `letter` (either case)
// when the extension reports it as a CD drive of its own (function 150Bh);
// false, and the requests stay with the drive they went to, when it does
// not or when the detection failed (nothing is asked then).
bool SelectDrive(char letter);

// IOCTL requests to the first drive, or the one SelectDrive chose. Each
// records its outcome in
// DeviceStatus; after a failed detection they send nothing and DeviceStatus
// keeps the detection's code.
//
// The 32 device status bits (DoorOpenBit, NoDiscBit, ...); after a failed
// detection 1 << NoDiscBit.
uint32_t GetDriveStatus();
// The disc's lowest and highest track and the start of its lead-out track as
// the extension gives it; zeros after a failed detection.
void GetAudioDiskInfo(uint8_t& lowestTrack, uint8_t& highestTrack, uint32_t& leadOut);
void EjectDisk();
void ResetDrive();
void CloseTray();

// Reads the disc's sector `sector` (2048 bytes) into `buffer` through the
// extension's absolute read (function 1508h) from the drive that the
// requests go to; false when the extension fails it, and after a failed
// detection (nothing is asked then). DeviceStatus is left alone: a disc
// without the sector is no fault of the drive's.
inline constexpr uint16_t SectorSize = 2048;
bool ReadSector(uint32_t sector, pc::FarPtr buffer);

// Records a code of the module's own: 0 is success (Done set, CdDrive kept);
// any other code sets Error and Busy, clears Done and makes CdDrive 0xFFFF.
void SetStatus(uint8_t code);

// The text for DeviceStatus in Language: "O.K." while Error is clear.
rt::ShortString StatusText();
// The same text where it stays: for a program that only writes it.
const char* StatusWords();

// The exit code of a program that ends on DeviceStatus's error: no usable
// extension, the drive not ready or without a disc, or another error of
// the device.
rt::ExitCode StatusExitCode();

}  // namespace cdrom
