// What the programs do when things go wrong at any point: Ctrl-Break at
// every step, a critical error on every probe, a CD list that cannot be
// opened or read, the redirector vanishing between its check and the
// write, the CD-ROM extension failing every kind of request. Each row
// names a program and a machine; the checks are the same for all rows.
// The table runs on the host build (host_tests) and on the real TORVI.COM
// and LIDRA.COM under the emulated CPU (real_binary_tests): RunRow is each
// executable's own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "harness/result.h"
#include "lidra/lidra.h"
#include "redirector/control_block.h"
#include "rt/cp437.h"
#include "sim/keyboard_bios.h"
#include "sim/machine.h"
#include "support/exit_code_table.h"
#include "support/fault_sweep.h"
#include "support/run_row.h"
#include "support/scenario_builder.h"
#include "torvi/torvi.h"

namespace {

using rt::operator""_cp437;
using test::Pc;
using test::RunRow;

const char* const StartTarget = "C:\\NCD\\ALT.NCD";
const char* const ListFile = "NCD/TORVI.INI";
const char* const List = "KEY=\\KEY.TXT\r\nNCD=BEISPIEL\r\nNAM=Beispiel CD-ROM\r\n";

struct Row {
    std::string name;
    void (*program)();
    std::function<void(Pc&)> setUp;
    int exitCode;  // of the run without a fault
    // Whether the run sends device requests: where it does, the sweep of
    // failing requests must make some of them fail.
    bool asksTheDrive;
};

void WithList(Pc& pc) {
    pc.disk.Write(ListFile, List);
    pc.disc.Write("KEY.TXT", "k");
}

std::vector<Row> Rows() {
    return {
        {.name = "TorviHelp",
         .program = TorviProgram,
         .setUp = [](Pc& pc) { pc.Tail(" /?"); },
         .exitCode = 0,
         .asksTheDrive = false},
        {.name = "TorviOff",
         .program = TorviProgram,
         .setUp = [](Pc& pc) { pc.Tail(" /OFF"); },
         .exitCode = 0,
         .asksTheDrive = false},
        {.name = "TorviListedCd", .program = TorviProgram, .setUp = WithList, .exitCode = 0, .asksTheDrive = true},
        {.name = "TorviUnknownCd",
         .program = TorviProgram,
         .setUp = [](Pc& pc) { pc.disk.Write(ListFile, List); },
         .exitCode = 0,
         .asksTheDrive = true},
        {.name = "TorviExampleList", .program = TorviProgram, .setUp = [](Pc&) {}, .exitCode = 1, .asksTheDrive = true},
        // /ADD: the disc's volume read, the list read again, the entry
        // appended; or a new list of it.
        {.name = "TorviAdd",
         .program = TorviProgram,
         .setUp =
             [](Pc& pc) {
                 pc.disk.Write(ListFile, List);
                 pc.scenario.cdDrives['E'].volume = sim::CdVolume{"SPIELE_1", "1995101214300000"};
                 pc.Tail(" /ADD Spiele");
             },
         .exitCode = 0,
         .asksTheDrive = true},
        {.name = "TorviAddNewList",
         .program = TorviProgram,
         .setUp =
             [](Pc& pc) {
                 pc.scenario.cdDrives['E'].volume = sim::CdVolume{"SPIELE_1", "1995101214300000"};
                 pc.Tail(" /ADD");
             },
         .exitCode = 0,
         .asksTheDrive = true},
        {.name = "TorviListError",
         .program = TorviProgram,
         .setUp = [](Pc& pc) { pc.disk.Write(ListFile, "KEY=KEY.TXT\r\n"); },
         .exitCode = 2,
         .asksTheDrive = true},
        {.name = "TorviNoExtension",
         .program = TorviProgram,
         .setUp = [](Pc& pc) { pc.scenario.cdromExtension.reset(); },
         .exitCode = 4,
         .asksTheDrive = false},
        // The disc change dialog: eject, the prompt, a key, close, the wait.
        {.name = "TorviChange",
         .program = TorviProgram,
         .setUp =
             [](Pc& pc) {
                 WithList(pc);
                 pc.Tail(" /CHANGE");
                 pc.scenario.events.push_back(
                     sim::Event::OnText("beliebige Taste", "a key", {sim::Keystroke::Of(0x1C0D)}));
             },
         .exitCode = 0,
         .asksTheDrive = true},
        {.name = "TorviEject",
         .program = TorviProgram,
         .setUp =
             [](Pc& pc) {
                 WithList(pc);
                 pc.Tail(" /EJECT");
                 pc.scenario.events.push_back(
                     sim::Event::OnText("dann die Tür"_cp437, "the door closed by hand",
                                        [](sim::Machine& machine) { machine.CdromDrive().SetDoorOpen(false); }));
             },
         .exitCode = 0,
         .asksTheDrive = true},
        {.name = "LidraHelp",
         .program = LidraProgram,
         .setUp = [](Pc& pc) { pc.Tail(" /?").Program("LIDRA.COM"); },
         .exitCode = 0,
         .asksTheDrive = false},
        {.name = "LidraNoExtension",
         .program = LidraProgram,
         .setUp =
             [](Pc& pc) {
                 pc.Program("LIDRA.COM");
                 pc.scenario.cdromExtension.reset();
             },
         .exitCode = 4,
         .asksTheDrive = false},
        {.name = "LidraEmptyDrive",
         .program = LidraProgram,
         .setUp =
             [](Pc& pc) {
                 pc.Program("LIDRA.COM");
                 pc.EmptyCdDrive();
             },
         .exitCode = 5,
         .asksTheDrive = true},
        // The whole run: eject, the door opens, the prompt, a key, close.
        {.name = "LidraDoorAndKey",
         .program = LidraProgram,
         .setUp =
             [](Pc& pc) {
                 pc.Program("LIDRA.COM");
                 pc.scenario.events.push_back(
                     sim::Event::OnText("beliebige Taste", "a key", {sim::Keystroke::Of(0x1C0D)}));
             },
         .exitCode = 0,
         .asksTheDrive = true},
        {.name = "LidraNoClose",
         .program = LidraProgram,
         .setUp =
             [](Pc& pc) {
                 pc.Program("LIDRA.COM").Tail(" /NL");
                 pc.scenario.events.push_back(
                     sim::Event::OnText("beliebige Taste", "a key", {sim::Keystroke::Of(0x011B)}));
             },
         .exitCode = 0,
         .asksTheDrive = true},
    };
}

Pc& Prepared(Pc& pc, const Row& row) {
    pc.scenario.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
    row.setUp(pc);
    return pc;
}

const char* const BreakEvent = sim::Event::BreakName;

// A sweep's run without a fault.
sim::RunResult CleanRun(const test::FaultSweep& sweep) {
    Pc pc;
    sweep.setUp(pc);
    return RunRow(pc.scenario, sweep.program);
}

bool BreakFired(const sim::RunResult& result) {
    for (const sim::LogEntry& entry : result.log)
        if (entry.kind == sim::LogEntry::Kind::Event && entry.detail == BreakEvent) return true;
    return false;
}

bool ScreenShows(const sim::RunResult& result, const std::string& text) {
    for (int row = 0; row < result.screenRows; ++row)
        if (harness::ScreenRow(result, row).find(text) != std::string::npos) return true;
    return false;
}

// What every end of a program leaves, however it came: a run that DOS
// ended, the vectors, cursor shape and files as they were. (When DOS
// itself fails every close, a file stays open until DOS ends the program.)
void ExpectOrderlyEnd(const sim::RunResult& result, const std::string& where, bool closeFails = false) {
    EXPECT_EQ(result.failure, "") << where;
    EXPECT_TRUE(result.exited) << where;
    EXPECT_EQ(result.vectorsAtEnd, result.vectorsAtStart) << where << ": vectors not put back";
    EXPECT_EQ(result.cursorShape, result.cursorShapeAtStart) << where << ": cursor shape";
    if (!closeFails) {
        EXPECT_EQ(result.filesOpenAtEnd, 0) << where << ": a file left open";
    }
}

bool WroteTheBlock(const sim::RunResult& result) {
    for (const sim::LogEntry& entry : result.log)
        if (entry.kind == sim::LogEntry::Kind::BlockWrite) return true;
    return false;
}

class FaultTable : public testing::TestWithParam<Row> {};

std::string RowName(const testing::TestParamInfo<Row>& info) { return info.param.name; }

// Ctrl-Break at the program's first step, its second, ... until the run
// ends before the key comes. A break that the program acts on ends it with
// exit code 255 and "^C"; one that comes after its last key read or write
// lets it end as it would, with the row's own exit code. Either way everything is put back, and the
// target changes only when the run set it before it acted on the break.
TEST_P(FaultTable, CtrlBreakAtEveryStep) {
    const Row& row = GetParam();
    unsigned runs = 0, broken = 0;
    for (uint32_t step = 1; step < 5000; ++step) {
        Pc pc;
        Prepared(pc, row);
        pc.scenario.events.push_back(sim::Event::BreakAtStep(step));
        sim::RunResult result = RunRow(pc.scenario, row.program);
        if (!BreakFired(result)) break;
        ++runs;
        std::string where = row.name + ", Ctrl-Break at step " + std::to_string(step);
        ExpectOrderlyEnd(result, where);
        ASSERT_TRUE(result.exitCode == row.exitCode || result.exitCode == 255) << where << ": " << int(result.exitCode);
        EXPECT_EQ(result.exitCode, test::ExitCodeShown(result)) << where << ", the screen:\n"
                                                                << test::ScreenText(result);
        if (result.exitCode == 255) {
            ++broken;
            EXPECT_TRUE(ScreenShows(result, "^C")) << where;
        }
        // The break is acted on at the next key read or write statement: a
        // run that had not written the block by then leaves the target.
        if (!WroteTheBlock(result)) {
            EXPECT_EQ(result.target, StartTarget) << where;
        }
    }
    EXPECT_LT(runs, 4998u) << row.name << ": the runs do not end";
    EXPECT_GT(runs, 3u) << row.name;
    EXPECT_GT(broken, 0u) << row.name << ": no break was acted on";
    std::printf("fault table: %s: Ctrl-Break at %u steps, %u ended with 255\n", row.name.c_str(), runs, broken);
}

// Every failable DOS call fails in turn, once and from then on; each run
// ends with the exit code of the message it ends with. A sweep a case (the
// row and how the fault lasts), so that they run side by side.
class FaultTableDos : public testing::TestWithParam<std::tuple<Row, bool>> {};

TEST_P(FaultTableDos, EveryFailingDosCall) {
    const auto& [row, persistent] = GetParam();
    test::FaultSweep sweep;
    sweep.label = row.name;
    sweep.setUp = [&](Pc& pc) { Prepared(pc, row); };
    sweep.program = row.program;
    sweep.runner = RunRow;
    sweep.persistent = persistent;
    sweep.exitCodes = {};
    sweep.codeAsShown = true;
    sweep.check = [&](const sim::RunResult& result, unsigned n) {
        // The failing call may be the close itself.
        ExpectOrderlyEnd(result, row.name + ", DOS call " + std::to_string(n) + " failing", true);
    };
    unsigned runs = test::RunFaultSweep(sweep);
    std::printf("fault table: %s: %u runs with a %s DOS fault\n", row.name.c_str(), runs,
                persistent ? "persistent" : "transient");
    // The fault fired in a run for each failable call that the run without
    // a fault makes, and every row makes some.
    EXPECT_GT(runs, 0u) << row.name;
    EXPECT_EQ(runs, test::FailableCalls(CleanRun(sweep), sweep.source)) << row.name;
}

// The extension fails every request from some request on, with each error.
// Torvi asks a drive that answers an error other than not ready or a media
// change again and again until the user breaks off: the user here presses
// Ctrl-Break after 400 ticks, well past every bounded wait. Each run ends
// with the exit code of the message it ends with.
class FaultTableExtension : public testing::TestWithParam<std::tuple<Row, uint16_t>> {};

TEST_P(FaultTableExtension, TheExtensionFailsEveryRequest) {
    const auto& [row, error] = GetParam();
    test::FaultSweep sweep;
    sweep.label = row.name + ", extension error " + std::to_string(error);
    sweep.exitCodes = {};
    sweep.codeAsShown = true;
    sweep.setUp = [&](Pc& pc) {
        Prepared(pc, row);
        pc.scenario.events.push_back(sim::Event::BreakAt(400));
    };
    sweep.program = row.program;
    sweep.runner = RunRow;
    sweep.source = sim::FaultSource::CdromExtension;
    sweep.persistent = true;
    sweep.error = error;
    sweep.check = [&](const sim::RunResult& result, unsigned n) {
        ExpectOrderlyEnd(result, sweep.label + " from request " + std::to_string(n));
    };
    unsigned runs = test::RunFaultSweep(sweep);
    // The fault fired in a run for each device request that the run without
    // a fault sends: some where the row asks the drive.
    EXPECT_EQ(runs > 0, row.asksTheDrive) << sweep.label << ": " << runs << " runs with the fault";
    EXPECT_EQ(runs, test::FailableCalls(CleanRun(sweep), sweep.source)) << sweep.label;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, testing::ValuesIn(Rows()), RowName);
INSTANTIATE_TEST_SUITE_P(Rows, FaultTableDos, testing::Combine(testing::ValuesIn(Rows()), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Row, bool>>& row) {
                             return std::get<0>(row.param).name +
                                    (std::get<1>(row.param) ? "Persistent" : "Transient");
                         });
INSTANTIATE_TEST_SUITE_P(Rows, FaultTableExtension,
                         testing::Combine(testing::ValuesIn(Rows()), testing::Values(2, 12, 15, 0x1F)),
                         [](const testing::TestParamInfo<std::tuple<Row, uint16_t>>& row) {
                             return std::get<0>(row.param).name + "Error" + std::to_string(std::get<1>(row.param));
                         });

// A disc that the drive reports but DOS cannot read: every probe raises a
// critical error, the run time's handler fails each one without asking,
// and the CD counts as unknown.
TEST(FaultTableProbes, ACriticalErrorOnEveryProbeMakesItFalse) {
    Pc pc;
    WithList(pc);
    pc.scenario.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
    pc.EmptyCdDrive();
    pc.scenario.cdDrives['E'].discPresent = true;
    sim::RunResult result = RunRow(pc.scenario, TorviProgram);
    ExpectOrderlyEnd(result, "unreadable disc");
    unsigned critical = 0;
    for (const sim::LogEntry& entry : result.log)
        if (entry.kind == sim::LogEntry::Kind::CriticalError) {
            ++critical;
            EXPECT_EQ(entry.out.al(), 3) << "answered Fail";
        }
    EXPECT_GE(critical, 3u) << "the root, the key and the own tree file were probed";
    EXPECT_TRUE(ScreenShows(result, "Unbekannte CD-ROM eingestellt.")) << test::ScreenLines(result).size();
    EXPECT_EQ(result.target, "C:\\TREEINFO.CD!");
}

// The list's open or its read fails: a list error, not an empty list; the
// target stays.
TEST(FaultTableList, AListThatCannotBeOpenedOrReadIsAnError) {
    for (uint8_t function : {0x3D, 0x3F})
        for (bool persistent : {false, true}) {
            Pc clean;
            WithList(clean);
            sim::RunResult first = RunRow(clean.scenario, TorviProgram);
            unsigned nth = test::FailableDosCall(first, [&](const sim::LogEntry& call) {
                return call.in.ah() == function && (function == 0x3D || call.in.bx >= 5);
            });
            ASSERT_NE(nth, 0u);
            Pc pc;
            WithList(pc);
            pc.scenario.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
            pc.scenario.faults = sim::FaultPlan{sim::FaultSource::Dos, nth, persistent, 0x1F};
            sim::RunResult result = RunRow(pc.scenario, TorviProgram);
            std::string where = std::string(function == 0x3D ? "open" : "read") + (persistent ? ", persistent" : "");
            EXPECT_TRUE(result.faultFired) << where;
            ExpectOrderlyEnd(result, where, persistent);
            EXPECT_TRUE(ScreenShows(result, "Fehler: Datei nicht lesbar !")) << where;
            EXPECT_FALSE(ScreenShows(result, "Beispiel CD-ROM")) << where << ": the list was read after all";
            EXPECT_EQ(result.target, StartTarget) << where;
        }
}

// The redirector's block is damaged right after the program's check found
// it (as a misbehaving resident program would): the write is refused, the
// target stays, and the user is told.
TEST(FaultTableRedirector, VanishingBetweenTheCheckAndTheWrite) {
    for (const char* tail : {" /OFF", ""}) {
        Pc clean;
        WithList(clean);
        clean.Tail(tail);
        sim::RunResult first = RunRow(clean.scenario, TorviProgram);
        std::vector<sim::LogEntry> checks;
        uint32_t step = 0, checkStep = 0;
        for (const sim::LogEntry& entry : first.log) {
            if (entry.kind == sim::LogEntry::Kind::Interrupt || entry.kind == sim::LogEntry::Kind::PortRead ||
                entry.kind == sim::LogEntry::Kind::PortWrite)
                ++step;
            if (entry.kind == sim::LogEntry::Kind::Interrupt && entry.number == 0x21 &&
                entry.in.ax == redirector::InstallationCheck && checkStep == 0)
                checkStep = step;
        }
        ASSERT_NE(checkStep, 0u);
        Pc pc;
        WithList(pc);
        pc.Tail(tail);
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
        pc.scenario.events.push_back(sim::Event::AtStep(checkStep + 1, "block damaged", [](sim::Machine& machine) {
            uint32_t block = machine.Setup().redirector->blockAddress.Linear();
            machine.Poke(block + redirector::UpperNameOffset, 't');
        }));
        sim::RunResult result = RunRow(pc.scenario, TorviProgram);
        ExpectOrderlyEnd(result, std::string("tail '") + tail + "'");
        EXPECT_TRUE(ScreenShows(result, "Fehler: Kann Velmar nicht einstellen !")) << tail;
        EXPECT_EQ(result.target, StartTarget) << tail;
    }
}

}  // namespace
