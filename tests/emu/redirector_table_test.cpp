// The redirector's table: which names of the watched drive's tree file it
// turns into its target, each call that it redirects, the targets it
// refuses, and that it reads the target at each access. Each row runs on
// both redirectors of the simulated PC, which must agree: the DOS build's
// VELMAR.COM under the emulated CPU, and the C++ model of it
// (src/sim/resident_redirector.cpp) that the fast tests and the fuzz
// targets load.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>

#include "emu/run_com.h"
#include "harness/run.h"
#include "redirector/redirector.h"
#include "rt/dos.h"
#include "rt/program.h"
#include "sim/hex.h"
#include "sim/machine.h"
#include "support/build_comparison.h"
#include "support/scenario_builder.h"
#include "tools/tools.h"

namespace {

using test::Pc;

enum class Redirector { Model, Velmar };
constexpr Redirector Both[] = {Redirector::Model, Redirector::Velmar};

std::function<void()> velmarBody;

// Runs `body` as test::RunInProgram does, with the redirector `which`
// watching `drive` (a letter as the block stores it) with `target`
// (empty: the drive's own tree file).
sim::RunResult RunWith(Redirector which, sim::Scenario scenario, char drive, const std::string& target,
                       std::function<void()> body) {
    if (which == Redirector::Model) {
        scenario.redirector = sim::RedirectorSetup::Watching(drive, target);
        return test::RunInProgram(scenario, std::move(body));
    }
    scenario.redirector.reset();
    sim::LoadSetup load;
    std::string why;
    if (!emu::ReadComFile(test::DosBuildFolder() + "/VELMAR.COM", load.image, why)) ADD_FAILURE() << why;
    load.commandTail = std::string(" ") + drive + ":";
    load.programName = "C:\\VELMAR.COM";
    load.outputToNul = true;
    load.redirectorTarget = target.empty() ? std::string(1, drive) + ":\\TREEINFO.NCD" : target;
    scenario.loads = {load};
    velmarBody = std::move(body);
    return emu::RunHostProgram(scenario, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, [] { velmarBody(); });
    });
}

const char* NameOf(Redirector which) { return which == Redirector::Model ? "the model" : "VELMAR.COM"; }

// Opens `name` through DOS and notes the first bytes of the file, or the
// DOS error.
void NoteContent(const char* name) {
    static char buffer[128];
    static char data[32];
    size_t i = 0;
    for (; name[i] != '\0' && i + 1 < sizeof buffer; ++i) buffer[i] = name[i];
    buffer[i] = '\0';
    uint16_t handle = 0;
    uint16_t error = rt::dos::Open(pc::AddressOf(buffer), rt::dos::AccessRead, handle);
    if (error != 0) {
        harness::Note("error " + std::to_string(error));
        return;
    }
    uint16_t count = 0;
    rt::dos::Read(handle, pc::AddressOf(data), sizeof data, count);
    rt::dos::CloseHandle(handle);
    harness::Note(std::string(data, count));
}

bool Exists(const char* name) {
    static char buffer[128];
    size_t i = 0;
    for (; name[i] != '\0' && i + 1 < sizeof buffer; ++i) buffer[i] = name[i];
    buffer[i] = '\0';
    uint16_t attributes = 0;
    return rt::dos::GetAttributes(pc::AddressOf(buffer), attributes) == 0;
}

// C: holds the target and a tree file of its own, the CD one in its root
// and one in a folder.
void Files(Pc& pc) {
    pc.disk.Write("T.NCD", "target");
    pc.disk.Write("TREEINFO.NCD", "c-own");
    pc.disc.Write("TREEINFO.NCD", "cd-own");
    pc.disc.Write("SUB/TREEINFO.NCD", "cd-sub");
}

struct NameCase {
    const char* name;
    char currentDrive;
    char watched;        // the block's drive letter as stored
    const char* target;  // in the block
    const char* content;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name << " (current " << c.currentDrive << ":, watching " << c.watched << ", target " << c.target << ")";
}

class RedirectorNames : public testing::TestWithParam<NameCase> {};

TEST_P(RedirectorNames, OpenAndAttributesGoWhereTheNameLeads) {
    const NameCase& c = GetParam();
    for (Redirector which : Both)
    for (bool plain : {false, true}) {
    SCOPED_TRACE(std::string(NameOf(which)) + (plain ? ", plain canonical names" : ", network canonical names"));
    Pc pc;
    Files(pc);
    pc.scenario.currentDrive = c.currentDrive;
    pc.scenario.plainCdromNames = plain;
    static std::string name;
    name = c.name;
    sim::RunResult result = RunWith(which, pc.scenario, c.watched, c.target, [] {
        NoteContent(name.c_str());
        harness::Note(Exists(name.c_str()) ? "exists" : "absent");
    });
    ASSERT_EQ(result.failure, "");
    bool found = std::string(c.content).rfind("error", 0) != 0;
    EXPECT_EQ(result.notes, (std::vector<std::string>{c.content, found ? "exists" : "absent"}));
    // The caller's DS:DX come back as they went in, redirected or not.
    for (uint8_t function : {uint8_t(0x3D), uint8_t(0x43)}) {
        std::vector<sim::LogEntry> calls = harness::Calls(result, 0x21, function);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].out.DsDx(), calls[0].in.DsDx());
    }
    }
}

// Every name that DOS resolves to the watched drive's root tree file goes to
// the target: on E: DOS's canonical name is the network form
// \\E.\A.\TREEINFO.NCD, on C: C:\TREEINFO.NCD (both forms of 60h's answer).
INSTANTIATE_TEST_SUITE_P(
    Names, RedirectorNames,
    testing::Values(NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:\\treeinfo.ncd", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"e:\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:\\TREEINFO.NCD", 'C', 'e', "C:\\T.NCD", "target"},
                    NameCase{"\\TREEINFO.NCD", 'E', 'E', "C:\\T.NCD", "target"},
                    NameCase{"\\treeinfo.ncd", 'E', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:\\Treeinfo.ncd", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:\\TREEINFO.NCd", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:/TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:\\.\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:\\SUB\\..\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"e:/sub/../treeinfo.ncd", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:\\\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:\\TREEINFOXX.NCDX", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"TREEINFO.NCD", 'E', 'E', "C:\\T.NCD", "target"},
                    NameCase{"SUB\\..\\treeinfo.ncd", 'E', 'E', "C:\\T.NCD", "target"},
                    NameCase{"C:TREEINFO.NCD", 'E', 'C', "C:\\T.NCD", "target"},
                    NameCase{"C:\\.\\treeinfo.ncd", 'E', 'C', "C:\\T.NCD", "target"},
                    // Torvi's probe spelling reaches the CD itself.
                    NameCase{"E:\\TrEeInFo.nCd", 'C', 'E', "C:\\T.NCD", "cd-own"},
                    NameCase{"\\TrEeInFo.nCd", 'E', 'E', "C:\\T.NCD", "cd-own"},
                    NameCase{"E:\\SUB\\..\\TrEeInFo.nCd", 'C', 'E', "C:\\T.NCD", "cd-own"},
                    // Not the root tree file of the watched drive.
                    NameCase{"\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "c-own"},
                    NameCase{"TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "c-own"},
                    NameCase{"C:\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "c-own"},
                    NameCase{"E:\\SUB\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "cd-sub"},
                    NameCase{"E:\\TREEINFO.NC", 'C', 'E', "C:\\T.NCD", "error 2"},
                    NameCase{"E:\\TREEINFO", 'C', 'E', "C:\\T.NCD", "error 2"},
                    NameCase{"E:\\TREEINFO.NCD.", 'C', 'E', "C:\\T.NCD", "error 2"},
                    // DOS refuses to open these, but its canonical name of
                    // each is the tree file: redirected.
                    NameCase{"E:\\TREEINFO.NCD\\", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:\\TREEINFO.NCD\\.", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:\\TREEINFO.NCD\\SUB\\..", 'C', 'E', "C:\\T.NCD", "target"},
                    NameCase{"E:\\TREE\\..\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "target"},
                    // The drive's own tree file as target: no redirection.
                    NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "E:\\TREEINFO.NCD", "cd-own"},
                    NameCase{"E:\\treeinfo.ncd", 'C', 'E', "e:\\treeinfo.ncd", "cd-own"},
                    // A target that does not exist hides the CD's file.
                    NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "C:\\NCD\\NONE.NCD", "error 2"},
                    NameCase{"E:TREEINFO.NCD", 'C', 'E', "C:\\TREEINFO.CD!", "error 2"},
                    // A target that names no single file: the CD's own tree
                    // file answers, as with the redirection off.
                    NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "C:\\", "cd-own"},
                    NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "C:\\*.NCD", "cd-own"},
                    NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "C:\\T.NC?", "cd-own"},
                    NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "NUL", "cd-own"},
                    NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "C:\\NUL", "cd-own"},
                    NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "T.NCD", "cd-own"},
                    NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "C:T.NCD", "cd-own"},
                    NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "C:/T.NCD", "target"}));

// A name relative to the watched drive's current directory is the tree file
// when it leads to the root.
TEST(RedirectorNames, FollowTheDrivesCurrentDirectory) {
    for (Redirector which : Both) {
    SCOPED_TRACE(NameOf(which));
    Pc pc;
    Files(pc);
    sim::RunResult result = RunWith(which, pc.scenario, 'E', "C:\\T.NCD", [] {
        static char sub[] = "E:\\SUB";
        pc::Registers regs{};
        regs.SetAh(0x3B);
        regs.SetDsDx(pc::AddressOf(sub));
        pc::Interrupt(0x21, regs);
        NoteContent("E:TREEINFO.NCD");
        NoteContent("E:..\\TREEINFO.NCD");
        NoteContent("E:\\TREEINFO.NCD");
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"cd-sub", "target", "target"})) << result.failure;
    }
}

// A redirected find first shows the tree file's name with the target's
// entry, and a find next in that DTA ends the search; a target with a
// wildcard is refused (the CD's own entry); a later search in the same DTA
// shows its own names again.
TEST(RedirectorNames, AFindOfTheTreeFileShowsItsName) {
    Pc pc;
    Files(pc);
    pc.disk.Write("NCD/A.NCD", "12");
    pc.disk.Write("NCD/B.NCD", "12345");
    // The target, and what the search of the tree file finds.
    const std::pair<const char*, const char*> rows[] = {
        {"C:\\NCD\\A.NCD", "TREEINFO.NCD/2 end 18"},
        {"C:\\NCD\\*.NCD", "TREEINFO.NCD/6 end 18"},
        {"E:\\TREEINFO.NCD", "TREEINFO.NCD/6 end 18"},
        {"C:\\NCD\\NONE.NCD", "end 18"},
    };
    for (Redirector which : Both)
    for (const auto& [target, tree] : rows) {
        SCOPED_TRACE(NameOf(which));
        sim::RunResult result = RunWith(which, pc.scenario, 'E', target, [] {
            static char dta[128], name[64];
            pc::Registers regs{};
            regs.SetAh(0x1A);
            regs.SetDsDx(pc::AddressOf(dta));
            pc::Interrupt(0x21, regs);
            for (const char* search : {"e:treeinfo.ncd", "C:\\NCD\\*.NCD"}) {
                std::snprintf(name, sizeof name, "%s", search);
                std::string found;
                regs = pc::Registers{};
                regs.SetAh(0x4E);
                regs.SetDsDx(pc::AddressOf(name));
                for (pc::Interrupt(0x21, regs); !regs.Carry(); pc::Interrupt(0x21, regs)) {
                    found += std::string(&dta[0x1E]) + "/" + std::to_string(static_cast<uint8_t>(dta[0x1A])) + " ";
                    regs = pc::Registers{};
                    regs.SetAh(0x4F);
                }
                harness::Note(found + "end " + std::to_string(regs.ax));
            }
        });
        EXPECT_EQ(result.notes, (std::vector<std::string>{tree, "A.NCD/2 B.NCD/5 end 18"}))
            << target << "\n"
            << result.failure;
    }
}

TEST(RedirectorTarget, IsReadAtEachAccess) {
    for (Redirector which : Both) {
    SCOPED_TRACE(NameOf(which));
    Pc pc;
    Files(pc);
    pc.disk.Write("NCD/A.NCD", "a");
    pc.disk.Write("NCD/B.NCD", "b");
    sim::RunResult result = RunWith(which, pc.scenario, 'E', "", [] {
        NoteContent("E:\\TREEINFO.NCD");
        redirector::SetTarget("C:\\NCD\\A.NCD");
        NoteContent("E:\\TREEINFO.NCD");
        redirector::SetTarget("C:\\NCD\\B.NCD");
        NoteContent("E:\\treeinfo.ncd");
        redirector::SetTarget("");
        NoteContent("E:\\TREEINFO.NCD");
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"cd-own", "a", "b", "cd-own"})) << result.failure;
    }
}

// A directory changer that writes the tree file of the read-only CD writes
// the target instead.
TEST(RedirectorTarget, CreatingTheTreeFileCreatesTheTarget) {
    for (Redirector which : Both) {
    SCOPED_TRACE(NameOf(which));
    Pc pc;
    sim::RunResult result = RunWith(which, pc.scenario, 'E', "C:\\NCD\\NEU.NCD", [] {
        static const char name[] = "E:\\TREEINFO.NCD";
        static const char text[] = "tree";
        uint16_t handle = 0, written = 0;
        uint16_t error = rt::dos::Create(pc::AddressOf(name), handle);
        if (error == 0) error = rt::dos::Write(handle, pc::AddressOf(text), 4, written);
        if (error == 0) error = rt::dos::CloseHandle(handle);
        harness::Note("error " + std::to_string(error));
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"error 0"});
    EXPECT_EQ(pc.disk.Read("NCD/NEU.NCD"), "tree");
    }
}

// Each call that takes a file name, made through interrupt 21h with the
// name (and a rename's second name) where DOS reads it from: VELMAR.COM's
// list, extended open, create new, delete and rename besides open, create
// and attributes. The target lies on C:, the CD's own tree file holds
// "cd-own".
struct CallCase {
    const char* what;
    uint16_t function;  // AH, and for extended open the action in DX: 6C01h opens, 6C11h creates if missing
    const char* name;   // at DS:DX, or at DS:SI for 6Ch
    const char* name2;  // rename: at ES:DI
    const char* target;
    // "ok", for extended open "ok N: BYTES" (N the action taken, the bytes
    // read), or "error E".
    const char* outcome;
    std::map<std::string, std::optional<std::string>> files = {};  // on C: afterwards (nullopt: gone)
};

void PrintTo(const CallCase& c, std::ostream* out) { *out << c.what; }

class RedirectorCalls : public testing::TestWithParam<CallCase> {};

TEST_P(RedirectorCalls, ReachTheTargetUnderTheTreeFilesNames) {
    const CallCase& c = GetParam();
    for (Redirector which : Both) {
    SCOPED_TRACE(NameOf(which));
    Pc pc;
    pc.disk.Write("NCD/ALT.NCD", "alt");
    pc.disk.Write("NCD/NEU.TMP", "tmp");
    pc.disc.Write("TREEINFO.NCD", "cd-own");
    static CallCase call;
    call = c;
    sim::RunResult result = RunWith(which, pc.scenario, 'E', c.target, [] {
        static char first[128], second[128], data[32];
        std::snprintf(first, sizeof first, "%s", call.name);
        std::snprintf(second, sizeof second, "%s", call.name2 ? call.name2 : "");
        bool extended = call.function >> 8 == 0x6C;
        pc::Registers regs{};
        regs.SetAh(static_cast<uint8_t>(extended ? 0x6C : call.function));
        pc::FarPtr at = pc::AddressOf(first), to = pc::AddressOf(second);
        if (extended) {
            regs.dx = call.function & 0xFF;
            regs.ds = at.segment;
            regs.si = at.offset;
        } else {
            regs.SetDsDx(at);
        }
        regs.es = to.segment;
        regs.di = to.offset;
        pc::Registers before = regs;
        pc::Interrupt(0x21, regs);
        if (regs.Carry()) {
            harness::Note("error " + std::to_string(regs.ax));
        } else if (extended) {
            uint16_t count = 0;
            rt::dos::Read(regs.ax, pc::AddressOf(data), sizeof data, count);
            rt::dos::CloseHandle(regs.ax);
            harness::Note("ok " + std::to_string(regs.cx) + ": " + std::string(data, count));
        } else {
            if (call.function == 0x5B) rt::dos::CloseHandle(regs.ax);
            harness::Note("ok");
        }
        // The caller's names come back where they were.
        bool kept = regs.ds == before.ds && regs.es == before.es && regs.si == before.si && regs.di == before.di &&
                    (extended || regs.dx == before.dx);
        harness::Note(kept ? "registers kept" : "registers changed");
    });
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.notes, (std::vector<std::string>{c.outcome, "registers kept"}));
    for (const auto& [file, content] : c.files) {
        if (content) {
            EXPECT_EQ(pc.disk.Read(file), *content) << file;
        } else {
            EXPECT_FALSE(pc.disk.Exists(file)) << file;
        }
    }
    EXPECT_EQ(pc.disc.Read("TREEINFO.NCD"), "cd-own");
    }
}

const char* const Alt = "C:\\NCD\\ALT.NCD";
const char* const Neu = "C:\\NCD\\NEU.NCD";
const char* const Tree = "E:\\TREEINFO.NCD";
const char* const Mixed = "E:\\TrEeInFo.nCd";

INSTANTIATE_TEST_SUITE_P(
    Calls, RedirectorCalls,
    testing::Values(
        CallCase{"extended open of the tree file opens the target", 0x6C01, Tree, nullptr, Alt, "ok 1: alt"},
        CallCase{"extended open, lower-case name", 0x6C01, "E:\\treeinfo.ncd", nullptr, Alt, "ok 1: alt"},
        // C: is current, and it holds no tree file.
        CallCase{"extended open, root path of C:", 0x6C01, "\\TREEINFO.NCD", nullptr, Alt, "error 2"},
        CallCase{
            "extended open creating a missing target", 0x6C11, Tree, nullptr, Neu, "ok 2: ", {{"NCD/NEU.NCD", ""}}},
        CallCase{"extended open of a missing target: not found", 0x6C01, Tree, nullptr, Neu, "error 2"},
        CallCase{"extended open in mixed case: the CD's own file", 0x6C01, Mixed, nullptr, Neu, "ok 1: cd-own"},
        CallCase{"create new makes a missing target", 0x5B, Tree, nullptr, Neu, "ok", {{"NCD/NEU.NCD", ""}}},
        CallCase{"create new keeps an existing target", 0x5B, Tree, nullptr, Alt, "error 80", {{"NCD/ALT.NCD", "alt"}}},
        CallCase{"delete removes the target", 0x41, Tree, nullptr, Alt, "ok", {{"NCD/ALT.NCD", std::nullopt}}},
        CallCase{"delete in mixed case reaches the CD", 0x41, Mixed, nullptr, Alt, "error 5", {{"NCD/ALT.NCD", "alt"}}},
        CallCase{"the drive's own tree file as target: a delete reaches the CD", 0x41, Tree, nullptr, Tree, "error 5"},
        CallCase{"rename to the tree file makes the target",
                 0x56,
                 "C:\\NCD\\NEU.TMP",
                 Tree,
                 Neu,
                 "ok",
                 {{"NCD/NEU.TMP", std::nullopt}, {"NCD/NEU.NCD", "tmp"}}},
        CallCase{"rename of the tree file moves the target",
                 0x56,
                 "E:\\treeinfo.ncd",
                 "C:\\NCD\\UM.NCD",
                 Alt,
                 "ok",
                 {{"NCD/ALT.NCD", std::nullopt}, {"NCD/UM.NCD", "alt"}}},
        // The CD's own file and C: are two drives.
        CallCase{"rename in mixed case stays on the CD",
                 0x56,
                 Mixed,
                 "C:\\NCD\\UM.NCD",
                 Alt,
                 "error 17",
                 {{"NCD/ALT.NCD", "alt"}, {"NCD/UM.NCD", std::nullopt}}},
        // A target that names no single file: each call is the CD's own.
        CallCase{"a folder as target: a rename of the tree file stays on the CD",
                 0x56,
                 Tree,
                 "C:\\MOVED.NCD",
                 "C:\\NCD",
                 "error 17",
                 {{"NCD/ALT.NCD", "alt"}, {"MOVED.NCD", std::nullopt}}},
        CallCase{"wildcards in the target: a create reaches the CD", 0x3C, Tree, nullptr, "C:\\NCD\\*.NCD", "error 5"},
        CallCase{"a device as target: a delete reaches the CD", 0x41, Tree, nullptr, "NUL", "error 5"},
        CallCase{"a relative target: an extended open of the CD's file", 0x6C11, Tree, nullptr, "NEU.NCD", "ok 1: cd-own",
                 {{"NEU.NCD", std::nullopt}}},
        CallCase{"rename over an existing target is refused",
                 0x56,
                 "C:\\NCD\\NEU.TMP",
                 Tree,
                 Alt,
                 "error 5",
                 {{"NCD/NEU.TMP", "tmp"}, {"NCD/ALT.NCD", "alt"}}}));

// The redirector is a resident program in the INT 21h chain: the vector
// points at it, it answers the installation check from its block and hands
// every other call on to DOS.
TEST(ResidentRedirector, SitsInTheDosChainAndAnswersOnlyTheInstallationCheck) {
    test::Pc pc;
    pc.disk.Write("F.TXT", "f");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        pc::FarPtr vector = rt::dos::GetVector(0x21);
        harness::Note(vector.segment == sim::layout::ResidentSegment ? "resident" : "elsewhere");
        pc::Registers regs{};
        regs.ax = 0x20CD;
        pc::Interrupt(0x21, regs);
        harness::Note(sim::HexDigits(regs.ax, 4) + " " + sim::HexDigits(regs.es, 4) + ":" + sim::HexDigits(regs.bx, 4));
        static const char name[] = "C:\\F.TXT";
        uint16_t attributes = 0;
        uint16_t error = rt::dos::GetAttributes(pc::AddressOf(name), attributes);
        harness::Note(std::to_string(error) + " " + std::to_string(attributes));
    });
    ASSERT_EQ(result.notes.size(), 3u) << result.failure;
    EXPECT_EQ(result.notes[0], "resident");
    EXPECT_EQ(result.notes[1], "4D56 0700:0120");
    EXPECT_EQ(result.notes[2], "0 32") << "other calls reach DOS";

    pc.NoRedirector();
    result = test::RunInProgram(pc.scenario, [] {
        harness::Note(rt::dos::GetVector(0x21) == sim::Machine::DefaultVector(0x21) ? "DOS" : "other");
        pc::Registers regs{};
        regs.ax = 0x20CD;
        pc::Interrupt(0x21, regs);
        harness::Note(std::to_string(regs.ax));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"DOS", std::to_string(0x2000)})) << "plain DOS: AL = 0";
}

// A program that hooks INT 21h after the redirector and chains on keeps
// both working, as on DOS.
TEST(ResidentRedirector, StaysReachableBehindAProgramThatHooksAfterIt) {
    test::Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static pc::FarPtr previous;
        static unsigned seen;
        previous = rt::dos::GetVector(0x21);
        rt::dos::SetVector(0x21, pc::HandlerEntry([](pc::Registers& regs) {
                               ++seen;
                               sim::Current().CallHandler(previous, 0x21, regs);
                           }));
        pc::Registers regs{};
        regs.ax = 0x20CD;
        pc::Interrupt(0x21, regs);
        harness::Note(std::to_string(regs.ax == 0x4D56) + " " + std::to_string(seen));
        rt::dos::SetVector(0x21, previous);
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"1 1"}) << result.failure;
}

}  // namespace
