// Torvi's start, options, NCD checks and exit path, run on the simulated PC.
#include "torvi/torvi.h"

#include <gtest/gtest.h>

#include <set>

#include "harness/run.h"
#include "redirector/control_block.h"
#include "redirector/redirector.h"
#include "sim/keyboard_bios.h"
#include "sim/machine.h"
#include "support/fault_sweep.h"
#include "support/scenario_builder.h"
#include "support/texts.h"

namespace {

using test::Pc;
using test::Screen;

const std::vector<std::string>& BannerLines = test::TorviBanner;
using test::Lines;

sim::RunResult RunTorvi(const Pc& pc) { return harness::Run(pc.scenario, TorviProgram); }

TEST(TorviHelp, ShowsBannerAndFourteenHelpLinesWithoutLookingAtNcd) {
    Pc pc;
    pc.Tail(" /?").Environment({"PATH=C:\\DOS"});  // NCD not set
    sim::RunResult result = RunTorvi(pc);
    ASSERT_EQ(result.failure, "");
    EXPECT_SCREEN(result, Lines(BannerLines, test::TextLines("torvi_help.txt")));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.target, "E:\\TREEINFO.NCD");
    EXPECT_TRUE(harness::Calls(result, 0x21, 0x43).empty()) << "the help run touches no file";
}

// A mistyped switch, a word without a switch character, a switch given
// twice: the help, then the error, exit code 3, and nothing changed: no
// file looked at, no device request, the target as it was.
TEST(TorviOptions, AnUnknownPartOfTheCommandLineShowsTheHelpAndChangesNothing) {
    for (const char* tail : {" /OF", " OFF", " -OFF", " /OFFX", " /H", " -?", " /", " /OFF /OFF", " /CHANGE x",
                             " x/OFF", " /?x", " /EJECT/", " /OFF /CHANGE /EJECTX", " /? /X", " / OFF"}) {
        Pc pc;
        pc.Tail(tail);
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
        sim::RunResult result = RunTorvi(pc);
        ASSERT_EQ(result.failure, "") << tail;
        EXPECT_EQ(result.exitCode, 3) << tail;
        EXPECT_SCREEN(result, Lines(Lines(BannerLines, test::TextLines("torvi_help.txt")),
                                    {"Fehler: Unbekannter Parameter !", ""}))
            << tail;
        EXPECT_EQ(result.target, "C:\\NCD\\ALT.NCD") << tail;
        EXPECT_TRUE(harness::Calls(result, 0x21, 0x43).empty()) << tail << ": no file looked at";
        EXPECT_TRUE(harness::DeviceRequests(result).empty()) << tail << ": no device request";
    }
    // Known switches in any case, blanks around and between them, run.
    for (const char* tail : {" /off", "/OFF", " /Off  ", " /OFF/EJECT", "  /EJECT   /OFF "}) {
        Pc pc;
        pc.Tail(tail);
        sim::RunResult result = RunTorvi(pc);
        EXPECT_EQ(result.exitCode, 0) << tail;
        EXPECT_SCREEN(result, Lines(BannerLines, {"E:\\TREEINFO.NCD wird durch E:\\TREEINFO.NCD ersetzt.", ""}))
            << tail;
    }
}

TEST(TorviHelp, WithoutRedirectorReportsItMissingFirst) {
    for (const char* tail : {" /?", "", " /OFF", " /CHANGE"}) {
        Pc pc;
        pc.Tail(tail).NoRedirector();
        sim::RunResult result = RunTorvi(pc);
        EXPECT_SCREEN(result, (Lines(BannerLines, {"Fehler: Velmar ist nicht installiert !", ""}))) << "tail " << tail;
        EXPECT_EQ(result.exitCode, 3) << "tail " << tail;
        EXPECT_TRUE(result.exited);
    }
}

TEST(TorviHelp, DamagedRedirectorBlockCountsAsMissing) {
    Pc pc;
    pc.Tail(" /?");
    pc.scenario.redirector->block[83] = 't';  // UpperName damaged
    sim::RunResult result = RunTorvi(pc);
    EXPECT_SCREEN(result, (Lines(BannerLines, {"Fehler: Velmar ist nicht installiert !", ""})));
    EXPECT_EQ(result.exitCode, 3);
}

struct NcdCase {
    std::vector<std::string> environment;
    const char* message;  // empty: accepted
};

void PrintTo(const NcdCase& c, std::ostream* out) {
    for (const std::string& entry : c.environment) *out << test::Shown(entry) << " ";
}

class TorviNcd : public testing::TestWithParam<NcdCase> {};

// /OFF shows whether NCD passed: it reports the target only after the
// checks. A fault of NCD is one of the set-up (exit code 3), /OFF done 0.
TEST_P(TorviNcd, EachFaultEndsWithItsMessageAndLeavesTheTarget) {
    const NcdCase& c = GetParam();
    Pc pc;
    pc.Tail(" /OFF").Environment(c.environment);
    pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\OLD.NCD");
    sim::RunResult result = RunTorvi(pc);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.exitCode, *c.message != '\0' ? 3 : 0);
    if (*c.message != '\0') {
        EXPECT_SCREEN(result, (Lines(BannerLines, {std::string("Fehler: ") + c.message + " !", ""})));
        EXPECT_EQ(result.target, "C:\\NCD\\OLD.NCD");
    } else {
        EXPECT_EQ(result.target, "E:\\TREEINFO.NCD");
    }
}

const std::string Dir52 = "C:\\" + std::string(48, 'D') + "\\";  // 52 characters with its backslash

INSTANTIATE_TEST_SUITE_P(
    Faults, TorviNcd,
    testing::Values(NcdCase{{"PATH=C:\\"}, "Environment-Variable NCD ist nicht gesetzt"},
                    NcdCase{{"NCD="}, "Environment-Variable NCD ist nicht gesetzt"},
                    NcdCase{{"ncd=C:\\NCD"}, "Environment-Variable NCD ist nicht gesetzt"},
                    NcdCase{{"NCDX=C:\\NCD"}, "Environment-Variable NCD ist nicht gesetzt"},
                    NcdCase{{"NCD=C:"}, "Environment-Variable NCD ist zu kurz"},
                    NcdCase{{"NCD=X"}, "Environment-Variable NCD ist zu kurz"},
                    NcdCase{{"NCD=1:\\NCD"}, "Environment-Variable NCD enthält keinen gültigen Laufwerksbezeichner"},
                    NcdCase{{"NCD=CC\\NCD"}, "Environment-Variable NCD enthält keinen gültigen Laufwerksbezeichner"},
                    NcdCase{{"NCD=ä:\\NCD"}, "Environment-Variable NCD enthält keinen gültigen Laufwerksbezeichner"},
                    NcdCase{{"NCD=C:NCD"}, "Environment-Variable NCD enthält kein absolutes Verzeichnis"},
                    NcdCase{{"NCD=" + Dir52.substr(0, 51) + "X"}, "Environment-Variable NCD ist zu lang"},
                    NcdCase{{"NCD=C:\\" + std::string(300, 'N')}, "Environment-Variable NCD ist zu lang"},
                    NcdCase{{"NCD=" + Dir52}, ""}, NcdCase{{"NCD=" + Dir52.substr(0, 51)}, ""},
                    NcdCase{{"NCD=c:\\"}, ""}, NcdCase{{"NCD=c:\\does\\not\\exist"}, ""}));

TEST(TorviNcd, ValueIsUpperCasedAndEndsInABackslash) {
    struct Case {
        const char* value;
        const char* dir;
    } cases[] = {{"c:\\ncd", "C:\\NCD\\"},
                 {"C:\\", "C:\\"},
                 {"d:\\cd listen\\\\", "D:\\CD LISTEN\\\\"},
                 {"c:\\größe", "C:\\GRÖßE\\"}};
    for (const Case& c : cases) {
        Pc pc;
        pc.Environment({std::string("NCD=") + c.value});
        sim::RunResult result = test::RunInProgram(pc.scenario, [] {
            torvi::ReadReplacementDir();
            harness::Note(std::string(torvi::ReplacementDir.Data(), torvi::ReplacementDir.Length()));
        });
        ASSERT_EQ(result.notes.size(), 1u) << c.value << ": " << result.standardOutput;
        EXPECT_EQ(test::Shown(result.notes[0]), c.dir);
    }
}

TEST(TorviOff, PointsTheDriveBackAtItsOwnTreeFileAndSaysSo) {
    for (const char* tail : {" /OFF", " /off", " /Off /EJECT", "/OFF/CHANGE"}) {
        Pc pc;
        pc.Tail(tail);
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\SOMECD.NCD");
        sim::RunResult result = RunTorvi(pc);
        EXPECT_SCREEN(result, (Lines(BannerLines, {"E:\\TREEINFO.NCD wird durch E:\\TREEINFO.NCD ersetzt.", ""})))
            << "tail " << tail;
        EXPECT_EQ(result.target, "E:\\TREEINFO.NCD");
        EXPECT_EQ(result.exitCode, 0);
    }
}

TEST(TorviOff, ReportsTheDriveLetterAsTheRedirectorStoresIt) {
    Pc pc;
    pc.Tail(" /OFF");
    pc.scenario.redirector = sim::RedirectorSetup::Watching('e', "C:\\NCD\\X.NCD");
    sim::RunResult result = RunTorvi(pc);
    EXPECT_SCREEN(result, (Lines(BannerLines, {"e:\\TREEINFO.NCD wird durch e:\\TREEINFO.NCD ersetzt.", ""})));
    EXPECT_EQ(result.target, "e:\\TREEINFO.NCD");
}

TEST(TorviOff, RedirectorThatVanishesBeforeTheWriteEndsWithCannotSet) {
    // The block passes the start-up check but is damaged before /OFF writes:
    // here the test body damages it, as a misbehaving resident program would.
    Pc pc;
    pc.Tail(" /OFF");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        if (!redirector::FindRedirector()) return;
        pc::WriteByte(pc::FarPtr{0x0120 + 70, 0x0700}, 'T');
        torvi::ReadReplacementDir();
        torvi::ApplyTarget("");
    });
    EXPECT_SCREEN(result, (std::vector<std::string>{"Fehler: Kann Velmar nicht einstellen !", ""}));
    EXPECT_EQ(result.exitCode, 3);
}

TEST(TorviRun, WithoutOptionsChecksRedirectorAndNcdBeforeTakingTheListBuffer) {
    struct Case {
        bool redirector;
        const char* ncd;
        bool listBuffer;
        int exitCode;  // the example list written, or a fault of the set-up
    } cases[] = {{true, "NCD=C:\\NCD", true, 1}, {true, "NCD=C:", false, 3}, {false, "NCD=C:\\NCD", false, 3}};
    for (const Case& c : cases) {
        Pc pc;
        pc.Environment({c.ncd});
        if (!c.redirector) pc.NoRedirector();
        sim::RunResult result = RunTorvi(pc);
        EXPECT_TRUE(result.exited) << result.failure;
        EXPECT_EQ(harness::Calls(result, 0x21, 0x48).size(), c.listBuffer ? 1u : 0u) << c.ncd;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.ncd;
    }
}

// With the buffer the run goes on to the list, here missing on C:\NCD.
const std::vector<std::string> ListMissing = {"Datei C:\\NCD\\TORVI.INI nicht gefunden !", "Lege Beispieldatei an ..."};

// The watched drive's letter is read once, by the installation check at
// the start of the run: a resident program that writes another letter into
// the block afterwards sends neither the probes nor the closing line to
// that drive.
TEST(TorviRun, ReadsTheWatchedDriveOnceAtTheStart) {
    Pc pc;
    pc.disk.Write("NCD/TORVI.INI", "KEY=\\KEY.TXT\r\nNCD=BEISPIEL\r\nNAM=Beispiel CD-ROM\r\n");
    pc.disc.Write("KEY.TXT", "k");
    pc.scenario.events.push_back(sim::Event::AtStep(1, "a resident program", [](sim::Machine& machine) {
        static pc::FarPtr previous;
        previous = machine.Vector(0x21);
        pc::FarPtr hook{0x0000, 0x0600};
        static int checks;
        checks = 0;
        machine.PlaceCode(hook, [&machine](pc::Registers& regs) {
            // From the second check on the block names drive F:.
            uint32_t block = machine.Setup().redirector->blockAddress.Linear();
            if (regs.ax == redirector::InstallationCheck && ++checks == 2)
                machine.Poke(block + redirector::DriveLetterOffset, 'F');
            machine.CallHandler(previous, 0x21, regs);
        });
        machine.SetVector(0x21, hook);
    }));
    sim::RunResult result = RunTorvi(pc);
    EXPECT_SCREEN(result, (Lines(BannerLines, {"CD-ROM \"Beispiel CD-ROM\" eingestellt.", "",
                                               "E:\\TREEINFO.NCD wird durch C:\\NCD\\BEISPIEL.NCD ersetzt.", ""})));
    EXPECT_EQ(result.target, "C:\\NCD\\BEISPIEL.NCD");
    EXPECT_GE(harness::Calls(result, 0x21, 0x20).size(), 2u) << "the block was checked again after the letter changed";
}

TEST(TorviRun, TheListBufferComesFromADosBlockOfItsOwnOrTheRunEndsWithAMessage) {
    struct Case {
        uint16_t memoryTop;
        std::vector<std::string> screen;
        int exitCode;  // the example list written (1), or too little memory (8)
    } cases[] = {
        {0xA000, Lines(BannerLines, ListMissing), 1},
        {0x2000 + 0xF62, Lines(BannerLines, ListMissing), 1},  // just enough: 64 KiB for the program and 63000 bytes
        {0x2000 + 0xF61, Lines(BannerLines, {"Fehler: Zu wenig Speicher für die CD-Liste !", ""}), 8},
        {0x2000, Lines(BannerLines, {"Fehler: Zu wenig Speicher für die CD-Liste !", ""}), 8},
    };
    for (const Case& c : cases) {
        Pc pc;
        pc.scenario.memoryTop = c.memoryTop;
        sim::RunResult result = RunTorvi(pc);
        EXPECT_SCREEN(result, (c.screen)) << std::hex << c.memoryTop;
        EXPECT_EQ(result.exitCode, c.exitCode) << std::hex << c.memoryTop;
        std::vector<sim::LogEntry> allocations = harness::Calls(result, 0x21, 0x48);
        ASSERT_EQ(allocations.size(), 1u);
        EXPECT_EQ(allocations[0].in.bx, (63000 + 15) / 16);
        if (!allocations[0].out.Carry()) {
            EXPECT_GE(allocations[0].out.ax, 0x2000) << "above the program's 64 KiB";
        }
    }
}

TEST(TorviRun, DiscChangeRequestFromTheCommandLine) {
    struct Case {
        const char* tail;
        torvi::DiscChange expected;
    } cases[] = {
        {"", torvi::DiscChange::None},
        {" /CHANGE", torvi::DiscChange::CloseByCommand},
        {" /change", torvi::DiscChange::CloseByCommand},
        {" /EJECT", torvi::DiscChange::EjectOnly},
        {" /EJECT /CHANGE", torvi::DiscChange::CloseByCommand},
        {" /CHANGE/EJECT", torvi::DiscChange::CloseByCommand},
        {" /CHANGEX /EJECT", torvi::DiscChange::EjectOnly},
        {" /EJECTED", torvi::DiscChange::None},
    };
    for (const Case& c : cases) {
        Pc pc;
        pc.Tail(c.tail);
        sim::RunResult result = test::RunInProgram(
            pc.scenario, [] { harness::Note(std::to_string(static_cast<int>(torvi::RequestedDiscChange()))); });
        ASSERT_EQ(result.notes.size(), 1u);
        EXPECT_EQ(result.notes[0], std::to_string(static_cast<int>(c.expected))) << "tail " << c.tail;
    }
}

TEST(TorviStart, HooksItsVectorsAndPutsEveryOneBackAtTheEnd) {
    for (const char* tail : {" /?", " /OFF", ""}) {
        Pc pc;
        pc.Tail(tail);
        sim::RunResult result = RunTorvi(pc);
        ASSERT_TRUE(result.exited) << result.failure;
        // The vectors that the program pointed at handlers of its own:
        // Ctrl-Break (the console), Ctrl-C and critical error (the run time).
        std::set<int> hooked;
        for (const sim::LogEntry& set : harness::Calls(result, 0x21, 0x25))
            if (set.in.DsDx().segment == sim::layout::PrefixSegment) hooked.insert(set.in.al());
        EXPECT_EQ(hooked, (std::set<int>{0x1B, 0x23, 0x24})) << "tail " << tail;
        EXPECT_EQ(result.vectorsAtEnd, result.vectorsAtStart) << "tail " << tail;
        // One DOS exit, with the code of the end in AL: done, or the
        // example list written where the run went on to the missing list.
        std::vector<sim::LogEntry> exits = harness::Calls(result, 0x21, 0x4C);
        ASSERT_EQ(exits.size(), 1u);
        EXPECT_EQ(exits[0].in.al(), *tail == '\0' ? 1 : 0) << "tail " << tail;
    }
}

}  // namespace

namespace {

// Every DOS call that can fail is made to fail in turn, once or from then
// on: each run still ends through DOS with the exit code of its message
// (too little memory for the list buffer, the example list written or
// not, a fault of NCD), never in a crash or a call the PC cannot answer.
TEST(TorviFaultSweep, EveryFailingDosCallEndsInAnOrderlyExit) {
    // The screen is the console's, so the DOS calls that can fail are the
    // run time's memory resize and, without options, the list buffer's
    // allocation.
    struct Case {
        const char* tail;
        std::vector<std::string> environment;
        unsigned failable;
        std::set<int> exitCodes;
    } cases[] = {
        {" /?", {"NCD=C:\\NCD"}, 1, {0}},
        {" /OFF", {"NCD=C:\\NCD"}, 1, {0}},
        {"", {"NCD=C:\\NCD"}, 2, {1, 2, 8}},
        {" /OFF", {"NCD=C:"}, 1, {3}},
    };
    for (const Case& c : cases)
        for (bool persistent : {false, true}) {
            test::FaultSweep sweep;
            sweep.label = std::string("TORVI") + c.tail;
            sweep.setUp = [&](Pc& pc) { pc.Tail(c.tail).Environment(c.environment); };
            sweep.program = TorviProgram;
            sweep.persistent = persistent;
            sweep.exitCodes = c.exitCodes;
            sweep.codeAsShown = true;
            EXPECT_GE(test::RunFaultSweep(sweep), c.failable) << "the sweep reached the program's calls: " << c.tail;
        }
}

}  // namespace

namespace {

// Ctrl-Break while Torvi writes: the console ends the program at the end
// of the write statement, with "^C", a line break and exit code 255, and
// everything the program changed is put back.
TEST(TorviBreak, CtrlBreakDuringOutputEndsWith255AndPutsEverythingBack) {
    for (const char* tail : {" /?", " /OFF"}) {
        Pc pc;
        pc.Tail(tail);
        pc.scenario.events = {sim::Event::BreakOn("Torvi  Version")};
        sim::RunResult result = RunTorvi(pc);
        ASSERT_TRUE(result.exited) << result.failure;
        EXPECT_EQ(result.exitCode, 255) << tail;
        EXPECT_SCREEN(result, (Lines(BannerLines, {"^C"}))) << tail;
        EXPECT_EQ(result.vectorsAtEnd, result.vectorsAtStart) << tail;
        EXPECT_EQ(result.cursorShape, result.cursorShapeAtStart) << tail;
        EXPECT_EQ(result.target, "E:\\TREEINFO.NCD") << tail << ": the break came before /OFF";
    }
}

}  // namespace
