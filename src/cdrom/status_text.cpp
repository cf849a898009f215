// The words for DeviceStatus, German and English, in code page 437.
#include "cdrom/cdrom.h"

namespace cdrom {

namespace {

struct Texts {
    const char* german;
    const char* english;
};

// The device driver's error codes 0 to 15, by code.
constexpr Texts DriverTexts[] = {
    {"Schreibgesch\x81tzt", "Write protected"},
    {"Unbekanntes Laufwerk", "unknown drive"},
    {"Laufwerk nicht bereit", "drive not ready"},
    {"Ung\x81ltiges Kommando", "invalid command"},
    {"CRC-Fehler", "CRC error"},
    {"Kommandoblockl\x84nge ung\x81ltig", "invalid command block length"},
    {"Seek-Fehler", "seek error"},
    {"Unbekanntes Medium", "unknown media"},
    {"Sektor bzw. UPC/EAN nicht gefunden", "sector/UPC/EAN not found"},
    {"Kein Papier mehr (CD-ROM !)", "out of paper (CD-ROM !)"},
    {"Schreibfehler", "write error"},
    {"Lesefehler", "read error"},
    {"Genereller Fehler", "general error"},
    {"Fehler 13", "error 13"},
    {"Kein Medium eingelegt", "no media inside"},
    {"Ung\x81ltiger Medienwechsel", "invalid media change"},
};
constexpr uint8_t DriverTextCount = sizeof(DriverTexts) / sizeof(DriverTexts[0]);

constexpr Texts NoExtensionText = {"CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden",
                                   "CD-ROM extensions (MSCDEX/NWCDEX) not found"};
constexpr Texts NotAudioTrackText = {"Kein Audio-Track", "not an audio track"};
constexpr Texts ExtensionTooOldText = {"Zu alte Version der CD-ROM Extension (MSCDEX/NWCDEX)",
                                       "version of CD-ROM extension (MSCDEX/NWCDEX) is too old"};
constexpr Texts UnknownCodeText = {"Unbekannter Fehlercode", "unknown error"};

const Texts& TextsFor(uint8_t code) {
    if (code == DriveNotReadyToo) code = DriveNotReady;
    if (code < DriverTextCount) return DriverTexts[code];
    if (code == NoExtension) return NoExtensionText;
    if (code == NotAudioTrack) return NotAudioTrackText;
    if (code == ExtensionTooOld) return ExtensionTooOldText;
    return UnknownCodeText;
}

}  // namespace

rt::ShortString StatusText() {
    if (!DeviceStatus.Error) return "O.K.";
    const Texts& texts = TextsFor(DeviceStatus.ErrorCode);
    return Language == 0 ? texts.english : texts.german;
}

[[gnu::noinline]] rt::ExitCode StatusExitCode() {
    uint8_t code = DeviceStatus.ErrorCode;
    if (code >= NoExtension) return rt::ExitNoExtension;
    if (code == DriveNotReady || code == DriveNotReadyToo || code == NoMedia) return rt::ExitNotReady;
    return rt::ExitDeviceError;
}

}  // namespace cdrom
