// The words for DeviceStatus, German and English, in code page 437.
#include "cdrom/cdrom.h"
#include "rt/cp437.h"
#include "tools/tools.h"

namespace cdrom {

namespace {

using rt::operator""_cp437;

// The texts of each status, in this order: the device driver's error
// codes 0 to 15, then the module's own codes. A table for each language:
// a program that never selects English carries only the German one.
constexpr const auto& GermanTexts =
    "Schreibgeschützt\0"
    "Unbekanntes Laufwerk\0"
    "Laufwerk nicht bereit\0"
    "Ungültiges Kommando\0"
    "CRC-Fehler\0"
    "Kommandoblocklänge ungültig\0"
    "Seek-Fehler\0"
    "Unbekanntes Medium\0"
    "Sektor bzw. UPC/EAN nicht gefunden\0"
    "Kein Papier mehr (CD-ROM !)\0"
    "Schreibfehler\0"
    "Lesefehler\0"
    "Genereller Fehler\0"
    "Fehler 13\0"
    "Kein Medium eingelegt\0"
    "Ungültiger Medienwechsel\0"
    "CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden\0"
    "Kein Audio-Track\0"
    "Zu alte Version der CD-ROM Extension (MSCDEX/NWCDEX)\0"
    "Unbekannter Fehlercode"_cp437;
constexpr const auto& EnglishTexts =
    "Write protected\0"
    "unknown drive\0"
    "drive not ready\0"
    "invalid command\0"
    "CRC error\0"
    "invalid command block length\0"
    "seek error\0"
    "unknown media\0"
    "sector/UPC/EAN not found\0"
    "out of paper (CD-ROM !)\0"
    "write error\0"
    "read error\0"
    "general error\0"
    "error 13\0"
    "no media inside\0"
    "invalid media change\0"
    "CD-ROM extensions (MSCDEX/NWCDEX) not found\0"
    "not an audio track\0"
    "version of CD-ROM extension (MSCDEX/NWCDEX) is too old\0"
    "unknown error"_cp437;
constexpr uint8_t DriverTextCount = 16;
// The position of each status's text in either table.
constexpr uint8_t NoExtensionRow = DriverTextCount;
constexpr uint8_t NotAudioTrackRow = DriverTextCount + 1;
constexpr uint8_t ExtensionTooOldRow = DriverTextCount + 2;
constexpr uint8_t UnknownCodeRow = DriverTextCount + 3;

uint8_t RowFor(uint8_t code) {
    if (code == DriveNotReadyToo) code = DriveNotReady;
    if (code < DriverTextCount) return code;
    if (code == NoExtension) return NoExtensionRow;
    if (code == NotAudioTrack) return NotAudioTrackRow;
    if (code == ExtensionTooOld) return ExtensionTooOldRow;
    return UnknownCodeRow;
}

}  // namespace

const char* StatusWords() {
    if (!DeviceStatus.Error) return "O.K.";
    uint8_t row = RowFor(DeviceStatus.ErrorCode);
    return tools::TextAt(Language == 0 ? EnglishTexts : GermanTexts, row);
}

rt::ShortString StatusText() { return StatusWords(); }

rt::ExitCode StatusExitCode() {
    uint8_t row = RowFor(DeviceStatus.ErrorCode);
    if (row == DriveNotReady || row == NoMedia) return rt::ExitNotReady;
    if (row == NoExtensionRow || row == ExtensionTooOldRow) return rt::ExitNoExtension;
    return rt::ExitDeviceError;
}

}  // namespace cdrom
