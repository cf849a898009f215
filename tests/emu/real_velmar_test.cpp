// The DOS build's VELMAR.COM itself on the simulated PC: DOS loads it before
// the program, it stays resident, and both the host build's Torvi and the
// real binaries talk to it. The C++ model of the redirector answers the
// same runs; the two must agree. Each runs with DOS's canonical names of
// the CD drive in both forms: MS-DOS's network form and DOSBox's plain one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "emu/run_com.h"
#include "harness/run.h"
#include "sim/machine.h"
#include "support/build_comparison.h"

namespace {

using test::Pc;

sim::LoadSetup FromDosBuild(const std::string& file, const std::string& tail) {
    sim::LoadSetup load;
    std::string why;
    if (!emu::ReadComFile(test::DosBuildFolder() + "/" + file, load.image, why)) ADD_FAILURE() << file << ": " << why;
    load.commandTail = tail;
    load.programName = "C:\\" + file;
    return load;
}

// Torvi's list: the first CD by its file \EINS\ID.TXT (its list
// C:\NCD\EINS.NCD), the second by \ZWEI.ID.
void Lists(Pc& pc, const std::vector<std::string>& discFiles) {
    pc.disk.Write("NCD/TORVI.INI",
                  "KEY=\\EINS\\ID.TXT\r\nNCD=EINS\r\nNAM=Erste CD\r\n;\r\nKEY=\\ZWEI.ID\r\nNCD=zwei\r\nNAM=Zweite CD\r\n");
    for (const std::string& file : discFiles) pc.disc.Write(file, "x");
}

TEST(RealVelmar, TorviSetsTheTargetInItAsInTheModel) {
    struct Row {
        const char* name;
        std::string tail;
        std::vector<std::string> discFiles;
    } rows[] = {
        {"the first CD", "", {"EINS/ID.TXT"}},
        {"the second CD", "", {"ZWEI.ID"}},
        {"a CD with its own tree file", "", {"TREEINFO.NCD"}},
        {"an unknown CD", "", {"ANDERS.TXT"}},
        {"off", " /OFF", {"EINS/ID.TXT"}},
    };
    for (bool plain : {false, true})
    for (const Row& row : rows) {
        SCOPED_TRACE(plain ? "plain canonical names" : "network canonical names");
        Pc model;
        model.scenario.plainCdromNames = plain;
        Lists(model, row.discFiles);
        model.Tail(row.tail);
        sim::RunResult modelRun = harness::Run(model.scenario, test::Torvi.entry);

        Pc real;
        real.scenario.plainCdromNames = plain;
        Lists(real, row.discFiles);
        real.Tail(row.tail);
        real.NoRedirector();
        real.scenario.loads = {FromDosBuild("VELMAR.COM", " E:")};
        sim::RunResult realRun = emu::RunHostProgram(real.scenario, test::Torvi.entry);

        ASSERT_EQ(modelRun.failure, "") << row.name;
        ASSERT_EQ(realRun.failure, "") << row.name;
        EXPECT_EQ(realRun.exitCode, modelRun.exitCode) << row.name;
        ASSERT_TRUE(realRun.target.has_value()) << row.name << ": the real VELMAR answers the installation check";
        EXPECT_EQ(realRun.target, modelRun.target) << row.name;
    }
}

TEST(RealVelmar, TheRealProgramsInARowReadTheReplacementThroughIt) {
    // VELMAR E:, then TORVI.COM sets the target, then TREEREAD reads
    // E:\TREEINFO.NCD into C:\OUT.TXT: what it read is the first CD's list;
    // without TORVI.COM the target is the CD's own tree file.
    for (bool plain : {false, true})
    for (bool torvi : {true, false}) {
        SCOPED_TRACE(plain ? "plain canonical names" : "network canonical names");
        Pc pc;
        pc.scenario.plainCdromNames = plain;
        Lists(pc, {"EINS/ID.TXT"});
        pc.disc.Write("TREEINFO.NCD", "the CD's own tree file\r\n");
        pc.disk.Write("NCD/EINS.NCD", "the first CD's list\r\n");
        pc.NoRedirector();
        pc.scenario.loads = {FromDosBuild("VELMAR.COM", " E:")};
        if (torvi) pc.scenario.loads.push_back(FromDosBuild("TORVI.COM", ""));
        pc.Tail(" C:\\OUT.TXT O E:\\TREEINFO.NCD");
        sim::RunResult result = emu::RunCom(pc.scenario, test::DosBuildFolder() + "/TREEREAD.COM");
        ASSERT_EQ(result.failure, "");
        EXPECT_EQ(result.target, torvi ? "C:\\NCD\\EINS.NCD" : "E:\\TREEINFO.NCD");
        std::string read = pc.disk.Read("OUT.TXT");
        EXPECT_NE(read.find(torvi ? "the first CD's list" : "the CD's own tree file"), std::string::npos) << read;
        // VELMAR stays in its own block at the top of memory.
        ASSERT_FALSE(result.memoryChain.empty());
        EXPECT_NE(result.memoryChain.back().find(" VELMAR"), std::string::npos) << result.memoryChain.back();
    }
}

}  // namespace
