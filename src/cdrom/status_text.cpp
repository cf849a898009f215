// The words for DeviceStatus, German and English, in code page 437.
#include "cdrom/cdrom.h"
#include "rt/cp437.h"
#include "tools/tools.h"

namespace cdrom {

namespace {

using rt::operator""_cp437;

// The German and the English text of each status, in this order: the
// device driver's error codes 0 to 15, then the module's own codes.
constexpr const auto& Texts =
    "Schreibgeschützt\0Write protected\0"
    "Unbekanntes Laufwerk\0unknown drive\0"
    "Laufwerk nicht bereit\0drive not ready\0"
    "Ungültiges Kommando\0invalid command\0"
    "CRC-Fehler\0CRC error\0"
    "Kommandoblocklänge ungültig\0invalid command block length\0"
    "Seek-Fehler\0seek error\0"
    "Unbekanntes Medium\0unknown media\0"
    "Sektor bzw. UPC/EAN nicht gefunden\0sector/UPC/EAN not found\0"
    "Kein Papier mehr (CD-ROM !)\0out of paper (CD-ROM !)\0"
    "Schreibfehler\0write error\0"
    "Lesefehler\0read error\0"
    "Genereller Fehler\0general error\0"
    "Fehler 13\0error 13\0"
    "Kein Medium eingelegt\0no media inside\0"
    "Ungültiger Medienwechsel\0invalid media change\0"
    "CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden\0CD-ROM extensions (MSCDEX/NWCDEX) not found\0"
    "Kein Audio-Track\0not an audio track\0"
    "Zu alte Version der CD-ROM Extension (MSCDEX/NWCDEX)\0"
    "version of CD-ROM extension (MSCDEX/NWCDEX) is too old\0"
    "Unbekannter Fehlercode\0unknown error"_cp437;
constexpr uint8_t DriverTextCount = 16;
// The position of each status's pair of texts in Texts.
constexpr uint8_t NoExtensionPair = DriverTextCount;
constexpr uint8_t NotAudioTrackPair = DriverTextCount + 1;
constexpr uint8_t ExtensionTooOldPair = DriverTextCount + 2;
constexpr uint8_t UnknownCodePair = DriverTextCount + 3;

uint8_t PairFor(uint8_t code) {
    if (code == DriveNotReadyToo) code = DriveNotReady;
    if (code < DriverTextCount) return code;
    if (code == NoExtension) return NoExtensionPair;
    if (code == NotAudioTrack) return NotAudioTrackPair;
    if (code == ExtensionTooOld) return ExtensionTooOldPair;
    return UnknownCodePair;
}

}  // namespace

rt::ShortString StatusText() {
    if (!DeviceStatus.Error) return "O.K.";
    uint8_t pair = PairFor(DeviceStatus.ErrorCode);
    return tools::TextAt(Texts, static_cast<uint8_t>(2 * pair + (Language == 0 ? 1 : 0)));
}

rt::ExitCode StatusExitCode() {
    uint8_t pair = PairFor(DeviceStatus.ErrorCode);
    if (pair == DriveNotReady || pair == NoMedia) return rt::ExitNotReady;
    if (pair == NoExtensionPair || pair == ExtensionTooOldPair) return rt::ExitNoExtension;
    return rt::ExitDeviceError;
}

}  // namespace cdrom
