// The simulated PC's resident redirector: which names of the watched drive's
// tree file it turns into its target, and that it reads the target at each
// access.
#include <gtest/gtest.h>

#include "redirector/redirector.h"
#include "rt/dos.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

using test::Pc;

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
        sim::Note("error " + std::to_string(error));
        return;
    }
    uint16_t count = 0;
    rt::dos::Read(handle, pc::AddressOf(data), sizeof data, count);
    rt::dos::CloseHandle(handle);
    sim::Note(std::string(data, count));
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
    Pc pc;
    Files(pc);
    pc.scenario.currentDrive = c.currentDrive;
    pc.scenario.redirector = sim::RedirectorSetup::Watching(c.watched, c.target);
    static std::string name;
    name = c.name;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        NoteContent(name.c_str());
        sim::Note(Exists(name.c_str()) ? "exists" : "absent");
    });
    ASSERT_EQ(result.failure, "");
    bool found = std::string(c.content).rfind("error", 0) != 0;
    EXPECT_EQ(result.notes, (std::vector<std::string>{c.content, found ? "exists" : "absent"}));
    // The caller's DS:DX come back as they went in, redirected or not.
    for (uint8_t function : {uint8_t(0x3D), uint8_t(0x43)}) {
        std::vector<sim::LogEntry> calls = result.Calls(0x21, function);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].out.DsDx(), calls[0].in.DsDx());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RedirectorNames,
                         testing::Values(NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "target"},
                                         NameCase{"E:\\treeinfo.ncd", 'C', 'E', "C:\\T.NCD", "target"},
                                         NameCase{"e:\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "target"},
                                         NameCase{"E:\\TREEINFO.NCD", 'C', 'e', "C:\\T.NCD", "target"},
                                         NameCase{"\\TREEINFO.NCD", 'E', 'E', "C:\\T.NCD", "target"},
                                         NameCase{"\\treeinfo.ncd", 'E', 'E', "C:\\T.NCD", "target"},
                                         // Other mixes of case reach the CD itself.
                                         NameCase{"E:\\TrEeInFo.nCd", 'C', 'E', "C:\\T.NCD", "cd-own"},
                                         NameCase{"E:\\Treeinfo.ncd", 'C', 'E', "C:\\T.NCD", "cd-own"},
                                         NameCase{"E:\\TREEINFO.NCd", 'C', 'E', "C:\\T.NCD", "cd-own"},
                                         NameCase{"\\TrEeInFo.nCd", 'E', 'E', "C:\\T.NCD", "cd-own"},
                                         // Not the root tree file of the watched drive.
                                         NameCase{"\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "c-own"},
                                         NameCase{"C:\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "c-own"},
                                         NameCase{"E:\\SUB\\TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "cd-sub"},
                                         NameCase{"E:TREEINFO.NCD", 'C', 'E', "C:\\T.NCD", "cd-own"},
                                         NameCase{"E:\\TREEINFO.NC", 'C', 'E', "C:\\T.NCD", "error 2"},
                                         // The drive's own tree file as target: no redirection.
                                         NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "E:\\TREEINFO.NCD", "cd-own"},
                                         NameCase{"E:\\treeinfo.ncd", 'C', 'E', "e:\\treeinfo.ncd", "cd-own"},
                                         // A target that does not exist hides the CD's file.
                                         NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "C:\\NCD\\NONE.NCD", "error 2"},
                                         NameCase{"E:\\TREEINFO.NCD", 'C', 'E', "C:\\TREEINFO.CD!", "error 2"}));

TEST(RedirectorTarget, IsReadAtEachAccess) {
    Pc pc;
    Files(pc);
    pc.disk.Write("NCD/A.NCD", "a");
    pc.disk.Write("NCD/B.NCD", "b");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        NoteContent("E:\\TREEINFO.NCD");
        redirector::SetTarget("C:\\NCD\\A.NCD");
        NoteContent("E:\\TREEINFO.NCD");
        redirector::SetTarget("C:\\NCD\\B.NCD");
        NoteContent("E:\\treeinfo.ncd");
        redirector::SetTarget("");
        NoteContent("E:\\TREEINFO.NCD");
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"cd-own", "a", "b", "cd-own"}));
}

// A directory changer that writes the tree file of the read-only CD writes
// the target instead.
TEST(RedirectorTarget, CreatingTheTreeFileCreatesTheTarget) {
    Pc pc;
    pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\NEU.NCD");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static const char name[] = "E:\\TREEINFO.NCD";
        static const char text[] = "tree";
        uint16_t handle = 0, written = 0;
        uint16_t error = rt::dos::Create(pc::AddressOf(name), handle);
        if (error == 0) error = rt::dos::Write(handle, pc::AddressOf(text), 4, written);
        if (error == 0) error = rt::dos::CloseHandle(handle);
        sim::Note("error " + std::to_string(error));
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"error 0"});
    EXPECT_EQ(pc.disk.Read("NCD/NEU.NCD"), "tree");
}

}  // namespace
