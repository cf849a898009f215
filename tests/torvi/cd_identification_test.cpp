// Torvi identifies the CD: the key probes in list order, the CD's own tree
// file, the fixed file for unknown CDs, and what each outcome shows.
#include "torvi/cd_identification.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>

#include "harness/run.h"
#include "redirector/control_block.h"
#include "redirector/redirector.h"
#include "sim/hex.h"
#include "sim/machine.h"
#include "support/fault_sweep.h"
#include "support/scenario_builder.h"
#include "torvi/cd_list.h"
#include "torvi/torvi.h"

namespace {

using test::Pc;

const std::vector<std::string>& Banner = test::TorviBanner;
using test::Lines;

using test::CrLfLines;

std::vector<std::string> Entry(const std::string& key, const std::string& name, const std::string& cd) {
    return {"KEY=" + key, "NCD=" + name, "NAM=" + cd};
}

std::string Closing(const std::string& drive, const std::string& target) {
    return drive + ":\\TREEINFO.NCD wird durch " + target + " ersetzt.";
}

// What the user sees for each outcome on drive E.
std::vector<std::string> Listed(const std::string& cd, const std::string& target, const std::string& drive = "E") {
    return Lines(Banner, {"CD-ROM \"" + cd + "\" eingestellt.", "", Closing(drive, target), ""});
}
std::vector<std::string> OwnTree(const std::string& drive = "E") {
    return Lines(Banner, {"CD-ROM mit TREEINFO.NCD eingestellt.", Closing(drive, drive + ":\\TREEINFO.NCD"), ""});
}
std::vector<std::string> Unknown(const std::string& drive = "E") {
    return Lines(Banner, {"Unbekannte CD-ROM eingestellt.", Closing(drive, "C:\\TREEINFO.CD!"), ""});
}

const std::string TwoEntries =
    CrLfLines(Lines(Entry("\\EINS\\ID.TXT", "EINS", "Erste CD"), Lines({";"}, Entry("\\ZWEI.ID", "zwei", "Zweite CD"))));

struct OutcomeCase {
    const char* what;
    std::string list;
    std::vector<std::string> discFiles;  // on E:; a name ending in "/" is a folder
    std::string startTarget;             // the redirector's target before the run
    std::vector<std::string> screen;
    std::string target;
    int exitCode = 0;  // done, the target set; 2 for a fault in the list
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.what; }

class TorviIdentifies : public testing::TestWithParam<OutcomeCase> {};

TEST_P(TorviIdentifies, SetsTheTargetAndSaysWhichCd) {
    const OutcomeCase& c = GetParam();
    Pc pc;
    pc.disk.Write("NCD/TORVI.INI", c.list);
    pc.disk.Write("NCD/ALT.NCD", "the previous CD's tree");
    for (const std::string& file : c.discFiles) {
        if (file.back() == '/')
            std::filesystem::create_directories(pc.disc.Path() / file);
        else
            pc.disc.Write(file, "x");
    }
    pc.scenario.redirector = sim::RedirectorSetup::Watching('E', c.startTarget);
    sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
    ASSERT_EQ(result.failure, "");
    EXPECT_SCREEN(result, c.screen);
    EXPECT_EQ(result.target, c.target);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, TorviIdentifies,
    testing::Values(
        OutcomeCase{"the first entry's key file",
                    TwoEntries,
                    {"EINS/ID.TXT"},
                    "",
                    Listed("Erste CD", "C:\\NCD\\EINS.NCD"),
                    "C:\\NCD\\EINS.NCD"},
        OutcomeCase{"the second entry's key file; the name keeps its case",
                    TwoEntries,
                    {"ZWEI.ID"},
                    "",
                    Listed("Zweite CD", "C:\\NCD\\zwei.NCD"),
                    "C:\\NCD\\zwei.NCD"},
        OutcomeCase{"both key files: the earlier entry wins",
                    TwoEntries,
                    {"ZWEI.ID", "EINS/ID.TXT"},
                    "",
                    Listed("Erste CD", "C:\\NCD\\EINS.NCD"),
                    "C:\\NCD\\EINS.NCD"},
        OutcomeCase{"a key that names a folder on the CD",
                    TwoEntries,
                    {"EINS/ID.TXT/"},
                    "",
                    Listed("Erste CD", "C:\\NCD\\EINS.NCD"),
                    "C:\\NCD\\EINS.NCD"},
        OutcomeCase{"a key file and the CD's own tree file: the list wins",
                    TwoEntries,
                    {"ZWEI.ID", "TREEINFO.NCD"},
                    "C:\\NCD\\ALT.NCD",
                    Listed("Zweite CD", "C:\\NCD\\zwei.NCD"),
                    "C:\\NCD\\zwei.NCD"},
        OutcomeCase{"key paths are matched in any case, as DOS does",
                    TwoEntries,
                    {"eins/id.txt"},
                    "",
                    Listed("Erste CD", "C:\\NCD\\EINS.NCD"),
                    "C:\\NCD\\EINS.NCD"},
        OutcomeCase{
            "no key file, the CD's own tree file", TwoEntries, {"TREEINFO.NCD"}, "", OwnTree(), "E:\\TREEINFO.NCD"},
        OutcomeCase{"a list of comments only: the own tree file decides at once",
                    CrLfLines({";", "; nichts"}),
                    {"TREEINFO.NCD"},
                    "C:\\TREEINFO.CD!",
                    OwnTree(),
                    "E:\\TREEINFO.NCD"},
        // The redirector still points at the previous CD's file, which does
        // not exist: a probe of E:\TREEINFO.NCD would not see the CD's own.
        OutcomeCase{"the own tree file behind a redirector that hides it",
                    TwoEntries,
                    {"TREEINFO.NCD"},
                    "C:\\NCD\\FEHLT.NCD",
                    OwnTree(),
                    "E:\\TREEINFO.NCD"},
        // And here it points at a file that exists: a probe of
        // E:\TREEINFO.NCD would find that one on C:.
        OutcomeCase{"no tree file on the CD while the previous target exists",
                    TwoEntries,
                    {"ANDERES.TXT"},
                    "C:\\NCD\\ALT.NCD",
                    Unknown(),
                    "C:\\TREEINFO.CD!"},
        OutcomeCase{"a tree file in a folder of the CD is not its own",
                    TwoEntries,
                    {"SUB/TREEINFO.NCD"},
                    "",
                    Unknown(),
                    "C:\\TREEINFO.CD!"},
        OutcomeCase{"an empty list and an empty CD", "", {}, "", Unknown(), "C:\\TREEINFO.CD!"},
        OutcomeCase{"an error behind the match is never read",
                    CrLfLines(Lines(Entry("\\ZWEI.ID", "ZWEI", "Zweite CD"), Entry("\\X", "KAP.NCD", "X"))),
                    {"ZWEI.ID"},
                    "",
                    Listed("Zweite CD", "C:\\NCD\\ZWEI.NCD"),
                    "C:\\NCD\\ZWEI.NCD"},
        OutcomeCase{"the same error in front of the match ends the run, the target stays",
                    CrLfLines(Lines(Entry("\\X", "KAP.NCD", "X"), Entry("\\ZWEI.ID", "ZWEI", "Zweite CD"))),
                    {"ZWEI.ID"},
                    "C:\\NCD\\ALT.NCD",
                    Lines(Banner, {"Fehler: Laufwerk, Pfad und Extension sind hier nicht erlaubt !",
                                   "        (C:\\NCD\\TORVI.INI, Zeile 2)", ""}),
                    "C:\\NCD\\ALT.NCD",
                    2}));

// The worked example: the first outcome for the CD named Example CD-ROM.
TEST(TorviIdentifies, WorkedExampleShowsExactlyTheseLines) {
    Pc pc;
    pc.disk.Write("NCD/TORVI.INI", CrLfLines(Lines(Entry("\\SOME_DIR\\SOME_SUB\\ID_FILE.EXT", "EXAMPLE", "Example CD-ROM"),
                                              Entry("\\VERZEICH\\DATEI.EXT", "BEISPIEL", "Beispiel CD-ROM"))));
    pc.disc.Write("SOME_DIR/SOME_SUB/ID_FILE.EXT", "id");
    sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
    EXPECT_SCREEN(result, (std::vector<std::string>{
                              "",
                              "Torvi  Version 2.02  (c) 2026 Torvi-Team, Freeware",
                              "═════",
                              "",
                              "CD-ROM \"Example CD-ROM\" eingestellt.",
                              "",
                              "E:\\TREEINFO.NCD wird durch C:\\NCD\\EXAMPLE.NCD ersetzt.",
                              "",
                          }));
    EXPECT_EQ(result.target, "C:\\NCD\\EXAMPLE.NCD");
}

// The probes go to the drive that the redirector watches, with its letter
// as it stores it, not to the drive where the CD-ROM extension sees a CD.
TEST(TorviIdentifies, ProbesTheDriveThatTheRedirectorWatches) {
    struct Case {
        char watched;
        std::vector<std::string> screen;
        std::string target;
    } cases[] = {
        {'E', Listed("Erste CD", "C:\\NCD\\EINS.NCD"), "C:\\NCD\\EINS.NCD"},
        {'F', Listed("Zweite CD", "C:\\NCD\\zwei.NCD", "F"), "C:\\NCD\\zwei.NCD"},
        {'f', Listed("Zweite CD", "C:\\NCD\\zwei.NCD", "f"), "C:\\NCD\\zwei.NCD"},
        {'G', Unknown("G"), "C:\\TREEINFO.CD!"},  // a drive that is not there
    };
    for (const Case& c : cases) {
        Pc pc;
        test::TempFolder second;
        pc.scenario.drives.push_back(sim::Drive{'F', second.Name(), true});
        pc.disk.Write("NCD/TORVI.INI", TwoEntries);
        pc.disc.Write("EINS/ID.TXT", "E");
        second.Write("ZWEI.ID", "F");
        pc.scenario.redirector = sim::RedirectorSetup::Watching(c.watched);
        sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
        EXPECT_SCREEN(result, c.screen) << "watching " << c.watched;
        EXPECT_EQ(result.target, c.target);
    }
}

// A drive without a readable disc: every probe reports absent, nobody is
// asked, the CD counts as unknown. (The drive reports a disc, one without
// files DOS can read, so that the readiness wait lets the run go on.)
TEST(TorviIdentifies, ADriveWithoutADiscIsAnUnknownCdWithoutAPrompt) {
    Pc pc;
    pc.EmptyCdDrive();
    pc.scenario.cdDrives['E'].discPresent = true;
    pc.disk.Write("NCD/TORVI.INI", TwoEntries);
    sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
    ASSERT_EQ(result.failure, "");
    EXPECT_SCREEN(result, Unknown());
    EXPECT_EQ(result.target, "C:\\TREEINFO.CD!");
    size_t critical = 0;
    for (const sim::LogEntry& e : result.log) {
        if (e.kind != sim::LogEntry::Kind::CriticalError) continue;
        ++critical;
        EXPECT_EQ(e.out.al(), 3) << "the run time fails the call";
    }
    EXPECT_EQ(critical, 4u) << "the root, two keys, the own tree file";
}

// The unknown CD's target does not depend on where the list lives.
TEST(TorviIdentifies, AnUnknownCdGetsTheFixedFileWhereverTheListLives) {
    Pc pc;
    test::TempFolder d;
    pc.scenario.drives.push_back(sim::Drive{'D', d.Name(), false});
    pc.Environment({"NCD=d:\\listen"});
    d.Write("LISTEN/TORVI.INI", TwoEntries);
    sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
    EXPECT_SCREEN(result, Unknown());
    EXPECT_EQ(result.target, "C:\\TREEINFO.CD!");
    pc.disc.Write("ZWEI.ID", "x");
    result = harness::Run(pc.scenario, TorviProgram);
    EXPECT_EQ(result.target, "D:\\LISTEN\\zwei.NCD");
}

// The DOS calls on names that a run makes from the list's open on, in
// order: "3D name" and "43 name", noted by a hook in front of DOS.
void TraceNames(pc::Registers& regs) {
    if (regs.ah() == 0x3D || regs.ah() == 0x43) {
        std::string name;
        for (uint16_t i = 0; i < 128; ++i) {
            uint8_t c = sim::Current().Peek(regs.DsDx().Plus(i).Linear());
            if (c == 0) break;
            name.push_back(static_cast<char>(c));
        }
        harness::Note(sim::HexDigits(regs.ah(), 2) + " " + name);
    }
}

sim::RunResult TraceIdentification(const Pc& pc) {
    return test::RunInProgram(pc.scenario, [] {
        sim::Machine& machine = sim::Current();
        static pc::FarPtr previous;
        previous = machine.Vector(0x21);
        pc::FarPtr hook{0x0000, 0x0600};
        machine.PlaceCode(hook, [&machine](pc::Registers& regs) {
            TraceNames(regs);
            machine.CallHandler(previous, 0x21, regs);
        });
        machine.SetVector(0x21, hook);
        torvi::WatchedDrive = redirector::RedirectedDrive();  // as the run reads it at its start
        torvi::ReadReplacementDir();
        torvi::OpenCdList();
        torvi::IdentifyCd();
    });
}

// One root probe first, then the key files in list order up to the first
// that is there, then the own tree file under its mixed-case name.
TEST(TorviIdentifies, ProbesInListOrderAndStopsAtTheFirstMatch) {
    struct Case {
        int entries;
        int match;  // 0: none
    } cases[] = {{1, 1}, {5, 1}, {5, 3}, {5, 5}, {5, 0}, {0, 0}};
    for (const Case& c : cases) {
        Pc pc;
        std::vector<std::string> lines;
        for (int i = 1; i <= c.entries; ++i)
            lines = Lines(lines, Entry("\\K" + std::to_string(i) + ".ID", "N" + std::to_string(i), "CD"));
        pc.disk.Write("NCD/TORVI.INI", CrLfLines(lines));
        if (c.match > 0) pc.disc.Write("K" + std::to_string(c.match) + ".ID", "x");
        sim::RunResult result = TraceIdentification(pc);
        std::vector<std::string> expected = {"43 C:\\NCD\\TORVI.INI", "3D C:\\NCD\\TORVI.INI", "3D E:\\NUL"};
        int probed = c.match > 0 ? c.match : c.entries;
        for (int i = 1; i <= probed; ++i) expected.push_back("43 E:\\K" + std::to_string(i) + ".ID");
        if (c.match == 0) expected.push_back("43 E:\\TrEeInFo.nCd");
        EXPECT_EQ(result.notes, expected) << c.entries << " entries, match " << c.match;
    }
}

// The cost of a run grows with the entries probed and with nothing else:
// one read of a list that fits the buffer, whether an entry matches or the
// read came short of the buffer and so found the end; one attribute probe per key up to the match, and
// the same fixed calls around them whatever the list's length.
TEST(TorviIdentifies, CostsOneReadAndOneProbePerEntryUpToTheMatch) {
    struct Case {
        int entries;
        int match;  // 0: none
    } cases[] = {{1, 1}, {100, 1}, {100, 100}, {1000, 1}, {1000, 1000}, {1, 0}, {100, 0}, {1000, 0}};
    std::map<bool, size_t> fixedCalls;  // by whether an entry matched
    for (const Case& c : cases) {
        Pc pc;
        std::string list;
        for (int i = 1; i <= c.entries; ++i)
            list += CrLfLines(Entry("\\K" + std::to_string(i) + ".ID", "N" + std::to_string(i), "CD " + std::to_string(i)));
        pc.disk.Write("NCD/TORVI.INI", list);
        if (c.match > 0) pc.disc.Write("K" + std::to_string(c.match) + ".ID", "x");
        sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
        ASSERT_EQ(result.failure, "");
        size_t reads = 0, interrupts = 0;
        for (const sim::LogEntry& read : harness::Calls(result, 0x21, 0x3F))
            if (read.in.bx >= 5) ++reads;
        for (const sim::LogEntry& e : result.log)
            if (e.kind == sim::LogEntry::Kind::Interrupt) ++interrupts;
        size_t probed = c.match > 0 ? c.match : c.entries;
        std::string where = std::to_string(c.entries) + " entries, match " + std::to_string(c.match);
        EXPECT_EQ(reads, 1u) << where;
        EXPECT_EQ(harness::Calls(result, 0x21, 0x43).size(), 1 + probed + (c.match > 0 ? 0 : 1)) << where;
        auto fixed = fixedCalls.emplace(c.match > 0, interrupts - probed).first->second;
        EXPECT_EQ(interrupts - probed, fixed) << where;
    }
}

// Discs told apart by their volume: the volume keys match the identifier
// (in any case) and the creation time, or the identifier alone; the list's
// order holds across both kinds of key; a disc without a descriptor, or
// one whose read fails, matches no volume key.
struct VolumeCase {
    const char* what;
    std::vector<std::string> list;
    std::optional<sim::CdVolume> volume;
    std::vector<std::string> discFiles;
    std::vector<std::string> screen;
    std::string target;
    bool readFails = false;
};

void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.what; }

class TorviIdentifiesVolumes : public testing::TestWithParam<VolumeCase> {};

const sim::CdVolume Spiele1{"SPIELE_1", "1995101214300000"};
const std::vector<std::string> SeriesList = Lines(
    Lines(Entry("\"SPIELE_1\" 1995-10-12-14-30-00-00", "SPIELE1", "Spiele eins"),
          Entry("\"SPIELE_1\" 1996-03-01-09-00-00-00", "SPIELE2", "Spiele zwei")),
    Lines(Entry("\\SETUP.EXE", "SETUP", "Irgendeine"), Entry("\"spiele_1\"", "SPIELE", "Spiele, welche auch immer")));

TEST_P(TorviIdentifiesVolumes, SetsTheTargetOfTheFirstEntryThatNamesTheDisc) {
    const VolumeCase& c = GetParam();
    Pc pc;
    pc.disk.Write("NCD/TORVI.INI", CrLfLines(c.list));
    for (const std::string& file : c.discFiles) pc.disc.Write(file, "x");
    pc.scenario.cdDrives['E'].volume = c.volume;
    sim::RunResult clean = harness::Run(pc.scenario, TorviProgram);
    if (c.readFails) {
        // The one absolute read fails: the extension's failable calls are
        // counted, the read is the first after the drive's readiness wait.
        unsigned nth = 0, failable = 0;
        for (const sim::LogEntry& request : harness::DeviceRequests(clean)) {
            ++failable;
            if (request.header.empty()) nth = failable;
        }
        ASSERT_GT(nth, 0u);
        pc.scenario.faults = sim::FaultPlan{sim::FaultSource::CdromExtension, nth, false, 21};
    }
    sim::RunResult result = c.readFails ? harness::Run(pc.scenario, TorviProgram) : clean;
    ASSERT_EQ(result.failure, "");
    EXPECT_SCREEN(result, c.screen);
    EXPECT_EQ(result.target, c.target);
    EXPECT_EQ(result.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, TorviIdentifiesVolumes,
    testing::Values(
        VolumeCase{"identifier and time", SeriesList, Spiele1, {}, Listed("Spiele eins", "C:\\NCD\\SPIELE1.NCD"),
                   "C:\\NCD\\SPIELE1.NCD"},
        VolumeCase{"the same identifier, another time: the second entry",
                   SeriesList,
                   sim::CdVolume{"SPIELE_1", "1996030109000000"},
                   {},
                   Listed("Spiele zwei", "C:\\NCD\\SPIELE2.NCD"),
                   "C:\\NCD\\SPIELE2.NCD"},
        VolumeCase{"a time no entry names: a key file before the identifier alone",
                   SeriesList,
                   sim::CdVolume{"SPIELE_1", "1997010100000000"},
                   {"SETUP.EXE"},
                   Listed("Irgendeine", "C:\\NCD\\SETUP.NCD"),
                   "C:\\NCD\\SETUP.NCD"},
        VolumeCase{"the identifier alone, in another case",
                   SeriesList,
                   sim::CdVolume{"Spiele_1", "0000000000000000"},
                   {},
                   Listed("Spiele, welche auch immer", "C:\\NCD\\SPIELE.NCD"),
                   "C:\\NCD\\SPIELE.NCD"},
        VolumeCase{"another identifier: no volume key matches", SeriesList, sim::CdVolume{"SPIELE_2", "1995101214300000"},
                   {}, Unknown(), "C:\\TREEINFO.CD!"},
        VolumeCase{"a disc without a descriptor", SeriesList, std::nullopt, {"TREEINFO.NCD"}, OwnTree(),
                   "E:\\TREEINFO.NCD"},
        VolumeCase{"the read fails", SeriesList, Spiele1, {}, Unknown(), "C:\\TREEINFO.CD!", true},
        VolumeCase{"an identifier padded and blank inside",
                   Entry("\"MEINE CD\"", "MEINE", "Meine"),
                   sim::CdVolume{"MEINE CD", "1995101214300000"},
                   {},
                   Listed("Meine", "C:\\NCD\\MEINE.NCD"),
                   "C:\\NCD\\MEINE.NCD"},
        VolumeCase{"a key file first wins over the volume",
                   Lines(Entry("\\SETUP.EXE", "SETUP", "Irgendeine"), SeriesList),
                   Spiele1,
                   {"SETUP.EXE"},
                   Listed("Irgendeine", "C:\\NCD\\SETUP.NCD"),
                   "C:\\NCD\\SETUP.NCD"}));

// The disc's descriptor is read once a run, and only when the list has a
// volume key; a volume key costs no DOS call: the probes are those of the
// key files alone (and of the own tree file when nothing matched).
TEST(TorviIdentifiesVolumes, ReadsTheDescriptorOnceAndOnlyForAVolumeKey) {
    struct Case {
        const char* what;
        std::vector<std::string> list;
        size_t reads, probes;  // absolute reads; attribute probes of E:
    } cases[] = {
        {"key files only", Lines(Entry("\\A", "A", "a"), Entry("\\B", "B", "b")), 0, 2 + 1},
        {"three volume keys, none matching", Lines(Lines(Entry("\"X\"", "A", "a"), Entry("\"Y\"", "B", "b")),
                                                   Entry("\"Z\" 1995-10-12-14-30-00-00", "C", "c")),
         1, 0 + 1},
        {"volume keys among key files", Lines(Lines(Entry("\\A", "A", "a"), Entry("\"X\"", "B", "b")),
                                              Lines(Entry("\\C", "C", "c"), Entry("\"Y\"", "D", "d"))),
         1, 2 + 1},
        {"a volume key behind the match is never read", Lines(Entry("\\K.ID", "A", "a"), Entry("\"X\"", "B", "b")), 0,
         1},
    };
    for (const Case& c : cases) {
        Pc pc;
        pc.disk.Write("NCD/TORVI.INI", CrLfLines(c.list));
        pc.disc.Write("K.ID", "x");
        pc.scenario.cdDrives['E'].volume = Spiele1;
        sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
        ASSERT_EQ(result.failure, "") << c.what;
        size_t absolute = 0;
        for (const sim::LogEntry& call : harness::Calls(result, 0x2F, 0x15)) absolute += call.in.ax == 0x1508;
        size_t probes = harness::Calls(result, 0x21, 0x43).size() - 1;  // but the list's own
        EXPECT_EQ(absolute, c.reads) << c.what;
        EXPECT_EQ(probes, c.probes) << c.what << " (key files and the own tree file)";
    }
}

// The redirector refuses the target after the probes: the run ends with
// the error and says nothing about the CD.
TEST(TorviIdentifies, ARefusedTargetEndsTheRunBeforeTheCdIsNamed) {
    for (const char* key : {"ZWEI.ID", "TREEINFO.NCD", "NICHTS"}) {
        Pc pc;
        pc.disk.Write("NCD/TORVI.INI", TwoEntries);
        pc.disc.Write(key, "x");
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
        static uint32_t upperName;
        upperName = pc.scenario.redirector->blockAddress.Linear() + redirector::UpperNameOffset;
        sim::RunResult result = test::RunInProgram(pc.scenario, [] {
            // A resident program that damages the redirector's block at the
            // first probe of the CD, before any target is written.
            sim::Machine& machine = sim::Current();
            static pc::FarPtr previous;
            previous = machine.Vector(0x21);
            pc::FarPtr hook{0x0000, 0x0600};
            machine.PlaceCode(hook, [&machine](pc::Registers& regs) {
                bool probesTheCd = regs.ah() == 0x43 && machine.Peek(regs.DsDx().Linear()) == 'E';
                machine.CallHandler(previous, 0x21, regs);
                if (probesTheCd) machine.Poke(upperName, 'x');
            });
            machine.SetVector(0x21, hook);
            torvi::WatchedDrive = redirector::RedirectedDrive();
            torvi::ReadReplacementDir();
            torvi::OpenCdList();
            torvi::IdentifyCd();
        });
        EXPECT_SCREEN(result, (std::vector<std::string>{"Fehler: Kann Velmar nicht einstellen !", ""})) << key;
        EXPECT_EQ(result.exitCode, 3) << key;
        EXPECT_TRUE(result.exited) << result.failure;
    }
}

// Every DOS call of a run that identifies a CD fails in turn, once and from
// then on: each run still ends in an orderly way, with the exit code of
// the message it ends with.
TEST(TorviIdentifies, EveryFailingDosCallEndsInAnOrderlyExit) {
    for (const char* key : {"ZWEI.ID", "TREEINFO.NCD", "NICHTS"}) {
        for (bool persistent : {false, true}) {
            test::FaultSweep sweep;
            sweep.label = std::string("TORVI with ") + key;
            // The list of the run under way, to look at after it.
            static std::filesystem::path list;
            sweep.setUp = [key](Pc& pc) {
                pc.disk.Write("NCD/TORVI.INI", TwoEntries);
                pc.disc.Write(key, "x");
                list = pc.disk.Path() / "NCD" / "TORVI.INI";
            };
            sweep.program = TorviProgram;
            sweep.persistent = persistent;
            sweep.exitCodes = {};
            sweep.codeAsShown = true;
            sweep.check = [](const sim::RunResult& result, unsigned) {
                ASSERT_TRUE(result.target.has_value());
                const std::string& target = *result.target;
                EXPECT_TRUE(target == "E:\\TREEINFO.NCD" || target == "C:\\NCD\\zwei.NCD" ||
                            target == "C:\\TREEINFO.CD!")
                    << target;
                // Whatever fails, the user's list is never replaced.
                std::ifstream in(list, std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                EXPECT_EQ(bytes, TwoEntries);
            };
            EXPECT_GT(test::RunFaultSweep(sweep), 8u) << key;
        }
    }
}

// Ctrl-Break while a long list is identified ends the run at once with
// 255: the old target stays, nothing more shows. The run without a break
// tells how long the identification takes; the break comes halfway.
TEST(TorviIdentifies, CtrlBreakDuringALongListLeavesTheOldTarget) {
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i) lines = Lines(lines, Entry("\\KEY" + std::to_string(i) + ".ID", "N" + std::to_string(i), "CD"));
    for (const char* lastKey : {"KEY1999.ID", "NICHTS"}) {
        Pc pc;
        pc.disk.Write("NCD/TORVI.INI", CrLfLines(lines));
        pc.disc.Write(lastKey, "x");
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
        sim::RunResult whole = harness::Run(pc.scenario, TorviProgram);
        ASSERT_TRUE(whole.exited) << whole.failure;
        EXPECT_EQ(whole.exitCode, 0) << lastKey;
        EXPECT_NE(whole.target, "C:\\NCD\\ALT.NCD") << lastKey;
        ASSERT_GT(whole.ticks, 20u) << lastKey << ": long enough to break into";
        pc.scenario.events.push_back(sim::Event::BreakAt(whole.ticks / 2));
        sim::RunResult broken = harness::Run(pc.scenario, TorviProgram);
        ASSERT_TRUE(broken.exited) << broken.failure;
        EXPECT_EQ(broken.exitCode, 255) << lastKey;
        EXPECT_EQ(broken.target, "C:\\NCD\\ALT.NCD") << lastKey;
        EXPECT_SCREEN(broken, Lines(Banner, {"^C"})) << lastKey;
        EXPECT_LE(broken.ticks, whole.ticks / 2 + 2) << lastKey << ": ended at the next entry";
    }
}

}  // namespace
