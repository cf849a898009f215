// TORVI /ADD: the new entry behind the list's old bytes (or a new list),
// its name from the volume identifier, the disc the list already knows,
// and every way the entry cannot be written, each leaving the list as it
// was; a cut at every DOS call leaves a list that the next run reads whole.
#include "torvi/cd_add.h"

#include <gtest/gtest.h>

#include <optional>

#include "harness/run.h"
#include "sim/machine.h"
#include "support/exit_code_table.h"
#include "support/fault_sweep.h"
#include "support/scenario_builder.h"
#include "torvi/torvi.h"

namespace {

using test::CrLfLines;
using test::Pc;

const char* const ListFile = "NCD/TORVI.INI";
const sim::CdVolume Spiele{"SPIELE_1", "1995101214300000"};
const std::string SpieleKey = "KEY=\"SPIELE_1\" 1995-10-12-14-30-00-00";
const std::string OldList = CrLfLines({"; meine CDs", "", "KEY=\\LEXIKON.EXE", "NCD=LEXIKON", "NAM=Lexikon"});

std::string NewEntry(const std::string& key, const std::string& name, const std::string& cd) {
    return CrLfLines({key, "NCD=" + name, "NAM=" + cd});
}

sim::RunResult RunAdd(Pc& pc, const std::string& tail = " /ADD Spiele") {
    pc.Tail(tail);
    return harness::Run(pc.scenario, TorviProgram);
}

struct AppendCase {
    const char* what;
    std::optional<std::string> list;  // none: no list yet
    std::string written;              // the list after the run
};

void PrintTo(const AppendCase& c, std::ostream* out) { *out << c.what; }

class TorviAdds : public testing::TestWithParam<AppendCase> {};

// The entry goes behind the list's text; the old bytes stay; the target
// is the new file, and the next plain run sets it for this disc.
TEST_P(TorviAdds, TheEntryBehindTheOldBytesAndTheTargetSet) {
    const AppendCase& c = GetParam();
    Pc pc;
    pc.scenario.cdDrives['E'].volume = Spiele;
    if (c.list) pc.disk.Write(ListFile, *c.list);
    sim::RunResult result = RunAdd(pc);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.exitCode, 0) << test::ScreenText(result);
    EXPECT_EQ(pc.disk.Read(ListFile), c.written) << test::Shown(pc.disk.Read(ListFile));
    EXPECT_EQ(result.target, "C:\\NCD\\SPIELE_1.NCD");
    EXPECT_SCREEN(result, test::Lines(test::TorviBanner, {"CD-ROM \"Spiele\" in die CD-Liste aufgenommen.", "",
                                                          "E:\\TREEINFO.NCD wird durch C:\\NCD\\SPIELE_1.NCD ersetzt.",
                                                          ""}));
    pc.Tail("");
    sim::RunResult plain = harness::Run(pc.scenario, TorviProgram);
    EXPECT_EQ(plain.target, "C:\\NCD\\SPIELE_1.NCD") << test::ScreenText(plain);
}

const std::string Entry = NewEntry(SpieleKey, "SPIELE_1", "Spiele");
// Text behind an end-of-file character is no part of the list: the entry
// and the character that follows it take its place.
const std::string EndAndRest = "\x1A" + std::string("KEY=kaputt\r\n") + std::string(100, '.');

INSTANTIATE_TEST_SUITE_P(
    Lists, TorviAdds,
    testing::Values(AppendCase{"a list that ends with CR LF", OldList, OldList + Entry},
                    AppendCase{"no list yet: a list of the entry alone, not the example", std::nullopt, Entry},
                    AppendCase{"an empty list", "", Entry},
                    AppendCase{"the last line without its line end", "KEY=\\A\r\nNCD=A\r\nNAM=a",
                               "KEY=\\A\r\nNCD=A\r\nNAM=a\r\n" + Entry},
                    AppendCase{"the last line ended by CR alone", "KEY=\\A\rNCD=A\rNAM=a\r", "KEY=\\A\rNCD=A\rNAM=a\r" + Entry},
                    AppendCase{"a comment with a lone LF last", OldList + ";\n", OldList + ";\n\r\n" + Entry},
                    AppendCase{"an end-of-file character and text behind it, longer than the entry",
                               OldList + EndAndRest, OldList + Entry + "\x1A" + EndAndRest.substr(Entry.size() + 1)},
                    AppendCase{"an end-of-file character last", OldList + "\x1A", OldList + Entry + "\x1A"}));

// The NCD name: the first eight characters of the identifier that the
// list takes in a name, in upper case; a name the list has (in any case) or a file of the
// NCD folder has is passed over for one with a number in place of its end.
TEST(TorviAdds, TheNameFromTheIdentifierAvoidsTheListsNamesAndTheFolder) {
    struct Case {
        const char* what;
        std::string identifier;
        std::vector<std::string> listNames, files;
        std::string name, cdName;
    } cases[] = {
        {"blanks and full stops left out, letters upper case", "my games vol.1", {}, {}, "MYGAMESV", "my games vol.1"},
        {"characters DOS takes besides letters", "A-B_C!{1}~", {}, {}, "A-B_C!{1", "A-B_C!{1}~"},
        {"none that DOS takes", "++ ++", {}, {}, "CD", "++ ++"},
        {"national letters in upper case (code page 437)", "\x84rger 1", {}, {}, "\x8ERGER1", "\x84rger 1"},
        {"a device's name passed over", "nul", {}, {}, "NUL2", "nul"},
        {"devices among the numbered names passed over", "COM", {"com"}, {}, "COM5", "COM"},
        {"taken in the list, in lower case", "SPIELE", {"spiele"}, {}, "SPIELE2", "SPIELE"},
        {"taken by a file of the folder", "SPIELE", {}, {"SPIELE.NCD"}, "SPIELE2", "SPIELE"},
        {"the number takes the place of the end", "SPIELE_1", {"SPIELE_1", "SPIELE_2"}, {"SPIELE_3.NCD"}, "SPIELE_4",
         "SPIELE_1"},
        {"ten and more", "ABCDEFGH", {"ABCDEFGH", "ABCDEFG2", "ABCDEFG3", "ABCDEFG4", "ABCDEFG5"},
         {"ABCDEFG6.NCD", "ABCDEFG7.NCD", "ABCDEFG8.NCD", "ABCDEFG9.NCD"}, "ABCDEF10", "ABCDEFGH"},
    };
    for (const Case& c : cases) {
        Pc pc;
        pc.scenario.cdDrives['E'].volume = sim::CdVolume{c.identifier, "2000010112000000"};
        std::vector<std::string> lines;
        for (size_t i = 0; i < c.listNames.size(); ++i)
            lines = test::Lines(lines, {"KEY=\\K" + std::to_string(i), "NCD=" + c.listNames[i], "NAM=x"});
        pc.disk.Write(ListFile, CrLfLines(lines));
        for (const std::string& file : c.files) pc.disk.Write("NCD/" + file, "tree");
        sim::RunResult result = RunAdd(pc, " /ADD");
        ASSERT_EQ(result.exitCode, 0) << c.what << "\n" << test::ScreenText(result);
        EXPECT_EQ(result.target, "C:\\NCD\\" + c.name + ".NCD") << c.what;
        EXPECT_EQ(pc.disk.Read(ListFile),
                  CrLfLines(lines) + NewEntry("KEY=\"" + c.identifier + "\" 2000-01-01-12-00-00-00", c.name, c.cdName))
            << c.what;
    }
}

// What a pressed disc may hold instead of a sound descriptor: a blank
// creation time reads as the unspecified one, all zeros; a control
// character in the identifier would break the list's line, and the disc
// counts as one without a readable descriptor.
TEST(TorviAdds, ABlankTimeReadsAsZerosAndAControlCharacterAsNoDescriptor) {
    struct Case {
        const char* what;
        sim::CdVolume volume;
        int exitCode;
        std::string written;  // the list after the run
    } cases[] = {
        {"a blank time", {"ALT", std::string(16, ' ')}, 0,
         NewEntry("KEY=\"ALT\" 0000-00-00-00-00-00-00", "ALT", "ALT")},
        {"a time partly blank", {"ALT", "1995  12        "}, 0,
         NewEntry("KEY=\"ALT\" 1995-00-12-00-00-00-00", "ALT", "ALT")},
        {"a control character inside the identifier", {"A\x01" "B", "1995101214300000"}, 9, ""},
    };
    for (const Case& c : cases) {
        Pc pc;
        pc.scenario.cdDrives['E'].volume = c.volume;
        pc.disk.Write(ListFile, "");
        sim::RunResult result = RunAdd(pc, " /ADD");
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << test::ScreenText(result);
        EXPECT_EQ(pc.disk.Read(ListFile), c.written) << c.what;
        if (c.exitCode != 0) continue;
        pc.Tail("");
        EXPECT_EQ(harness::Run(pc.scenario, TorviProgram).target, "C:\\NCD\\ALT.NCD") << c.what << ": read back";
    }
}

// A disc the list knows, by a key file or by its volume: nothing added,
// the plain run's lines and target.
TEST(TorviAdds, ADiscTheListKnowsIsSetAndNothingAdded) {
    for (const std::string& key : {std::string("KEY=\\SETUP.EXE"), SpieleKey, std::string("KEY=\"spiele_1\"")}) {
        Pc pc;
        pc.scenario.cdDrives['E'].volume = Spiele;
        pc.disc.Write("SETUP.EXE", "x");
        std::string list = OldList + NewEntry(key, "ALT", "Alte CD");
        pc.disk.Write(ListFile, list);
        sim::RunResult result = RunAdd(pc);
        EXPECT_EQ(result.exitCode, 0) << key;
        EXPECT_EQ(pc.disk.Read(ListFile), list) << key;
        EXPECT_EQ(result.target, "C:\\NCD\\ALT.NCD") << key;
        EXPECT_SCREEN(result, test::Lines(test::TorviBanner, {"Die CD-ROM steht schon in der CD-Liste.",
                                                              "CD-ROM \"Alte CD\" eingestellt.", "",
                                                              "E:\\TREEINFO.NCD wird durch C:\\NCD\\ALT.NCD ersetzt.",
                                                              ""}));
    }
}

// Every end without the entry: its message and code, the list's bytes as
// they were (or still no list), the target as it was.
TEST(TorviAdds, WhatCannotBeAddedLeavesTheListAsItWas) {
    const std::string bigList = [] {
        std::string list;
        for (int i = 0; list.size() < 62960; ++i)
            list += CrLfLines({"KEY=\\K" + std::to_string(i), "NCD=N" + std::to_string(i % 1000), "NAM=x"});
        return list;
    }();
    struct Case {
        const char* what;
        std::function<void(Pc&)> setUp;
        std::string tail;
        std::string message;  // UTF-8, the first line of the report
        int exitCode;
    } cases[] = {
        {"a disc without a descriptor", [](Pc& pc) { pc.scenario.cdDrives['E'].volume.reset(); }, " /ADD",
         "Fehler: CD ohne lesbare Datenträgerbezeichnung, bitte von Hand eintragen !", 9},
        {"a CD name of 71 characters", [](Pc&) {}, " /ADD " + std::string(71, 'n'), "Fehler: CD-Bezeichnung zu lang !",
         10},
        {"a list that would pass 63000 bytes", [&](Pc& pc) { pc.disk.Write(ListFile, bigList); }, " /ADD",
         "Fehler: CD-Liste würde länger als 63000 Bytes !", 10},
        {"a full disk",
         [](Pc& pc) {
             pc.scenario.freeBytes['C'] = 20;
         },
         " /ADD", "Fehler: Kann CD-Liste nicht schreiben !", 10},
        {"a full disk and no list yet",
         [](Pc& pc) {
             std::filesystem::remove(pc.disk.Path() / ListFile);
             pc.scenario.freeBytes['C'] = 20;
         },
         " /ADD", "Fehler: Kann CD-Liste nicht schreiben !", 10},
        {"every name taken",
         [](Pc& pc) {
             for (int n = 1; n <= 32; ++n)
                 pc.disk.Write("NCD/" + (n == 1 ? std::string("SPIELE_1") : "SPIELE" + std::to_string(n)) + ".NCD",
                               "t");
             pc.disk.Write("NCD/SPIELE_2.NCD", "t");
             for (int n = 3; n <= 9; ++n) pc.disk.Write("NCD/SPIELE_" + std::to_string(n) + ".NCD", "t");
         },
         " /ADD", "Fehler: Kein freier Name für die Ersatzdatei !", 10},
        {"a fault in the list", [](Pc& pc) { pc.disk.Write(ListFile, OldList + "KEY=\\X\r\n"); }, " /ADD",
         "Fehler: Unerwartetes Dateiende !", 2},
    };
    for (const Case& c : cases) {
        Pc pc;
        pc.scenario.cdDrives['E'].volume = Spiele;
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
        pc.disk.Write(ListFile, OldList);
        c.setUp(pc);
        bool hadList = pc.disk.Exists(ListFile);
        std::string before = hadList ? pc.disk.Read(ListFile) : "";
        sim::RunResult result = RunAdd(pc, c.tail);
        ASSERT_EQ(result.failure, "") << c.what;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << test::ScreenText(result);
        EXPECT_EQ(test::ExitCodeShown(result), c.exitCode) << c.what;
        EXPECT_NE(test::ScreenText(result).find(c.message), std::string::npos) << c.what << "\n"
                                                                               << test::ScreenText(result);
        EXPECT_EQ(pc.disk.Exists(ListFile), hadList) << c.what;
        if (hadList) {
            EXPECT_EQ(pc.disk.Read(ListFile), before) << c.what;
        }
        EXPECT_EQ(result.target, "C:\\NCD\\ALT.NCD") << c.what;
    }
}

// A write-protected disk fails the write of the entry (DOS error 19 after
// the critical error); the list stays as it was.
TEST(TorviAdds, AWriteProtectedDiskLeavesTheList) {
    Pc pc;
    pc.scenario.cdDrives['E'].volume = Spiele;
    pc.disk.Write(ListFile, OldList + "\x1A");
    pc.Tail(" /ADD");
    sim::RunResult clean = harness::Run(pc.scenario, TorviProgram);
    pc.disk.Write(ListFile, OldList + "\x1A");
    unsigned write = test::FailableDosCall(clean, [](const sim::LogEntry& call) {
        return call.in.ah() == 0x40 && call.in.bx >= 5 && call.in.cx > 0;
    });
    ASSERT_GT(write, 0u);
    pc.scenario.faults = sim::FaultPlan{sim::FaultSource::Dos, write, false, 19};
    sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
    EXPECT_EQ(result.exitCode, 10) << test::ScreenText(result);
    EXPECT_EQ(pc.disk.Read(ListFile), OldList + "\x1A");
}

// Each DOS call of the run failing, once or from then on (as a run cut off
// there leaves the files): the list is the old one or the old one with the
// new entry, and the next plain run reads it whole.
class TorviAddCut : public testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(TorviAddCut, AtEveryDosCallTheNextRunReadsTheWholeList) {
    const auto& [persistent, withList] = GetParam();
    const std::string old = OldList + "\x1A" + "rest";
    const std::string added = OldList + Entry + "\x1A";
    test::FaultSweep sweep;
    sweep.label = std::string(withList ? "a list" : "no list");
    auto prepare = [withList, old](Pc& pc) {
        pc.scenario.cdDrives['E'].volume = Spiele;
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
        if (withList) pc.disk.Write(ListFile, old);
        pc.Tail(" /ADD Spiele");
    };
    // One machine for the run and the plain run after it: the sweep's own
    // PC is made anew for each run.
    static Pc* current = nullptr;
    sweep.setUp = [&](Pc& pc) {
        prepare(pc);
        current = &pc;
    };
    sweep.program = TorviProgram;
    sweep.persistent = persistent;
    sweep.exitCodes = {};
    sweep.codeAsShown = true;
    sweep.check = [&](const sim::RunResult& result, unsigned n) {
        std::string where = sweep.label + ", DOS call " + std::to_string(n);
        std::string list = current->disk.Exists(ListFile) ? current->disk.Read(ListFile) : "(none)";
        if (withList) {
            // The list's text ends at its end-of-file character: what
            // stands behind it may have changed, the text and the file's
            // length not.
            bool unchanged = list.size() == old.size() && list.substr(0, OldList.size() + 1) == OldList + "\x1A";
            EXPECT_TRUE(unchanged || list.substr(0, added.size()) == added) << where << ": " << test::Shown(list);
        } else {
            EXPECT_TRUE(list == "(none)" || list == "" || list == Entry) << where << ": " << test::Shown(list);
        }
        if (result.exitCode != 0) {
            EXPECT_EQ(result.target, "C:\\NCD\\ALT.NCD") << where;
        }
        if (list == "(none)") return;
        Pc& pc = *current;
        pc.scenario.faults = sim::FaultPlan{};
        pc.Tail("");
        sim::RunResult plain = harness::Run(pc.scenario, TorviProgram);
        EXPECT_EQ(plain.exitCode, 0) << where << ": the next run\n" << test::ScreenText(plain);
        bool hasEntry = list.find("SPIELE_1") != std::string::npos;
        EXPECT_EQ(plain.target, hasEntry ? "C:\\NCD\\SPIELE_1.NCD" : "C:\\TREEINFO.CD!") << where;
    };
    unsigned runs = test::RunFaultSweep(sweep);
    Pc clean;
    prepare(clean);
    EXPECT_EQ(runs, test::FailableCalls(harness::Run(clean.scenario, TorviProgram), sim::FaultSource::Dos))
        << "the fault fired at every DOS call that can fail";
    std::printf("/ADD cut: %s, %s: %u runs\n", sweep.label.c_str(), persistent ? "persistent" : "transient", runs);
}

INSTANTIATE_TEST_SUITE_P(Cuts, TorviAddCut, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>>& cut) {
                             return std::string(std::get<0>(cut.param) ? "Persistent" : "Transient") +
                                    (std::get<1>(cut.param) ? "WithList" : "WithoutList");
                         });

}  // namespace
