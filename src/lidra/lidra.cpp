#include "lidra/lidra.h"

#include "cdrom/cdrom.h"
#include "console/console.h"
#include "rt/program.h"
#include "rt/text_file.h"
#include "tools/tools.h"

namespace lidra {

namespace {

using rt::LineEnd;
using rt::Output;
using rt::Write;

constexpr const char* Banner = "Lidra  Version 1.01  (c) 2026 Torvi-Team, Freeware";
constexpr const char* BannerUnderline = "\xCD\xCD\xCD\xCD\xCD\xCD\xCD";

constexpr const char* DistributionNotice[] = {
    "Dieses Programm ist Freeware. Es darf und soll kostenlos und",
    "unver\x84ndert weitergegeben werden; \x8E"
    "nderungen sind nicht erlaubt.",
    "",
    "Die Benutzung geschieht auf eigene Gefahr. F\x81r Sch\x84"
    "den, die",
    "durch das Programm entstehen, wird keine Gew\x84hr \x81"
    "bernommen.",
    "Alle genannten Warenzeichen werden anerkannt.",
    "",
    "Auf Wunsch gibt es gegen eine Geb\x81hr eigens angepa\xE1te",
    "Fassungen des Programms.",
    "",
    "Anregungen und Fehlerberichte bitte an:",
    "",
    "    Torvi-Team",
    "    Postfach 10 20 30",
    "    12345 Musterstadt",
};

void PrintBanner() { Write(Output) << LineEnd << Banner << LineEnd << BannerUnderline << LineEnd << LineEnd; }

void PrintUsage(bool leaveOpen) {
    Write(Output) << "\x99"
                     "ffnet die CD-ROM-Laufwerkst\x81r, wenn eine CD im Laufwerk liegt."
                  << LineEnd << LineEnd;
    Write(Output) << "\"LIDRA /?\" f\x81r weitere Informationen" << LineEnd;
    if (!leaveOpen) {
        Write(Output) << "\"LIDRA /NL\" f\x81r CD-ROM-Laufwerke, die die T\x81r nicht alleine schlie\xE1"
                         "en k\x94nnen."
                      << LineEnd;
    }
    Write(Output) << LineEnd;
}

void Body() {
    console::Console.TextAttribute = 0x07;
    PrintBanner();
    if (tools::SwitchGiven("?", true)) {
        for (const char* line : DistributionNotice) Write(Output) << line << LineEnd;
        Write(Output) << LineEnd;
        rt::Halt(0);
    }
    bool leaveOpen = tools::SwitchGiven("NL", false);
    PrintUsage(leaveOpen);
    // The drive query, the door and the key wait come here with the CD-ROM
    // and console modules; until they are in, the run ends after the usage.
    rt::Halt(0);
}

// Standard input and output go to the console from its start on; the
// CD-ROM module starts after it.
constexpr rt::ModuleStart Modules[] = {tools::StartTools, [] { console::InitConsole(console::Revision300); },
                                       cdrom::DetectExtension};

}  // namespace

}  // namespace lidra

void LidraProgram() { rt::RunProgram(lidra::Modules, sizeof(lidra::Modules) / sizeof(lidra::Modules[0]), lidra::Body); }
