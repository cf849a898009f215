// Lidra on the simulated PC: the banner, the notice and the usage text, the
// drive query, the door opened and closed again (by a key or by hand), the
// time the door may take to report itself open, every error exit and
// Ctrl-Break in each wait.
#include "lidra/lidra.h"

#include <gtest/gtest.h>

#include "harness/cp437.h"
#include "harness/run.h"
#include "sim/cd_drive.h"
#include "sim/clock.h"
#include "sim/keyboard_bios.h"
#include "sim/machine.h"
#include "support/console_program.h"
#include "support/device_trail.h"
#include "support/fault_sweep.h"
#include "support/scenario_builder.h"
#include "support/texts.h"

namespace {

const std::vector<std::string> Banner = test::TextLines("lidra_banner.txt");

// The usage text: the hint lines for a drive letter and for /NL unless
// the command line names a drive or holds /NL.
std::vector<std::string> Usage(bool withHint, bool withDriveHint = true) {
    std::vector<std::string> lines = {"Öffnet die CD-ROM-Laufwerkstür, wenn eine CD im Laufwerk liegt.", "",
                                      "\"LIDRA /?\" für weitere Informationen"};
    if (withDriveHint) lines.push_back("\"LIDRA F:\" für das CD-ROM-Laufwerk F: statt des ersten");
    if (withHint) lines.push_back("\"LIDRA /NL\" für CD-ROM-Laufwerke, die die Tür nicht alleine schließen können.");
    lines.push_back("");
    return lines;
}

// The banner block and the usage text, then `rest`.
std::vector<std::string> AfterUsage(bool withHint, std::vector<std::string> rest, bool withDriveHint = true) {
    std::vector<std::string> lines = Banner;
    for (const std::string& line : Usage(withHint, withDriveHint)) lines.push_back(line);
    for (std::string& line : rest) lines.push_back(std::move(line));
    return lines;
}

const std::string NoDisc = "Keine CD im Laufwerk oder Laufwerkstür geöffnet.";
const std::string Prompt = "Bitte CD entnehmen, dann eine beliebige Taste drücken oder die Tür schließen.";

using test::RequestTrail;

sim::RunResult RunLidra(test::Pc& pc) {
    pc.Program("LIDRA.COM");
    return harness::Run(pc.scenario, LidraProgram);
}

using PcSetUp = std::function<void(test::Pc&)>;

void Typed(test::Pc& pc, const std::string& keys) { pc.scenario.keyboard.keys = test::Keys(keys); }

// The drive keeps its door where it is on a request of `kind`.
void NoEffect(test::Pc& pc, sim::CdRequest kind) {
    if (kind == sim::CdRequest::Eject) pc.scenario.cdDrives['E'].eject = sim::CdEffect{};
    if (kind == sim::CdRequest::CloseTray) pc.scenario.cdDrives['E'].closeTray = sim::CdEffect{};
}

void At(test::Pc& pc, uint32_t tick, std::string what, std::function<void(sim::Machine&)> action) {
    pc.scenario.events.push_back(sim::Event::AtTick(tick, std::move(what), std::move(action)));
}

void WhenShown(test::Pc& pc, std::string text, std::string what, std::function<void(sim::Machine&)> action) {
    pc.scenario.events.push_back(sim::Event::OnText(harness::Utf8ToCp437(text), std::move(what), std::move(action)));
}

void WhenShown(test::Pc& pc, std::string text, std::string what, std::vector<sim::Keystroke> keys) {
    pc.scenario.events.push_back(sim::Event::OnText(harness::Utf8ToCp437(text), std::move(what), std::move(keys)));
}

void CloseByHand(sim::Machine& machine) { machine.CdromDrive().SetDoorOpen(false); }
void OpenByHand(sim::Machine& machine) { machine.CdromDrive().SetDoorOpen(true); }

// A resident program loaded after the extension that answers its
// installation check with no drives and passes everything else on.
void NoDrivesAnswered(sim::Machine& machine) {
    pc::FarPtr previous = machine.Vector(0x2F);
    pc::FarPtr entry{0x0000, 0x0580};
    machine.PlaceCode(entry, [&machine, previous](pc::Registers& regs) {
        if (regs.ax == 0x1500) {
            regs.bx = 0;
            regs.cx = 0;
            return;
        }
        machine.CallHandler(previous, 0x2F, regs);
    });
    machine.SetVector(0x2F, entry);
}

struct FlowCase {
    const char* name;
    const char* tail;
    PcSetUp setUp;
    std::vector<std::string> screen;  // below the usage text
    std::string requests;
    int exitCode;
};

// Every way through the run that ends by itself, with its exit code (done,
// no disc, no usable extension): the screen below the usage text, and the
// device requests sent.
TEST(LidraFlow, EachWayThroughTheRunShowsItsLinesAndSendsItsRequests) {
    const FlowCase cases[] = {
        {.name = "a key after the door opened",
         .tail = "",
         .setUp = [](test::Pc& pc) { Typed(pc, "x"); },
         .screen = {"Tür geöffnet.", "Tür geschlossen."},
         .requests = "status eject status+ close status",
         .exitCode = 0},
        {.name = "a key typed while the prompt waits",
         .tail = "",
         .setUp = [](test::Pc& pc) { WhenShown(pc, "entnehmen, dann", "a key", test::Keys("{Enter}")); },
         .screen = {"Tür geöffnet.", "Tür geschlossen."},
         .requests = "status eject status+ close status",
         .exitCode = 0},
        {.name = "Esc while the prompt waits only starts the closing",
         .tail = "",
         .setUp = [](test::Pc& pc) { Typed(pc, "{Esc}"); },
         .screen = {"Tür geöffnet.", "Tür geschlossen."},
         .requests = "status eject status+ close status",
         .exitCode = 0},
        {.name = "an extended key",
         .tail = "",
         .setUp = [](test::Pc& pc) { Typed(pc, "{F1}"); },
         .screen = {"Tür geöffnet.", "Tür geschlossen."},
         .requests = "status eject status+ close status",
         .exitCode = 0},
        {.name = "the door pushed shut by hand",
         .tail = "",
         .setUp = [](test::Pc& pc) { WhenShown(pc, "entnehmen, dann", "door closed by hand", CloseByHand); },
         .screen = {"Tür geöffnet.", "Tür geschlossen."},
         .requests = "status eject status+",
         .exitCode = 0},
        {.name = "the door closes some polls after the close request",
         .tail = "",
         .setUp =
             [](test::Pc& pc) {
                 Typed(pc, "xyz");  // y and z come while it closes, and are dropped
                 NoEffect(pc, sim::CdRequest::CloseTray);
                 At(pc, 120, "door closed", CloseByHand);
             },
         .screen = {"Tür geöffnet.", "Tür geschlossen."},
         .requests = "status eject status+ close status+",
         .exitCode = 0},
        {.name = "the door opens some polls after the eject request; the key typed ahead waits",
         .tail = "",
         .setUp =
             [](test::Pc& pc) {
                 Typed(pc, "x");
                 NoEffect(pc, sim::CdRequest::Eject);
                 At(pc, 60, "door open", OpenByHand);
             },
         .screen = {"Tür geöffnet.", "Tür geschlossen."},
         .requests = "status eject status+ close status",
         .exitCode = 0},
        {.name = "DOSBox's answer to the close request (code 3, no error bit) is no error",
         .tail = "",
         .setUp =
             [](test::Pc& pc) {
                 Typed(pc, "x");
                 pc.scenario.cdDrives['E'].answers[sim::CdRequest::CloseTray] = {sim::CdAnswer::Word(0x0103)};
             },
         .screen = {"Tür geöffnet.", "Tür geschlossen."},
         .requests = "status eject status+ close status",
         .exitCode = 0},
        {.name = "/NL leaves the door open",
         .tail = " /NL",
         .setUp = nullptr,
         .screen = {"Tür geöffnet.", "Bitte CD entnehmen.", ""},
         .requests = "status eject status",
         .exitCode = 0},
        {.name = "/nl as /NL",
         .tail = " /nl",
         .setUp = [](test::Pc& pc) { Typed(pc, "x"); },
         .screen = {"Tür geöffnet.", "Bitte CD entnehmen.", ""},
         .requests = "status eject status",
         .exitCode = 0},
        {.name = "the door open at the start",
         .tail = "",
         .setUp = [](test::Pc& pc) { pc.scenario.cdDrives['E'].doorOpen = true; },
         .screen = {NoDisc, ""},
         .requests = "status",
         .exitCode = 5},
        {.name = "no disc",
         .tail = "",
         .setUp = [](test::Pc& pc) { pc.EmptyCdDrive(); },
         .screen = {NoDisc, ""},
         .requests = "status",
         .exitCode = 5},
        {.name = "no disc, /NL",
         .tail = " /NL",
         .setUp = [](test::Pc& pc) { pc.EmptyCdDrive(); },
         .screen = {NoDisc, ""},
         .requests = "status",
         .exitCode = 5},
        {.name = "no CD-ROM extension",
         .tail = "",
         .setUp = [](test::Pc& pc) { pc.scenario.cdromExtension.reset(); },
         .screen = {"Fehler: CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden", ""},
         .requests = "",
         .exitCode = 4},
        {.name = "an extension without drives (DOSBox without a CD mount)",
         .tail = "",
         .setUp = [](test::Pc& pc) { pc.scenario.cdromExtension->driveCount = 0; },
         .screen = {"Fehler: CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden", ""},
         .requests = "",
         .exitCode = 4},
        {.name = "an extension older than 2.20",
         .tail = "",
         .setUp = [](test::Pc& pc) { pc.scenario.cdromExtension->version = 0x0210; },
         .screen = {"Fehler: Zu alte Version der CD-ROM Extension (MSCDEX/NWCDEX)", ""},
         .requests = "",
         .exitCode = 4},
        {.name = "no drive at the program's own query",
         .tail = "",
         .setUp = [](test::Pc& pc) { WhenShown(pc, "Öffnet die CD-ROM", "no drives from now on", NoDrivesAnswered); },
         .screen = {"Fehler: Kein CD-ROM gefunden. MSCDEX/NWCDEX nicht geladen ?", ""},
         .requests = "",
         .exitCode = 4},
    };
    for (const FlowCase& c : cases) {
        test::Pc pc;
        pc.Tail(c.tail);
        if (c.setUp) c.setUp(pc);
        sim::RunResult result = RunLidra(pc);
        ASSERT_EQ(result.failure, "") << c.name;
        EXPECT_TRUE(result.exited) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        bool hint = std::string(c.tail).empty();
        EXPECT_SCREEN(result, AfterUsage(hint, c.screen)) << c.name;
        EXPECT_EQ(RequestTrail(result), c.requests) << c.name;
    }
}

// The row that holds `text` at that moment, trailing blanks removed, as a
// note.
std::function<void(sim::Machine&)> NoteRowWith(const std::string& utf8Text) {
    std::string text = harness::Utf8ToCp437(utf8Text);
    return [text](sim::Machine& machine) {
        for (std::string row : machine.Screen().TextRows())
            if (row.find(text) != std::string::npos) {
                row.erase(row.find_last_not_of(' ') + 1);
                machine.Result().notes.push_back(harness::Cp437ToUtf8(row));
            }
    };
}

// The prompt is longer than what replaces it: the closing text stands
// alone on the line it cleared after a carriage return, and so does the
// end (the final screen of the flow shows that one).
TEST(LidraFlow, TheClosingTextReplacesThePromptOnItsLine) {
    test::Pc pc;
    Typed(pc, "x");
    NoEffect(pc, sim::CdRequest::CloseTray);
    WhenShown(pc, "Schließe Tür", "the closing text shows", NoteRowWith("Schließe Tür"));
    At(pc, 120, "door closed", CloseByHand);
    sim::RunResult result = RunLidra(pc);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.notes, (std::vector<std::string>{"Schließe Tür ..."}));
    EXPECT_SCREEN(result, AfterUsage(true, {"Tür geöffnet.", "Tür geschlossen."}));
}

// Ends that come from the user or from the drive in the middle of a wait:
// Esc while the door closes (exit code 7), and a failing device request at
// each step (5 for a drive not ready or without a disc, 6 for any other
// error). The message follows whatever the current line already holds.
TEST(LidraFlow, EscWhileClosingAndEachFailingRequestEndTheRunBelowTheStatusLine) {
    using sim::CdAnswer;
    using sim::CdRequest;
    auto answers = [](CdRequest kind, std::vector<CdAnswer> list) {
        return [kind, list](test::Pc& pc) {
            Typed(pc, "x");
            pc.scenario.cdDrives['E'].answers[kind] = list;
        };
    };
    const CdAnswer own = CdAnswer::Own();
    const FlowCase cases[] = {
        {.name = "Esc while the door closes",
         .tail = "",
         .setUp =
             [](test::Pc& pc) {
                 Typed(pc, "x{Esc}");
                 NoEffect(pc, sim::CdRequest::CloseTray);
             },
         .screen = {"Tür geöffnet.", "Schließe Tür ...", "Fehler: Abbruch durch Benutzer.", ""},
         .requests = "status eject status+ close status",
         .exitCode = 7},
        {.name = "the first status request",
         .tail = "",
         .setUp = answers(CdRequest::DriveStatus, {CdAnswer::Error(2)}),
         .screen = {"Fehler: Laufwerk nicht bereit", ""},
         .requests = "status",
         .exitCode = 5},
        {.name = "the eject request",
         .tail = "",
         .setUp = answers(CdRequest::Eject, {CdAnswer::Error(2)}),
         .screen = {"Öffne Tür ...", "Fehler: Laufwerk nicht bereit", ""},
         .requests = "status eject",
         .exitCode = 5},
        {.name = "a status request while the door opens",
         .tail = "",
         .setUp = answers(CdRequest::DriveStatus, {own, CdAnswer::Error(12), own}),
         .screen = {"Öffne Tür ...", "Fehler: Genereller Fehler", ""},
         .requests = "status eject status",
         .exitCode = 6},
        {.name = "a status request while the prompt waits",
         .tail = "",
         .setUp =
             [](test::Pc& pc) {
                 pc.scenario.cdDrives['E'].answers[CdRequest::DriveStatus] = {CdAnswer::Own(), CdAnswer::Own(),
                                                                              CdAnswer::Error(2)};
             },
         .screen = {"Tür geöffnet.", Prompt, "Fehler: Laufwerk nicht bereit", ""},
         .requests = "status eject status+",
         .exitCode = 5},
        {.name = "the close request",
         .tail = "",
         .setUp = answers(CdRequest::CloseTray, {CdAnswer::Error(2)}),
         .screen = {"Tür geöffnet.", "Schließe Tür ...", "Fehler: Laufwerk nicht bereit", ""},
         .requests = "status eject status+ close",
         .exitCode = 5},
        {.name = "a status request while the door closes",
         .tail = "",
         .setUp = answers(CdRequest::DriveStatus, {own, own, own, CdAnswer::Error(6)}),
         .screen = {"Tür geöffnet.", "Schließe Tür ...", "Fehler: Seek-Fehler", ""},
         .requests = "status eject status+ close status",
         .exitCode = 6},
        {.name = "an error code without its text",
         .tail = "",
         .setUp = answers(CdRequest::Eject, {CdAnswer::Error(0x55)}),
         .screen = {"Öffne Tür ...", "Fehler: Unbekannter Fehlercode", ""},
         .requests = "status eject",
         .exitCode = 6},
        {.name = "no media at the eject request",
         .tail = "",
         .setUp = answers(CdRequest::Eject, {CdAnswer::Error(14)}),
         .screen = {"Öffne Tür ...", "Fehler: Kein Medium eingelegt", ""},
         .requests = "status eject",
         .exitCode = 5},
    };
    for (const FlowCase& c : cases) {
        test::Pc pc;
        pc.Tail(c.tail);
        c.setUp(pc);
        sim::RunResult result = RunLidra(pc);
        ASSERT_EQ(result.failure, "") << c.name;
        EXPECT_TRUE(result.exited) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_SCREEN(result, AfterUsage(true, c.screen)) << c.name;
        EXPECT_EQ(RequestTrail(result), c.requests) << c.name;
    }
}

// The tick of the first device request of `kind` (command, control code).
std::optional<uint32_t> FirstRequestTick(const sim::RunResult& result, uint8_t command, uint8_t control) {
    for (const sim::LogEntry& request : harness::DeviceRequests(result))
        if (request.header.size() > 2 && static_cast<uint8_t>(request.header[2]) == command &&
            !request.controlBlock.empty() && static_cast<uint8_t>(request.controlBlock[0]) == control)
            return request.tick;
    return std::nullopt;
}

// The INT 16h calls that follow the eject request in the log.
unsigned KeyboardCallsAfterTheEject(const sim::RunResult& result) {
    bool ejected = false;
    unsigned calls = 0;
    for (const sim::LogEntry& entry : result.log) {
        if (entry.kind == sim::LogEntry::Kind::DeviceRequest && entry.controlBlock.size() == 1 &&
            entry.controlBlock[0] == 0)
            ejected = true;
        if (ejected && entry.kind == sim::LogEntry::Kind::Interrupt && entry.number == 0x16) ++calls;
    }
    return calls;
}

// A drive that never reports its door open (DOSBox's is one; an eject that
// the extension refuses leaves the door shut too): after 180 ticks, about
// ten seconds, the run ends with a message instead of waiting for ever.
// Midnight, where the tick count returns to 0, does not cut the wait short.
TEST(LidraDoorWait, ADoorThatNeverReportsItselfOpenEndsTheWaitAfter180Ticks) {
    struct Case {
        const char* name;
        const char* tail;
        uint32_t startTicks;
        bool refused;
    } cases[] = {
        {"the door stays shut", "", 1000, false},
        {"/NL", " /NL", 1000, false},
        {"across midnight", "", sim::timing::TicksPerDay - 60, false},
        {"the extension refuses the eject request", "", 1000, true},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.Tail(c.tail);
        Typed(pc, "x");
        pc.scenario.clock.startTicks = c.startTicks;
        NoEffect(pc, sim::CdRequest::Eject);
        if (c.refused) pc.scenario.cdDrives['E'].answers[sim::CdRequest::Eject] = {sim::CdAnswer::Refused()};
        sim::RunResult result = RunLidra(pc);
        ASSERT_EQ(result.failure, "") << c.name;
        EXPECT_EQ(result.exitCode, 6) << c.name << ": a door that does not open";
        EXPECT_SCREEN(result, AfterUsage(std::string(c.tail).empty(),
                                         {"Öffne Tür ...", "Fehler: Tür öffnet sich nicht", ""}))
            << c.name;
        EXPECT_EQ(RequestTrail(result), "status eject status+") << c.name;
        std::optional<uint32_t> eject = FirstRequestTick(result, 12, 0);
        ASSERT_TRUE(eject) << c.name;
        uint32_t lastPoll = harness::DeviceRequests(result).back().tick;
        EXPECT_GE(lastPoll - *eject, 179u) << c.name;
        EXPECT_LE(lastPoll - *eject, 181u) << c.name;
        EXPECT_EQ(KeyboardCallsAfterTheEject(result), 0u) << c.name << ": no key is looked at while the door opens";
    }
}

// Ctrl-Break while the door opens (where nothing is written and no key is
// read), while the prompt waits and while the door closes; and where a key
// is read, Ctrl-C and the word that Ctrl-Break leaves when its interrupt
// went elsewhere, which are never taken for the key (no close request at
// the prompt, no Esc needed while the door closes): "^C" behind the
// line's text, exit code 255, the exit chain run, the vectors back.
TEST(LidraBreak, CtrlBreakAndCtrlCInEachWaitEndWith255AndPutEverythingBack) {
    struct Case {
        std::string name;
        PcSetUp setUp;
        std::vector<std::string> screen;
        std::string requests;
        uint32_t fewestTicks;  // the break came during the wait
    };
    auto breakAt60 = [](PcSetUp more) {
        return [more](test::Pc& pc) {
            if (more) more(pc);
            pc.scenario.events.push_back(sim::Event::BreakAt(60));
        };
    };
    std::vector<Case> cases = {
        {"Ctrl-Break while the door opens", breakAt60([](test::Pc& pc) {
             Typed(pc, "x");  // stays unread
             NoEffect(pc, sim::CdRequest::Eject);
         }),
         {"Öffne Tür ...^C"}, "status eject status+", 60},
        {"Ctrl-Break while the prompt waits", breakAt60(nullptr), {"Tür geöffnet.", Prompt + "^C"},
         "status eject status+", 60},
        {"Ctrl-Break while the door closes", breakAt60([](test::Pc& pc) {
             Typed(pc, "x");
             NoEffect(pc, sim::CdRequest::CloseTray);
         }),
         {"Tür geöffnet.", "Schließe Tür ...^C"}, "status eject status+ close status+", 60},
    };
    for (std::string key : {"{Ctrl-C}", "{0000}"}) {
        cases.push_back({key + " at the prompt",
                         [key](test::Pc& pc) { WhenShown(pc, "entnehmen, dann", "the key", test::Keys(key)); },
                         {"Tür geöffnet.", Prompt + "^C"}, "status eject status+", 0});
        cases.push_back({key + " while the door closes",
                         [key](test::Pc& pc) {
                             Typed(pc, "x");
                             NoEffect(pc, sim::CdRequest::CloseTray);
                             WhenShown(pc, "Schließe Tür", "the key", test::Keys(key));
                         },
                         {"Tür geöffnet.", "Schließe Tür ...^C"}, "status eject status+ close status", 0});
    }
    for (const Case& c : cases) {
        test::Pc pc;
        c.setUp(pc);
        sim::RunResult result = RunLidra(pc);
        ASSERT_EQ(result.failure, "") << c.name;
        ASSERT_TRUE(result.exited) << c.name;
        EXPECT_EQ(result.exitCode, 255) << c.name;
        EXPECT_SCREEN(result, AfterUsage(true, c.screen)) << c.name;
        EXPECT_EQ(RequestTrail(result), c.requests) << c.name;
        EXPECT_GE(result.ticks, c.fewestTicks) << c.name;
        EXPECT_EQ(result.cursorShape, result.cursorShapeAtStart) << c.name;
        for (uint8_t vector : {0x1B, 0x23, 0x24})
            EXPECT_EQ(harness::VectorIn(result.vectorsAtEnd, vector), harness::VectorIn(result.vectorsAtStart, vector))
                << c.name << ": INT " << test::Hex4(vector);
        EXPECT_EQ(result.vectorsAtEnd, result.vectorsAtStart) << c.name;
    }
}

TEST(Lidra, HelpShowsTheNoticeAndTheCallAndNothingElse) {
    for (const char* tail : {" /?", " /? /NL", " /NL/?", " F: /?"}) {
        test::Pc pc;
        pc.Tail(tail);
        sim::RunResult result = RunLidra(pc);
        ASSERT_EQ(result.failure, "") << tail;
        std::vector<std::string> shown = test::ScreenLines(result);
        ASSERT_GE(shown.size(), Banner.size()) << tail;
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + Banner.size()), Banner) << tail;
        // 15 lines of notice, an empty one, the call with the drive, and
        // an empty line, the cursor below them.
        ASSERT_EQ(shown.size(), Banner.size() + 19) << tail;
        EXPECT_EQ(result.cursorRow, Banner.size() + 19) << tail;
        EXPECT_EQ(result.cursorColumn, 0) << tail;
        EXPECT_EQ(shown[Banner.size() + 14], "    12345 Musterstadt") << tail;
        EXPECT_EQ(std::vector<std::string>(shown.end() - 4, shown.end()),
                  (std::vector<std::string>{"", "Aufruf: LIDRA [Laufwerk:] [/NL]",
                                            "Ohne Laufwerk öffnet Lidra die Tür des ersten CD-ROM-Laufwerks.", ""}))
            << tail;
        for (const std::string& line : shown) EXPECT_EQ(line.find("LIDRA /?"), std::string::npos) << "no usage text";
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(RequestTrail(result), "") << tail << ": no device request";
    }
}

TEST(Lidra, UsageTextDropsTheHintLineWithNl) {
    struct Case {
        const char* tail;
        bool hint;
    } cases[] = {{"", true}, {" /NL", false}, {" /nl", false}, {" /Nl  ", false}};
    for (const Case& c : cases) {
        test::Pc pc;
        pc.Tail(c.tail).EmptyCdDrive();
        sim::RunResult result = RunLidra(pc);
        EXPECT_SCREEN(result, AfterUsage(c.hint, {NoDisc, ""})) << "tail " << c.tail;
        EXPECT_EQ(result.exitCode, 5) << "tail " << c.tail;
    }
}

// A switch that Lidra does not know ends the run after the usage text,
// before any device request, with exit code 3: the door stays as it is.
TEST(Lidra, AnUnknownSwitchEndsTheRunBeforeTheDoorIsTouched) {
    struct Case {
        const char* tail;
        bool hint, driveHint;  // the usage text's /NL and drive lines
    } cases[] = {{" /X", true, true},     {" /N", true, true},     {" /NLX", true, true},   {" /?x", true, true},
                 {" /nl ?", true, true},  {" /", true, true},      {" /NL /NL", false, true},
                 {" /NL/", false, true},  {" F: /X", true, false}, {" F:/NLX", true, false}, {" /NL x", true, true}};
    for (const Case& c : cases) {
        test::Pc pc;
        pc.Tail(c.tail);
        Typed(pc, "x");
        sim::RunResult result = RunLidra(pc);
        ASSERT_EQ(result.failure, "") << c.tail;
        EXPECT_EQ(result.exitCode, 3) << c.tail;
        EXPECT_SCREEN(result, AfterUsage(c.hint, {"Fehler: Unbekannter Parameter", ""}, c.driveHint)) << c.tail;
        EXPECT_EQ(RequestTrail(result), "") << c.tail << ": no device request";
    }
    // Known parts, in any case and with blanks between them, run as usual.
    for (const char* tail : {" /nl", " F: /NL", "F:/NL", " /NL  "}) {
        test::Pc pc;
        pc.Tail(tail).SecondCdDrive();
        sim::RunResult result = RunLidra(pc);
        EXPECT_NE(result.exitCode, 3) << tail;
        EXPECT_NE(RequestTrail(result), "") << tail;
    }
}

}  // namespace

namespace {

// Every DOS call that can fail fails in turn, once or from then on: each
// run still ends through DOS with exit code 0 (done). The screen is the
// console's; the run time's memory resize is a DOS call that can fail.
TEST(LidraFaultSweep, EveryFailingDosCallEndsInAnOrderlyExit) {
    for (const char* tail : {"", " /?", " /NL"})
        for (bool persistent : {false, true}) {
            test::FaultSweep sweep;
            sweep.label = std::string("LIDRA") + tail;
            sweep.setUp = [tail](test::Pc& pc) {
                pc.Tail(tail).Program("LIDRA.COM");
                Typed(pc, "x");
            };
            sweep.program = LidraProgram;
            sweep.persistent = persistent;
            sweep.codeAsShown = true;
            EXPECT_GE(test::RunFaultSweep(sweep), 1u) << "the sweep reached the program's calls: " << tail;
        }
}

// Every device request fails in turn, once or from then on: no retry,
// the run ends at once with the status text behind "Fehler: " and exit
// code 5 (not ready); a request that fails is the last one sent.
TEST(LidraFaultSweep, EveryFailingDeviceRequestEndsTheRunWithItsStatusText) {
    for (const char* tail : {"", " /NL"})
        for (bool persistent : {false, true}) {
            test::FaultSweep sweep;
            sweep.label = std::string("LIDRA") + tail;
            sweep.setUp = [tail](test::Pc& pc) {
                pc.Tail(tail).Program("LIDRA.COM");
                Typed(pc, "x");
            };
            sweep.program = LidraProgram;
            sweep.source = sim::FaultSource::CdromExtension;
            sweep.persistent = persistent;
            sweep.error = 2;
            sweep.exitCodes = {0, 5};
            sweep.codeAsShown = true;
            sweep.check = [label = sweep.label](const sim::RunResult& result, unsigned n) {
                if (!result.faultFired) return;
                std::vector<sim::LogEntry> requests = harness::DeviceRequests(result);
                ASSERT_EQ(requests.size(), n) << label << ", request " << n;
                EXPECT_EQ(requests.back().detail, "fault injected") << label << ", request " << n;
                // The message stands on a line of its own, below the
                // status line it followed, an empty line behind it.
                std::vector<std::string> lines = test::ScreenLines(result);
                ASSERT_GE(lines.size(), 2u);
                EXPECT_EQ(lines.back(), "") << label << ", request " << n;
                EXPECT_EQ(lines[lines.size() - 2], "Fehler: Laufwerk nicht bereit") << label << ", request " << n;
            };
            // status, eject, status, and without /NL status, close, status
            EXPECT_EQ(test::RunFaultSweep(sweep), std::string(tail).empty() ? 6u : 3u) << tail;
        }
}

}  // namespace

namespace {

TEST(LidraBreak, CtrlBreakDuringOutputEndsWith255AndPutsTheCursorBack) {
    test::Pc pc;
    pc.Tail(" /?").Program("LIDRA.COM");
    pc.scenario.events = {sim::Event::BreakOn("Lidra  Version")};
    sim::RunResult result = harness::Run(pc.scenario, LidraProgram);
    ASSERT_TRUE(result.exited) << result.failure;
    EXPECT_EQ(result.exitCode, 255);
    std::vector<std::string> expected = Banner;
    expected.push_back("^C");
    EXPECT_SCREEN(result, expected);
    EXPECT_EQ(result.vectorsAtEnd, result.vectorsAtStart);
    EXPECT_EQ(result.cursorShape, result.cursorShapeAtStart);
}

// The screen that both programs write comes from the console: video
// memory in attribute 07h, nothing through DOS's handles.
TEST(LidraScreen, ComesFromTheConsoleOnEveryAdapter) {
    for (sim::Adapter adapter : {sim::Adapter::Mda, sim::Adapter::Cga, sim::Adapter::Ega, sim::Adapter::Vga}) {
        test::Pc pc;
        pc.Tail(" /NL").Program("LIDRA.COM");
        pc.scenario.video.adapter = adapter;
        pc.scenario.video.attribute = 0x1E;  // what the shell left
        sim::RunResult result = harness::Run(pc.scenario, LidraProgram);
        EXPECT_SCREEN(result, AfterUsage(false, {"Tür geöffnet.", "Bitte CD entnehmen.", ""})) << int(adapter);
        EXPECT_TRUE(harness::Calls(result, 0x21, 0x40).empty()) << int(adapter);
        EXPECT_EQ(result.standardOutput, "") << int(adapter);
        // Every written cell and every scrolled-in one in 07h; the cells
        // never touched keep the shell's attribute.
        EXPECT_EQ(static_cast<uint8_t>(result.screen[1]), 0x1E) << int(adapter) << ": row 0 holds only CR LF";
        EXPECT_EQ(static_cast<uint8_t>(result.screen[2 * 80 + 1]), 0x07) << int(adapter);
    }
}

}  // namespace

namespace {

using test::DriveChecks;
using test::RequestDrives;

// A PC with the CD drives E: (no disc) and F: (a disc). Without a drive on
// the command line Lidra works on the first, E:; a drive that the
// extension reports as a CD drive (150Bh) gets every request; any other
// name ends the run before the first request, with a message and exit
// code 4 (as no usable extension does; the empty E: ends with 5). The
// usage text drops its drive hint when a drive is named.
TEST(LidraDrives, TheNamedCdDriveOrTheFirst) {
    struct Case {
        const char* name;
        const char* tail;
        PcSetUp setUp;
        std::vector<std::string> screen;  // below the usage text
        bool nlHint, driveHint;
        uint8_t exitCode;
        std::string requests, drives, checks;
    } cases[] = {
        {.name = "no drive named: E:, without a disc",
         .tail = " /NL",
         .setUp = nullptr,
         .screen = {NoDisc, ""},
         .nlHint = false,
         .driveHint = true,
         .exitCode = 5,
         .requests = "status",
         .drives = "4",
         .checks = ""},
        {.name = "F: /NL opens F:'s door",
         .tail = " F: /NL",
         .setUp = nullptr,
         .screen = {"Tür geöffnet.", "Bitte CD entnehmen.", ""},
         .nlHint = false,
         .driveHint = false,
         .exitCode = 0,
         .requests = "status eject status",
         .drives = "5",
         .checks = "5"},
        {.name = "f without a colon, and a key closes the door again",
         .tail = " f",
         .setUp = [](test::Pc& pc) { Typed(pc, "x"); },
         .screen = {"Tür geöffnet.", "Tür geschlossen."},
         .nlHint = true,
         .driveHint = false,
         .exitCode = 0,
         .requests = "status eject status+ close status",
         .drives = "5",
         .checks = "5"},
        {.name = "E: named",
         .tail = "  E:  /NL",
         .setUp = nullptr,
         .screen = {NoDisc, ""},
         .nlHint = false,
         .driveHint = false,
         .exitCode = 5,
         .requests = "status",
         .drives = "4",
         .checks = "4"},
        {.name = "G:, beyond the extension's drives",
         .tail = " G: /NL",
         .setUp = nullptr,
         .screen = {"Fehler: G: ist kein CD-ROM-Laufwerk.", ""},
         .nlHint = false,
         .driveHint = false,
         .exitCode = 4,
         .requests = "",
         .drives = "",
         .checks = "6"},
        {.name = "c:, the hard disk",
         .tail = " c:",
         .setUp = nullptr,
         .screen = {"Fehler: c: ist kein CD-ROM-Laufwerk.", ""},
         .nlHint = true,
         .driveHint = false,
         .exitCode = 4,
         .requests = "",
         .drives = "",
         .checks = "2"},
        {.name = "a word, not a drive letter",
         .tail = " EF /NL",
         .setUp = nullptr,
         .screen = {"Fehler: EF ist kein CD-ROM-Laufwerk.", ""},
         .nlHint = false,
         .driveHint = false,
         .exitCode = 4,
         .requests = "",
         .drives = "",
         .checks = ""},
        {.name = "a digit",
         .tail = " 1:",
         .setUp = nullptr,
         .screen = {"Fehler: 1: ist kein CD-ROM-Laufwerk.", ""},
         .nlHint = true,
         .driveHint = false,
         .exitCode = 4,
         .requests = "",
         .drives = "",
         .checks = "208"},
        {.name = "no extension: its message comes first",
         .tail = " F:",
         .setUp = [](test::Pc& pc) { pc.scenario.cdromExtension.reset(); },
         .screen = {"Fehler: CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden", ""},
         .nlHint = true,
         .driveHint = false,
         .exitCode = 4,
         .requests = "",
         .drives = "",
         .checks = ""},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.EmptyCdDrive().SecondCdDrive().Tail(c.tail);
        if (c.setUp) c.setUp(pc);
        sim::RunResult result = RunLidra(pc);
        ASSERT_EQ(result.failure, "") << c.name;
        EXPECT_TRUE(result.exited) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_SCREEN(result, AfterUsage(c.nlHint, c.screen, c.driveHint)) << c.name;
        EXPECT_EQ(RequestTrail(result), c.requests) << c.name;
        EXPECT_EQ(RequestDrives(result), c.drives) << c.name;
        EXPECT_EQ(DriveChecks(result), c.checks) << c.name;
    }
}

}  // namespace
