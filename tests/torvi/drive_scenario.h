// The scenes of Torvi's drive tests (the wait for a ready drive, the disc
// change dialog): the PC they run on, the texts they watch for, the keys
// and door movements of the user, and the table row that both files fill.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "harness/cp437.h"
#include "harness/key_names.h"
#include "harness/run.h"
#include "sim/cd_drive.h"
#include "sim/keyboard_bios.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"
#include "torvi/torvi.h"

namespace torvi_test {

using test::Lines;
using test::Pc;

inline const std::vector<std::string>& Banner = test::TorviBanner;
// After a successful wait the run goes on to the list, missing here.
inline const std::vector<std::string> ListMissing = {"Datei C:\\NCD\\TORVI.INI nicht gefunden !",
                                                     "Lege Beispieldatei an ..."};
inline const char* const StartTarget = "C:\\NCD\\ALT.NCD";
inline const char* const OwnTarget = "E:\\TREEINFO.NCD";

inline std::vector<std::string> Shows(const std::vector<std::string>& lines) { return test::Lines(Banner, lines); }

inline const std::vector<std::string> ChangePrompt = {
    "Bitte CD wecheln, dann eine beliebige Taste drücken oder die Tür schließen."};
inline const std::vector<std::string> EjectPrompt = {"Bitte CD wecheln, dann die Tür schließen."};

// The drive never became ready: the run ends with this message.
inline const std::vector<std::string> NotReadyEnd = {"Fehler: Laufwerk nicht bereit !", ""};

// Notes "TEXT @ROW" when the text first shows: where the progress texts
// stood while they were there.
inline sim::Event Watch(const std::string& utf8) {
    std::string text = harness::Utf8ToCp437(utf8);
    return sim::Event::OnText(text, "shows " + utf8, [text, utf8](sim::Machine& machine) {
        std::vector<std::string> rows = machine.Screen().TextRows();
        for (size_t row = 0; row < rows.size(); ++row)
            if (rows[row].find(text) != std::string::npos) {
                machine.Result().notes.push_back(utf8 + " @" + std::to_string(row));
                return;
            }
    });
}

inline void WatchAll(Pc& pc, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) pc.scenario.events.push_back(Watch(text));
}

// The hint behind the device's text when an error keeps coming back past
// the deadline.
inline const std::string RetryHint = ", neuer Versuch ... (Strg+Pause bricht ab)";
inline const std::vector<std::string> WaitTexts = {"Prüfe ...", "Laufwerk noch nicht bereit, bitte warten ...",
                                                   "Medienwechel wird verarbeitet, bitte warten ...", RetryHint};
inline const std::vector<std::string> DialogTexts = {
    "Öffne Tür ...",   "Tür geöffnet.", "Bitte CD wecheln", "Schließe Tür ...", "Bitte schließen Sie die Tür ...",
    "Tür geschlossen."};

inline std::vector<sim::Keystroke> Type(const std::string& keys) { return *harness::KeysFromText(keys); }
inline void CloseByHand(sim::Machine& machine) { machine.CdromDrive().SetDoorOpen(false); }
inline void InsertDisc(sim::Machine& machine) { machine.CdromDrive().SetDiscPresent(true); }

// The PC of these tests: the redirector's target at start is StartTarget,
// so that a run that points the drive back at its own tree file shows.
inline void ForTorvi(Pc& pc, const std::string& tail) {
    pc.Tail(tail);
    pc.scenario.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
}

inline sim::RunResult RunTorvi(const Pc& pc) { return harness::Run(pc.scenario, TorviProgram); }

struct Case {
    std::string name;
    std::string tail = "";  // the command tail
    std::function<void(Pc&)> setUp = nullptr;
    std::vector<std::string> screen = {};      // below the banner
    std::string requests = "";                 // RequestTrail
    std::vector<std::string> shown = {};       // the watched texts as they first showed, with their rows
    const char* target = nullptr;              // the redirector's at the end
    uint8_t exitCode = 0;                      // 1 where the run goes on to the list, missing here
    uint32_t fewestTicks = 0, mostTicks = 20;  // how long the run took
};

inline void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
inline std::string CaseName(const testing::TestParamInfo<Case>& row) { return row.param.name; }

class TorviDrive : public testing::TestWithParam<Case> {};

// The dialog: the door opened, the prompt, the door closed; then the wait.
inline const std::vector<std::string> Opened = {"Tür geöffnet."};
inline std::vector<std::string> Closed(const std::vector<std::string>& more = ListMissing) {
    return Lines({"Tür geschlossen.", ""}, more);
}
inline void DoorOpensAfter(Pc& pc, uint32_t polls) { pc.scenario.cdDrives['E'].doorOpensAfterPolls = polls; }
inline void KeyOnPrompt(Pc& pc, const std::string& keys) {
    pc.scenario.events.push_back(sim::Event::OnText("Bitte CD wecheln", "a key", Type(keys)));
}
inline void CloseAtTick(Pc& pc, uint32_t tick) {
    pc.scenario.events.push_back(sim::Event::AtTick(tick, "door closed by hand", CloseByHand));
}
inline void ManualTray(Pc& pc) { pc.scenario.cdDrives['E'].closeTray = {}; }

}  // namespace torvi_test
