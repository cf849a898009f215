// The whole system in one DOS session on the simulated PC: the resident
// redirector watches E:, Torvi sets its target, and a program that opens
// E:\TREEINFO.NCD through DOS, as a directory-changer tool does, gets the
// file that the target names. tests/dos/test_whole_system.py runs the same
// sessions in DOSBox (with VELMAR.COM, TORVI.COM and TREEREAD.COM) and on the
// simulated PC through the host executables, with the same outcomes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/run.h"
#include "pc/machine.h"
#include "rt/dos.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"
#include "torvi/torvi.h"

namespace {

using test::Pc;

// The CD list of every session: two listed CDs; the second one's
// replacement file does not exist yet.
const char List[] =
    "KEY=\\EINS\\ID.TXT\r\nNCD=EINS\r\nNAM=Erste CD\r\n;\r\n"
    "KEY=\\NEU.ID\r\nNCD=NEU\r\nNAM=Neue CD\r\n";
const std::map<std::string, std::string> DiskFiles = {
    {"NCD/TORVI.INI", List},
    {"NCD/EINS.NCD", "Baum von EINS\r\n"},
    {"NCD/ALT.NCD", "Baum der vorigen CD\r\n"},
    {"TREEINFO.CD!", "Baum unbekannter CDs\r\n"},
};
const char CdTree[] = "Baum der CD\r\n";
const char Created[] = "TREEREAD\r\n";  // what a create writes, as TREEREAD does

// One program of the session: Torvi with a command tail, or one DOS call
// on the tree file as TREEREAD makes it (O open and read, X extended open
// and read, C create and write, R rename `name` to `name2`).
struct Step {
    char op;  // 'T' Torvi, or TREEREAD's operation
    std::string name;
    std::string name2;
    // Torvi: the target after it; a call: TREEREAD's report ("ok", CR LF
    // and the bytes read, or "error E" and CR LF).
    std::string outcome;
    std::string line = "";  // Torvi: the line that names the CD (row 4)
};

Step Torvi(std::string tail, std::string target, std::string line) {
    return Step{'T', std::move(tail), "", std::move(target), std::move(line)};
}
Step Call(char op, std::string name, std::string outcome, std::string name2 = "") {
    return Step{op, std::move(name), std::move(name2), std::move(outcome)};
}
std::string Ok(const std::string& bytes = "") { return "ok\r\n" + bytes; }

struct SessionCase {
    const char* what;
    std::vector<std::string> discFiles;  // on E:; TREEINFO.NCD holds CdTree
    std::vector<Step> steps;
    std::map<std::string, std::optional<std::string>> written = {};  // on C: afterwards (nullopt: gone)
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.what; }

// The call of `step`, made by a program of its own; its report.
std::string RunCall(const sim::Scenario& scenario, const Step& step) {
    static Step call;
    call = step;
    sim::RunResult result = test::RunInProgram(scenario, [] {
        static char name[128], name2[128], data[4096];
        std::snprintf(name, sizeof name, "%s", call.name.c_str());
        std::snprintf(name2, sizeof name2, "%s", call.name2.c_str());
        pc::Registers regs{};
        uint16_t handle = 0, count = 0;
        uint16_t error = 0;
        switch (call.op) {
            case 'O':
                error = rt::dos::Open(pc::AddressOf(name), rt::dos::AccessRead, handle);
                break;
            case 'X': {
                pc::FarPtr at = pc::AddressOf(name);
                regs.ax = 0x6C00;
                regs.dx = 0x0001;  // open an existing file, create none
                regs.ds = at.segment;
                regs.si = at.offset;
                pc::Interrupt(0x21, regs);
                error = regs.Carry() ? regs.ax : 0;
                handle = regs.ax;
                break;
            }
            case 'C':
                error = rt::dos::Create(pc::AddressOf(name), handle);
                if (error == 0) error = rt::dos::Write(handle, pc::AddressOf(Created), sizeof Created - 1, count);
                if (error == 0) error = rt::dos::CloseHandle(handle);
                break;
            case 'R': {
                pc::FarPtr to = pc::AddressOf(name2);
                regs.SetAh(0x56);
                regs.SetDsDx(pc::AddressOf(name));
                regs.es = to.segment;
                regs.di = to.offset;
                pc::Interrupt(0x21, regs);
                error = regs.Carry() ? regs.ax : 0;
                break;
            }
        }
        if (error != 0) return harness::Note("error " + std::to_string(error) + "\r\n");
        if (call.op == 'O' || call.op == 'X') {
            error = rt::dos::Read(handle, pc::AddressOf(data), sizeof data, count);
            rt::dos::CloseHandle(handle);
            if (error != 0) return harness::Note("error " + std::to_string(error) + "\r\n");
            return harness::Note(Ok(std::string(data, count)));
        }
        harness::Note(Ok());
    });
    if (!result.failure.empty()) return "failure: " + result.failure;
    return result.notes.empty() ? "no report" : result.notes[0];
}

class WholeSystem : public testing::TestWithParam<SessionCase> {};

TEST_P(WholeSystem, EachProgramFindsTheTreeFileThatTorviSet) {
    const SessionCase& c = GetParam();
    Pc pc;
    for (const auto& [file, content] : DiskFiles) pc.disk.Write(file, content);
    for (const std::string& file : c.discFiles) pc.disc.Write(file, file == "TREEINFO.NCD" ? CdTree : "id");
    // The redirector's block outlives each program: a run starts with the
    // target that the one before left.
    std::string target = "C:\\NCD\\ALT.NCD";
    for (size_t n = 0; n < c.steps.size(); ++n) {
        const Step& step = c.steps[n];
        SCOPED_TRACE("step " + std::to_string(n + 1) + ": " + std::string(1, step.op) + " " + step.name);
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', target);
        if (step.op == 'T') {
            pc.Tail(step.name);
            sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
            ASSERT_EQ(result.failure, "");
            ASSERT_TRUE(result.target);
            EXPECT_EQ(*result.target, step.outcome);
            EXPECT_EQ(harness::ScreenRow(result, 4), step.line);
            target = *result.target;
        } else {
            EXPECT_EQ(RunCall(pc.scenario, step), step.outcome);
        }
    }
    for (const auto& [file, content] : c.written) {
        if (content) {
            EXPECT_EQ(pc.disk.Read(file), *content) << file;
        } else {
            EXPECT_FALSE(pc.disk.Exists(file)) << file;
        }
    }
}

const std::string Tree = "E:\\TREEINFO.NCD";
const std::string Eins = "Baum von EINS\r\n";
const std::string OffLine = "E:\\TREEINFO.NCD wird durch E:\\TREEINFO.NCD ersetzt.";

INSTANTIATE_TEST_SUITE_P(
    Sessions, WholeSystem,
    testing::Values(SessionCase{"a listed CD reads its replacement file; other spellings and /OFF reach the CD's own",
                                {"EINS/ID.TXT", "TREEINFO.NCD"},
                                {Torvi("", "C:\\NCD\\EINS.NCD", "CD-ROM \"Erste CD\" eingestellt."),
                                 Call('O', Tree, Ok(Eins)), Call('O', "E:\\treeinfo.ncd", Ok(Eins)),
                                 Call('X', Tree, Ok(Eins)), Call('O', "E:\\TrEeInFo.nCd", Ok(CdTree)),
                                 Torvi("/OFF", Tree, OffLine), Call('O', Tree, Ok(CdTree))}},
                    SessionCase{"a CD with its own tree file reads it",
                                {"TREEINFO.NCD"},
                                {Torvi("", Tree, "CD-ROM mit TREEINFO.NCD eingestellt."), Call('O', Tree, Ok(CdTree))}},
                    SessionCase{"an unknown CD reads C:\\TREEINFO.CD!; after /OFF the CD has none",
                                {"LIESMICH.TXT"},
                                {Torvi("", "C:\\TREEINFO.CD!", "Unbekannte CD-ROM eingestellt."),
                                 Call('O', Tree, Ok("Baum unbekannter CDs\r\n")), Torvi("/OFF", Tree, OffLine),
                                 Call('O', Tree, "error 2\r\n")}},
                    SessionCase{"a missing replacement file: not found, and the first write creates it",
                                {"NEU.ID"},
                                {Torvi("", "C:\\NCD\\NEU.NCD", "CD-ROM \"Neue CD\" eingestellt."),
                                 Call('O', Tree, "error 2\r\n"), Call('C', Tree, Ok()), Call('O', Tree, Ok(Created))},
                                {{"NCD/NEU.NCD", Created}}},
                    SessionCase{"a missing replacement file: written under another name and renamed to the tree file",
                                {"NEU.ID"},
                                {Torvi("", "C:\\NCD\\NEU.NCD", "CD-ROM \"Neue CD\" eingestellt."),
                                 Call('C', "C:\\NCD\\NEU.TMP", Ok()), Call('R', "C:\\NCD\\NEU.TMP", Ok(), Tree),
                                 Call('O', Tree, Ok(Created))},
                                {{"NCD/NEU.NCD", Created}, {"NCD/NEU.TMP", std::nullopt}}}));

}  // namespace
