// Lidra's start, banner, distribution notice and usage text.
#include "lidra/lidra.h"

#include <gtest/gtest.h>

#include "sim/keyboard_bios.h"
#include "support/fault_sweep.h"
#include "support/scenario_builder.h"

namespace {

const std::vector<std::string> Banner = {"", "Lidra  Version 1.01  (c) 2026 Torvi-Team, Freeware", "═══════", ""};

std::vector<std::string> Usage(bool withHint) {
    std::vector<std::string> lines = {"Öffnet die CD-ROM-Laufwerkstür, wenn eine CD im Laufwerk liegt.", "",
                                      "\"LIDRA /?\" für weitere Informationen"};
    if (withHint) lines.push_back("\"LIDRA /NL\" für CD-ROM-Laufwerke, die die Tür nicht alleine schließen können.");
    lines.push_back("");
    return lines;
}

TEST(Lidra, HelpShowsTheNoticeOfFifteenLinesAndNothingElse) {
    for (const char* tail : {" /?", " /? /NL", " /NL/?"}) {
        test::Pc pc;
        pc.Tail(tail).Program("LIDRA.COM");
        sim::RunResult result = sim::Run(pc.scenario, LidraProgram);
        ASSERT_EQ(result.failure, "") << tail;
        std::vector<std::string> shown = test::ScreenLines(result);
        ASSERT_GE(shown.size(), Banner.size()) << tail;
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + Banner.size()), Banner) << tail;
        // 15 lines of notice and an empty one, the cursor below them.
        EXPECT_EQ(shown.size(), Banner.size() + 16) << tail;
        EXPECT_EQ(result.cursorRow, Banner.size() + 16) << tail;
        EXPECT_EQ(result.cursorColumn, 0) << tail;
        EXPECT_EQ(shown.back(), "") << tail;
        for (const std::string& line : shown) EXPECT_EQ(line.find("LIDRA /?"), std::string::npos) << "no usage text";
        EXPECT_EQ(result.exitCode, 0);
    }
}

TEST(Lidra, UsageTextDropsTheHintLineWithNl) {
    struct Case {
        const char* tail;
        bool hint;
    } cases[] = {{"", true}, {" /NL", false}, {" /nl", false}, {" /NLX", true}, {" /?x", true}, {" /nl ?", true}};
    for (const Case& c : cases) {
        test::Pc pc;
        pc.Tail(c.tail).Program("LIDRA.COM");
        sim::RunResult result = sim::Run(pc.scenario, LidraProgram);
        std::vector<std::string> expected = Banner;
        for (const std::string& line : Usage(c.hint)) expected.push_back(line);
        EXPECT_SCREEN(result, expected) << "tail " << c.tail;
        EXPECT_EQ(result.exitCode, 0);
    }
}

}  // namespace

namespace {

// Every DOS call that can fail fails in turn, once or from then on: each
// run still ends through DOS with exit code 0. The screen is the
// console's; the run time's memory resize is a DOS call that can fail.
TEST(LidraFaultSweep, EveryFailingDosCallEndsInAnOrderlyExit) {
    for (const char* tail : {"", " /?", " /NL"})
        for (bool persistent : {false, true}) {
            test::FaultSweep sweep;
            sweep.label = std::string("LIDRA") + tail;
            sweep.setUp = [tail](test::Pc& pc) { pc.Tail(tail).Program("LIDRA.COM"); };
            sweep.program = LidraProgram;
            sweep.persistent = persistent;
            EXPECT_GE(test::RunFaultSweep(sweep), 1u) << "the sweep reached the program's calls: " << tail;
        }
}

}  // namespace

namespace {

TEST(LidraBreak, CtrlBreakDuringOutputEndsWith255AndPutsTheCursorBack) {
    test::Pc pc;
    pc.Tail(" /?").Program("LIDRA.COM");
    pc.scenario.events = {
        sim::Event::OnText("Lidra  Version", "Ctrl-Break", sim::TypeKeys({sim::Keystroke::Break()}))};
    sim::RunResult result = sim::Run(pc.scenario, LidraProgram);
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
        sim::RunResult result = sim::Run(pc.scenario, LidraProgram);
        std::vector<std::string> expected = Banner;
        for (const std::string& line : Usage(false)) expected.push_back(line);
        EXPECT_SCREEN(result, expected) << int(adapter);
        EXPECT_TRUE(result.Calls(0x21, 0x40).empty()) << int(adapter);
        EXPECT_EQ(result.standardOutput, "") << int(adapter);
        // Every written cell and every scrolled-in one in 07h; the cells
        // never touched keep the shell's attribute.
        EXPECT_EQ(static_cast<uint8_t>(result.screen[1]), 0x1E) << int(adapter) << ": row 0 holds only CR LF";
        EXPECT_EQ(static_cast<uint8_t>(result.screen[2 * 80 + 1]), 0x07) << int(adapter);
    }
}

}  // namespace
