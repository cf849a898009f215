// Runs in this process (harness::RunInProcess, as the fuzz targets run):
// each starts with the modules' globals as the loader left them, ends
// without ending the process, and leaves the result that a run in a
// forked child leaves. This executable holds no write statement of its
// own (see harness/in_process.h).
#include "harness/in_process.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/door.h"
#include "harness/module_image.h"
#include "harness/result.h"
#include "harness/run.h"
#include "harness/wire.h"
#include "lidra/lidra.h"
#include "rt/program.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"
#include "tools/tools.h"
#include "torvi/torvi.h"

namespace {

using test::Pc;

int notModuleState = 0;

TEST(ModuleImage, HoldsTheGlobalsOfTheModulesAndNothingElse) {
    EXPECT_TRUE(harness::InModuleImage(&rt::ExitProcedure));
    EXPECT_TRUE(harness::InModuleImage(&tools::CommandTail));
    EXPECT_TRUE(harness::InModuleImage(&tools::UpperCaseTable));
    EXPECT_TRUE(harness::InModuleImage(&torvi::ReplacementDir));
    EXPECT_FALSE(harness::InModuleImage(&notModuleState));
}

void NoteExitRoutine() { harness::Note("the exit routine ran"); }

// Notes what a run found of the globals that the one before changed, and
// changes them: the replacement directory that NCD gave, the exit chain
// (whose run time marks the program as halting for good).
void ChangeModuleState() {
    harness::Note("replacement directory of " + std::to_string(torvi::ReplacementDir.Length()) + " bytes");
    torvi::ReadReplacementDir();
    rt::ExitProcedure = NoteExitRoutine;
}

TEST(InProcess, EachRunStartsWithTheGlobalsAsLoaded) {
    Pc pc;
    pc.Environment({"NCD=C:\\CDS"});
    for (int run = 0; run < 3; ++run) {
        sim::RunResult result = harness::RunInProcess(pc.scenario, [] {
            static constexpr rt::ModuleStart modules[] = {tools::StartTools};
            rt::RunProgram(modules, 1, ChangeModuleState);
        });
        ASSERT_EQ(result.failure, "") << "run " << run;
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.notes, (std::vector<std::string>{"replacement directory of 0 bytes", "the exit routine ran"}))
            << "run " << run;
    }
}

// A byte at 7777h of each 64 KiB segment but the program's own (its
// objects): every other one written byte by byte, the rest in one go.
constexpr uint16_t ProbeOffset = 0x7777;
pc::FarPtr ProbeIn(unsigned segment) { return pc::FarPtr{ProbeOffset, static_cast<uint16_t>(segment * 0x1000)}; }

void WriteEverySegment() {
    const uint8_t bytes[] = {0xAA};
    for (unsigned segment = 0; segment < 16; ++segment) {
        if (segment == 1) continue;
        if (segment % 2 == 0)
            pc::WriteByte(ProbeIn(segment), 0xAA);
        else
            sim::Current().PokeBytes(ProbeIn(segment).Linear(), 1, bytes);
    }
}

void NoteEverySegment() {
    for (unsigned segment = 0; segment < 16; ++segment)
        if (segment != 1) harness::Note(std::to_string(pc::ReadByte(ProbeIn(segment))));
}

// The megabyte of one run serves the next (only what it wrote cleared).
TEST(InProcess, ARunFindsNothingThatTheRunBeforeWroteIntoMemory) {
    Pc pc;
    auto run = [&pc](void (*body)()) {
        static void (*current)();
        current = body;
        return harness::RunInProcess(pc.scenario, [] {
            static constexpr rt::ModuleStart modules[] = {tools::StartTools};
            rt::RunProgram(modules, 1, current);
        });
    };
    ASSERT_EQ(run(WriteEverySegment).failure, "");
    sim::RunResult after = run(NoteEverySegment);
    ASSERT_EQ(after.failure, "");
    EXPECT_EQ(after.notes, std::vector<std::string>(15, "0"));
}

// Each field of the two results, one by one, named when they differ.
void ExpectSameResult(const sim::RunResult& forked, const sim::RunResult& here, const std::string& row) {
    harness::Fields<sim::RunResult>::Visit([&](const char* name, auto field) {
        sim::RunResult a, b;
        a.*field = forked.*field;
        b.*field = here.*field;
        EXPECT_TRUE(harness::Serialise(a) == harness::Serialise(b)) << row << ": " << name << " differs";
    });
}

struct SameAsForkedRow {
    std::string name;
    std::function<void(Pc&)> setUp;  // on a fresh Pc for each of the two runs
    std::function<void()> program;
};

void PrintTo(const SameAsForkedRow& row, std::ostream* out) { *out << row.name; }

class SameAsForked : public ::testing::TestWithParam<SameAsForkedRow> {};

TEST_P(SameAsForked, LeavesTheResultOfARunInAChild) {
    const SameAsForkedRow& row = GetParam();
    Pc forkedPc, herePc;
    row.setUp(forkedPc);
    row.setUp(herePc);
    sim::RunResult forked = harness::Run(forkedPc.scenario, row.program);
    sim::RunResult here = harness::RunInProcess(herePc.scenario, row.program);
    ExpectSameResult(forked, here, row.name);
    EXPECT_FALSE(here.log.empty() && here.failure.empty()) << "the run did something";
}

sim::Event BreakAt(uint32_t tick) { return sim::Event::BreakAt(tick); }

INSTANTIATE_TEST_SUITE_P(
    Rows, SameAsForked,
    ::testing::Values(
        SameAsForkedRow{"TorviHelp", [](Pc& pc) { pc.Tail(" /?"); }, TorviProgram},
        SameAsForkedRow{"TorviWithoutNcd", [](Pc& pc) { pc.Environment({"PATH=C:\\DOS"}); }, TorviProgram},
        SameAsForkedRow{"TorviOnItsFirstRun", [](Pc&) {}, TorviProgram},
        SameAsForkedRow{"TorviBrokenOffWhileItWaitsForADisc",
                        [](Pc& pc) {
                            pc.EmptyCdDrive();
                            pc.scenario.events.push_back(BreakAt(30));
                        },
                        TorviProgram},
        SameAsForkedRow{"Lidra", [](Pc&) {}, LidraProgram},
        SameAsForkedRow{"LidraHelp", [](Pc& pc) { pc.Tail(" /?"); }, LidraProgram},
        SameAsForkedRow{"AProgramThatReturns", [](Pc&) {}, [] {}},
        SameAsForkedRow{"AnEnvironmentTooLargeForThePc",
                        [](Pc& pc) { pc.scenario.environment = {"A=" + std::string(40000, 'x')}; }, TorviProgram}),
    [](const ::testing::TestParamInfo<SameAsForkedRow>& shown) { return shown.param.name; });

// A module's write statement ends with a flush through DOS; a run that
// ends there (Ctrl-Break, a failure) unwinds that statement without
// finishing it, as DOS drops a program, and the process goes on.
TEST(InProcess, ARunEndingInsideAWriteStatementLeavesTheProcessRunning) {
    static uint32_t stepsBefore;
    auto body = [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, [] {
            stepsBefore = sim::Current().Steps();
            harness::Note("before");
            door::Show("Text");
            harness::Note("after");
        });
    };
    Pc pc;
    sim::RunResult whole = harness::RunInProcess(pc.scenario, body);
    ASSERT_EQ(whole.notes, (std::vector<std::string>{"before", "after"}));
    pc.scenario.events.push_back(sim::Event::AtStep(stepsBefore + 1, "the end", [](sim::Machine& machine) {
        machine.Fail("stopped in the write statement");
    }));
    sim::RunResult stopped = harness::RunInProcess(pc.scenario, body);
    EXPECT_EQ(stopped.failure, "stopped in the write statement");
    EXPECT_EQ(stopped.notes, std::vector<std::string>{"before"});
    EXPECT_EQ(harness::RunInProcess(pc.scenario, body).failure, "stopped in the write statement") << "again";
}

}  // namespace
