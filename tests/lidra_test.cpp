// Lidra's start, banner, distribution notice and usage text.
#include "lidra/lidra.h"

#include <gtest/gtest.h>

#include "support/scenario_builder.h"

namespace {

using test::Screen;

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
        pc.Tail(tail);
        sim::RunResult result = sim::Run(pc.scenario, LidraProgram);
        ASSERT_EQ(result.failure, "") << tail;
        std::string expectedStart = Screen(Banner);
        ASSERT_EQ(result.standardOutput.substr(0, expectedStart.size()), expectedStart) << tail;
        std::string notice = result.standardOutput.substr(expectedStart.size());
        size_t lines = 0;
        for (size_t at = notice.find("\r\n"); at != std::string::npos; at = notice.find("\r\n", at + 2)) ++lines;
        EXPECT_EQ(lines, 16u) << "15 lines and an empty one: " << test::Shown(notice);
        EXPECT_EQ(notice.substr(notice.size() - 4), "\r\n\r\n");
        EXPECT_EQ(notice.find("LIDRA /?"), std::string::npos) << "no usage text";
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
        pc.Tail(c.tail);
        sim::RunResult result = sim::Run(pc.scenario, LidraProgram);
        std::vector<std::string> expected = Banner;
        for (const std::string& line : Usage(c.hint)) expected.push_back(line);
        EXPECT_SCREEN(result.standardOutput, Screen(expected)) << "tail " << c.tail;
        EXPECT_EQ(result.exitCode, 0);
    }
}

}  // namespace
