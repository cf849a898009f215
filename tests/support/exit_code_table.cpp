#include "support/exit_code_table.h"

#include <vector>

#include "rt/exit_code.h"
#include "support/scenario_builder.h"

namespace test {

namespace {

struct Kind {
    int code;
    std::vector<const char*> messages;  // UTF-8; any one of them marks the end
};

// The first kind whose message shows decides; a device error (its text is
// the drive's) or a door that does not open is any "Fehler: " left over.
const std::vector<Kind> Kinds = {
    {rt::ExitOutOfMemory, {"Zu wenig Speicher.", "Fehler: Zu wenig Speicher für die CD-Liste"}},
    {rt::ExitSetupFault,
     {"Fehler: Velmar ist nicht installiert", "Fehler: Kann Velmar nicht einstellen",
      "Fehler: Environment-Variable NCD"}},
    // A fault in the CD list: the file and line below the message, or an
    // example list that could not be written whole.
    {rt::ExitListFault, {".INI, Zeile ", "Fehler: Kann Beispieldatei nicht anlegen"}},
    {rt::ExitExampleListWritten, {"Lege Beispieldatei an ..."}},
    {rt::ExitNoVolume, {"Fehler: CD ohne lesbare Datenträgerbezeichnung"}},
    {rt::ExitNotAdded,
     {"Fehler: Kann CD-Liste nicht schreiben", "Fehler: CD-Liste würde länger als 63000 Bytes",
      "Fehler: Kein freier Name für die Ersatzdatei", "Fehler: CD-Bezeichnung zu lang"}},
    {rt::ExitUserAbort, {"Fehler: Abbruch durch Benutzer."}},
    {rt::ExitNotReady,
     {"Fehler: Laufwerk nicht bereit", "Fehler: Kein Medium eingelegt",
      "Keine CD im Laufwerk oder Laufwerkstür geöffnet."}},
    {rt::ExitNoExtension,
     {"Fehler: CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden", "Fehler: Zu alte Version der CD-ROM Extension",
      "Fehler: Kein CD-ROM gefunden.", " ist kein CD-ROM-Laufwerk."}},
    {rt::ExitDeviceError, {"Fehler: "}},
};

}  // namespace

std::string ScreenText(const sim::RunResult& result) {
    std::string text;
    for (const std::string& line : ScreenLines(result)) text += line + "\n";
    return text;
}

int ExitCodeShown(const sim::RunResult& result) {
    // Rows joined without a break: a message that runs past the 80th
    // column goes on in the next row.
    std::string text;
    for (const std::string& line : ScreenLines(result)) text += line;
    // The console's "^C" may stand over the start of a status line that
    // was cleared with a carriage return: anywhere on the screen it ends
    // the run.
    if (text.find("^C") != std::string::npos) return rt::ExitBreak;
    for (const Kind& kind : Kinds)
        for (const char* message : kind.messages)
            if (text.find(message) != std::string::npos) return kind.code;
    return rt::ExitDone;
}

}  // namespace test
