// File, directory and environment probes on the simulated PC.
#include "tools/probes.h"

#include <gtest/gtest.h>

#include "harness/run.h"
#include "rt/text_file.h"
#include "support/scenario_builder.h"

namespace {

using rt::ShortString;

// One row of a probe table: the name as the program passes it and the answer due, later split into
// two lists so that one comparison covers the whole table.
struct ProbeCase {
    const char* name;
    bool exists;
};

// Probes each name with `probe` on the standard PC (C: with C:\DOS\ and
// C:\DOS\COMMAND.COM, E: a disc with \DATA\KEY.TXT) and returns the answers.
std::vector<std::string> ProbeAll(bool (*probe)(const ShortString&), const std::vector<std::string>& names,
                                  test::Pc& pc, sim::RunResult* resultOut = nullptr) {
    pc.disk.Write("DOS/COMMAND.COM", "MZ");
    // Lower case on the host, while the tests ask for E:\DATA\KEY.TXT and E:\Data\Key.Txt: the
    // answers depend on a lookup that ignores case.
    pc.disc.Write("data/key.txt", "k");
    sim::RunResult result = test::RunInProgram(pc.scenario, [&] {
        // The body runs in a forked child, where changes to the test's variables would be lost;
        // notes are what carries the answers back, one for each name in order.
        for (const std::string& name : names) harness::Note(probe(name.c_str()) ? "yes" : "no");
    });
    if (resultOut != nullptr) *resultOut = result;
    return result.notes;
}

TEST(FileExists, AnyEntryThatDosFindsCounts) {
    // A directory counts as an entry, so C:\DOS is a yes. A wildcard is not expanded: *.COM is a
    // no although COMMAND.COM would match it. The empty name is a no as well, unlike in DirExists.
    std::vector<ProbeCase> cases = {
        {"C:\\DOS\\COMMAND.COM", true},
        {"c:\\dos\\command.com", true},
        {"C:\\DOS", true},
        {"C:\\DOS\\MISSING.COM", false},
        {"C:\\NOWHERE\\COMMAND.COM", false},
        {"E:\\DATA\\KEY.TXT", true},
        {"E:\\Data\\Key.Txt", true},
        {"Q:\\ANY", false},
        {"", false},
        {"C:\\DOS\\*.COM", false},
    };
    std::vector<std::string> names, expected;
    for (const ProbeCase& c : cases) {
        names.push_back(c.name);
        expected.push_back(c.exists ? "yes" : "no");
    }
    test::Pc pc;
    EXPECT_EQ(ProbeAll(probes::FileExists, names, pc), expected);
}

TEST(DirExists, TheNulDeviceOpensInEveryExistingDirectory) {
    // A trailing backslash makes no difference to the answer, a file is not a directory, and both
    // "C:" and the empty name are a yes.
    std::vector<ProbeCase> cases = {
        {"C:\\DOS", true},   {"C:\\DOS\\", true},   {"c:\\dos", true},  {"C:\\", true},
        {"C:", true},        {"E:\\", true},        {"E:\\DATA", true}, {"C:\\DOS\\COMMAND.COM", false},
        {"C:\\NONE", false}, {"C:\\NONE\\", false}, {"Q:\\", false},    {"", true},
    };
    std::vector<std::string> names, expected;
    for (const ProbeCase& c : cases) {
        names.push_back(c.name);
        expected.push_back(c.exists ? "yes" : "no");
    }
    test::Pc pc;
    sim::RunResult result;
    EXPECT_EQ(ProbeAll(probes::DirExists, names, pc, &result), expected);
    // Every handle that the probe opened was closed again.
    EXPECT_EQ(harness::Calls(result, 0x21, 0x3E).size(), size_t(std::count(expected.begin(), expected.end(), "yes")));
    for (const sim::LogEntry& open : harness::Calls(result, 0x21, 0x3D)) EXPECT_EQ(open.in.al(), 0) << "opened for reading";
}

TEST(DirExists, NamesTooLongForTheBufferAreRefusedWithoutAsking) {
    test::Pc pc;
    // The lengths sit around the limit: 3 + 248 = 251 characters are still passed on, 252 are not,
    // and 255 is far past it. As no directory has the long name, all three answers are no, and
    // only the count of opens (AH=3Dh) shows which names were refused early.
    std::string name251 = "C:\\" + std::string(248, 'D');
    std::string name252 = name251 + "D";
    std::string name255 = std::string(255, '\\');
    sim::RunResult result;
    EXPECT_EQ(ProbeAll(probes::DirExists, {name251, name252, name255}, pc, &result),
              (std::vector<std::string>{"no", "no", "no"}));
    std::vector<sim::LogEntry> opens = harness::Calls(result, 0x21, 0x3D);
    ASSERT_EQ(opens.size(), 1u) << "only the 251-character name reaches DOS";
}

TEST(Probes, AnEmptyCdDriveAnswersNoWithoutAPrompt) {
    test::Pc pc;
    pc.EmptyCdDrive();
    sim::RunResult result;
    // ProbeAll still writes KEY.TXT into the disc's folder, but the drive no longer refers to that
    // folder.
    EXPECT_EQ(ProbeAll(probes::DirExists, {"E:\\", "E:\\TREEINFO.NCD"}, pc, &result),
              (std::vector<std::string>{"no", "no"}));
    EXPECT_EQ(result.failure, "") << "no one was asked Abort, Retry, Fail";
    size_t criticalErrors = 0;
    for (const sim::LogEntry& entry : result.log) {
        if (entry.kind != sim::LogEntry::Kind::CriticalError) continue;
        ++criticalErrors;
        // Drives count from A: as 0 here, so 4 is E:. The handler's answer 3 makes the DOS call
        // fail, which the probe turns into a no.
        EXPECT_EQ(entry.in.al(), 4) << "drive E:";
        EXPECT_EQ(entry.out.al(), 3) << "the handler answers Fail";
    }
    // One critical error for each of the two probes: a failed call is not tried again.
    EXPECT_EQ(criticalErrors, 2u);
    // A new PC for the other probe, of which only the answer is checked.
    test::Pc again;
    again.EmptyCdDrive();
    EXPECT_EQ(ProbeAll(probes::FileExists, {"E:\\KEY.TXT"}, again), std::vector<std::string>{"no"});
}

TEST(GetEnv, LooksUpExactUpperCaseEntries) {
    std::string longValue(300, 'v');
    std::string name31(31, 'N');
    struct Case {
        std::string name;
        // The name asked for is put in upper case but the entries are taken as they stand, so
        // "ncd" finds NCD while "lower" misses the entry lower=found. NC and NCDX guard against
        // matching by a common beginning, and NCDX stands before NCD in the block for that reason.
        // Names are cut to 31 characters, so the one with EXTRA finds the 31-character entry, and
        // values to 255, so LONG loses 45 of its 300. An empty value and an absent entry both give
        // an empty string.
        std::string value;
    } cases[] = {
        {"NCD", "C:\\NCD"},
        {"ncd", "C:\\NCD"},
        {"Ncd", "C:\\NCD"},
        {"NC", ""},
        {"NCDX", "long"},
        {"lower", ""},
        {"EMPTY", ""},
        {"LONG", std::string(255, 'v')},
        {name31, "thirty-one"},
        {name31 + "EXTRA", "thirty-one"},
        {"PATH", "C:\\DOS;C:\\BIN"},
        {"", ""},
        {"X=Y", "z"},
    };
    test::Pc pc;
    pc.Environment({"lower=found", "NCDX=long", "NCD=C:\\NCD", "EMPTY=", "LONG=" + longValue, name31 + "=thirty-one",
                    "PATH=C:\\DOS;C:\\BIN", "X=Y=z"});
    sim::RunResult result = test::RunInProgram(pc.scenario, [&] {
        for (const Case& c : cases) {
            ShortString value = probes::GetEnv(c.name.c_str());
            harness::Note(std::string(value.Data(), value.Length()));
        }
    });
    // Fatal on a mismatch, because the loop below indexes the notes by case, and a run that ended
    // early would have fewer.
    ASSERT_EQ(result.notes.size(), std::size(cases)) << result.failure;
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(result.notes[i], cases[i].value) << cases[i].name;
}

TEST(GetEnv, AnEmptyEnvironmentAndA32KiBOne) {
    test::Pc empty;
    empty.Environment({});
    sim::RunResult result = test::RunInProgram(empty.scenario, [] {
        ShortString value = probes::GetEnv("NCD");
        harness::Note(std::string(value.Data(), value.Length()));
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{""});

    test::Pc full;
    std::vector<std::string> entries;
    // Each entry takes 6 + 250 characters and a zero byte, 257 in all, so 127 of them fill 32639
    // bytes. NCD adds 13, which stays just below 32768, and as the last entry it is found only by
    // a search that gets through the whole block.
    for (int i = 0; i < 127; ++i) entries.push_back("V" + std::to_string(1000 + i) + "=" + std::string(250, 'x'));
    entries.push_back("NCD=C:\\LAST\\");
    full.Environment(entries);
    result = test::RunInProgram(full.scenario, [] {
        ShortString value = probes::GetEnv("NCD");
        harness::Note(std::string(value.Data(), value.Length()));
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"C:\\LAST\\"}) << result.failure;
}

TEST(CloseIfOpen, ClosesOpenFilesAndDropsThePendingResult) {
    test::Pc pc;
    pc.disk.Write("NCD/TORVI.INI", "x\r\n");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static rt::TextFile neverBound;
        static rt::TextFile list;
        // Starts from a clear result, so the error pending after the next line can only come from
        // that Reset.
        rt::SetIoResult(0);
        rt::Reset(neverBound);  // never bound: an error stays pending
        probes::CloseIfOpen(neverBound);
        harness::Note("never bound: " + std::to_string(rt::IoResult()));

        rt::Assign(list, "C:\\NCD\\MISSING.INI");
        rt::Reset(list);
        probes::CloseIfOpen(list);  // bound and closed: the open's error stays
        harness::Note("closed: " + std::to_string(rt::IoResult()));

        rt::Assign(list, "C:\\NCD\\TORVI.INI");
        rt::Reset(list);
        // Plants an error although the open succeeded: the 0 noted below then shows that
        // CloseIfOpen dropped it while closing the file.
        rt::SetIoResult(2);
        probes::CloseIfOpen(list);
        harness::Note("open: " + std::to_string(rt::IoResult()) + (rt::IsOpen(list) ? " still open" : " closed"));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"never bound: 0", "closed: 2", "open: 0 closed"}));
    // Of the three calls of CloseIfOpen only the last had an open file, so DOS sees a single
    // close.
    EXPECT_EQ(harness::Calls(result, 0x21, 0x3E).size(), 1u);
}

}  // namespace
