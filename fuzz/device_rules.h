// What the programs make of the device driver's status, as the fuzz
// targets read it for themselves: the text that the screen shows for each
// error code and the exit code that an end on it takes.
#pragma once

#include <stdint.h>

#include <string>

#include "harness/cp437.h"
#include "rt/exit_code.h"

namespace fuzz {

inline constexpr uint16_t ErrorBit = 0x8000;  // of the status word; the code is its low byte

// The German text of each status (the driver's codes 0 to 15, 21 as 2,
// then the programs' own codes), in code page 437.
inline std::string StatusTextFor(uint8_t code) {
    static const char* const DriverTexts[16] = {"Schreibgeschützt",
                                                "Unbekanntes Laufwerk",
                                                "Laufwerk nicht bereit",
                                                "Ungültiges Kommando",
                                                "CRC-Fehler",
                                                "Kommandoblocklänge ungültig",
                                                "Seek-Fehler",
                                                "Unbekanntes Medium",
                                                "Sektor bzw. UPC/EAN nicht gefunden",
                                                "Kein Papier mehr (CD-ROM !)",
                                                "Schreibfehler",
                                                "Lesefehler",
                                                "Genereller Fehler",
                                                "Fehler 13",
                                                "Kein Medium eingelegt",
                                                "Ungültiger Medienwechsel"};
    if (code == 21) code = 2;
    const char* text = code < 16     ? DriverTexts[code]
                       : code == 128 ? "CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden"
                       : code == 130 ? "Kein Audio-Track"
                       : code == 131 ? "Zu alte Version der CD-ROM Extension (MSCDEX/NWCDEX)"
                                     : "Unbekannter Fehlercode";
    return harness::Utf8ToCp437(text);
}

// Not ready (2, 21) and no disc (14); no usable extension (128, 131);
// every other error of the device.
inline int ExitCodeFor(uint8_t code) {
    if (code == 2 || code == 21 || code == 14) return rt::ExitNotReady;
    if (code == 128 || code == 131) return rt::ExitNoExtension;
    return rt::ExitDeviceError;
}

}  // namespace fuzz
