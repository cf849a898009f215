// Torvi's CD list TORVI.INI: the reader with its checks and line-numbered
// errors, the bad input it must survive, and the example list it writes
// when the list is missing.
#include "torvi/cd_list.h"

#include <gtest/gtest.h>

#include "sim/cp437.h"
#include "sim/machine.h"
#include "support/fault_sweep.h"
#include "support/scenario_builder.h"
#include "torvi/torvi.h"

namespace {

using test::Pc;

// Relative to the host folder that plays drive C:, so the program sees this file as
// C:\NCD\TORVI.INI.
const char* const ListFile = "NCD/TORVI.INI";

// The lines joined with CR LF, one after each.
std::string List(const std::vector<std::string>& lines) {
    // The last line gets its CR LF too, so List({"KEY=\\A"}) is 8 bytes long. A case that needs an
    // unfinished last line or a Ctrl-Z adds the raw text behind the result.
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A literal with NUL bytes in it, whole.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    // N counts the literal's closing NUL, which is dropped: Bytes("\0\0\0") gives three bytes. A
    // std::string built from the plain pointer would stop at the first NUL and give none.
    return std::string(text, N - 1);
}

// Takes the stored length instead of looking for a NUL, so a zero byte left inside a value would
// show up in the notes and fail the comparison.
std::string Text(const rt::ShortString& s) { return std::string(s.Data(), s.Length()); }

// Opens the list on C:\NCD\ and notes each entry as "KEY|NCD|NAM", then
// "end" when the list ends cleanly.
sim::RunResult ReadList(Pc& pc) {
    // Runs only the NCD check and the list reader inside the simulated program, without banner,
    // redirector search or drive wait, so whatever reaches the screen comes from these two. NCD
    // has to be read first because the list's path begins with it. A list error ends the program
    // inside ReadListEntry; the "end after line" note is then missing, which is how a clean end
    // and an error are told apart.
    return test::RunInProgram(pc.scenario, [] {
        torvi::ReadReplacementDir();
        torvi::OpenCdList();
        static torvi::CdListEntry entry;
        while (torvi::ReadListEntry(entry))
            sim::Note(Text(entry.KeyFile) + "|" + Text(entry.ReplacementName) + "|" + Text(entry.CdName));
        sim::Note("end after line " + std::to_string(torvi::LineNumber));
    });
}

// Puts the bytes on a fresh PC's disk and reads them from there. Tests that need another
// environment, a fault or a folder in the file's place prepare their own Pc and call the other
// overload.
sim::RunResult ReadList(const std::string& bytes) {
    Pc pc;
    pc.disk.Write(ListFile, bytes);
    return ReadList(pc);
}

// Exactly the longest NAM value allowed. The different last character shows that the end of the
// name arrives too, and one more character makes the 71 that the error case needs.
const std::string Name70 = std::string(69, 'N') + "!";
// Longer than the 255 characters that the reader keeps of a line, so it exercises the cut.
const std::string Long300 = std::string(300, 'x');

// One list that the reader has to accept. The bytes are a std::string because some lists contain
// NULs.
struct ValidCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> notes;  // the entries, then the end
};

// GoogleTest finds this overload by argument-dependent lookup and names a failing case by its
// description instead of dumping the bytes of the struct.
void PrintTo(const ValidCase& c, std::ostream* out) { *out << c.what; }

class CdListValid : public testing::TestWithParam<ValidCase> {};

// Compares the whole sequence of notes, so a missing, extra or reordered entry fails as well as a
// wrong value, and the closing note checks the line count.
TEST_P(CdListValid, YieldsItsEntriesAndEndsCleanly) {
    const ValidCase& c = GetParam();
    sim::RunResult result = ReadList(c.bytes);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.notes, c.notes) << test::Shown(result.standardOutput);
    EXPECT_EQ(result.standardOutput, "") << "a valid list prints nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CdListValid,
    testing::Values(
        ValidCase{"empty file", "", {"end after line 0"}},
        ValidCase{"comments and empty lines only", List({";", "; KEY=\\X", "", "   ", "\t;"}), {"end after line 5"}},
        ValidCase{"one entry with comments and empty lines everywhere",
                  List({";", "", "KEY=\\A.EXT", "; between", "", "NCD=A", "", "NAM=Eins", ";", ""}),
                  {"\\A.EXT|A|Eins", "end after line 10"}},
        ValidCase{"keys in any case, blanks, tabs and NULs around; values keep their case",
                  List({"  key=  \\Dir\\File.Ext \t", Bytes("\tNcd=\tname\0"), Bytes("\0nAm= Meine CD  ")}),
                  {"\\Dir\\File.Ext|name|Meine CD", "end after line 3"}},
        ValidCase{"a semicolon later in a line belongs to the value",
                  List({"KEY=\\A;B", "NCD=X;", "NAM=CD ; zwei"}),
                  {"\\A;B|X;|CD ; zwei", "end after line 3"}},
        ValidCase{"longest names: NCD of 8, NAM of 70, an inner blank",
                  List({"KEY=\\A", "NCD=BEISPIEL", "NAM=" + Name70, "KEY=\\B", "NCD=MY CD", "NAM=x"}),
                  {"\\A|BEISPIEL|" + Name70, "\\B|MY CD|x", "end after line 6"}},
        ValidCase{"a key of two characters; no check on what DOS would refuse",
                  List({"KEY=\\?", "NCD=*", "NAM=?", "KEY=\\a b<>|", "NCD=\"", "NAM=\""}),
                  {"\\?|*|?", "\\a b<>||\"|\"", "end after line 6"}},
        ValidCase{"Ctrl-Z in the middle ends the list",
                  List({"KEY=\\A", "NCD=A", "NAM=Eins"}) + "\x1A" + List({"KEY=kaputt", "NCD=..."}),
                  {"\\A|A|Eins", "end after line 3"}},
        ValidCase{"the text in front of a Ctrl-Z is a line",
                  List({"KEY=\\A", "NCD=A"}) + "NAM=Eins\x1A" + "KEY=kaputt",
                  {"\\A|A|Eins", "end after line 3"}},
        ValidCase{
            "CR alone and CR LF both end a line", "KEY=\\A\rNCD=A\r\nNAM=Eins\r", {"\\A|A|Eins", "end after line 3"}},
        ValidCase{"LF-only line ends: one long line, and a comment first means no entries",
                  "; Kommentar\nKEY=\\A\nNCD=A\nNAM=Eins\n",
                  {"end after line 1"}},
        ValidCase{"a comment of 300 characters is cut and the rest skipped, not read as a line",
                  ";" + Long300 + "KEY=\\Z\r\n" + List({"KEY=\\A", "NCD=A", "NAM=Eins"}),
                  {"\\A|A|Eins", "end after line 4"}},
        ValidCase{"a key line of 300 characters is taken by its first 255",
                  List({"KEY=\\" + Long300, "NCD=A", "NAM=Eins"}),
                  {"\\" + std::string(250, 'x') + "|A|Eins", "end after line 3"}},
        ValidCase{
            "any byte value in the values",
            List({"KEY=\\\x01\x02\x7F\x80\x81\xE1\xFE\xFF", "NCD=\x84\x94\x81\xE1\x0A", Bytes("NAM=A\0B\x1B\xB0\xDB")}),
            {Bytes("\\\x01\x02\x7F\x80\x81\xE1\xFE\xFF|\x84\x94\x81\xE1\x0A|A"), "end after line 3"}},
        ValidCase{"a zero byte inside a value ends it, so a name never reaches DOS cut in two",
                  List({Bytes("KEY=\\KEY.TXT\0\\X"), Bytes("NCD=B\x01\0\0RIEL"), Bytes("NAM=Eine \0CD")}),
                  {"\\KEY.TXT|B\x01|Eine", "end after line 3"}}));

// One list that the reader has to reject, with the entries it still delivers before that. Lines
// count from 1; when the list ends too early, the number is that of the last line read, so KEY=,
// NCD=, a comment and an empty line give 4.
struct ErrorCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> entriesBefore;
    const char* message;  // UTF-8
    int line;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.what; }

// A fixture of its own for the rejected lists, since each parameter type needs one.
class CdListError : public testing::TestWithParam<ErrorCase> {};

// Each error shows its message and the number of the offending line, and
// ends the run with exit code 0; entries in front of it were delivered.
TEST_P(CdListError, ReportsTheMessageWithTheLineNumber) {
    const ErrorCase& c = GetParam();
    sim::RunResult result = ReadList(c.bytes);
    ASSERT_EQ(result.failure, "");
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    // No end note may follow the delivered entries: the reader ends the program and does not
    // return to the loop in ReadList.
    EXPECT_EQ(result.notes, c.entriesBefore);
    // The message and the place stand on two lines with an empty one after them. ReadList prints
    // no banner, so these are the only lines on the screen.
    EXPECT_SCREEN(result,
                  (std::vector<std::string>{std::string("Fehler: ") + c.message + " !",
                                            "        (C:\\NCD\\TORVI.INI, Zeile " + std::to_string(c.line) + ")", ""}));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CdListError,
    testing::Values(
        ErrorCase{"the list ends after a KEY= line", List({"KEY=\\A"}), {}, "Unerwartetes Dateiende", 1},
        ErrorCase{"the list ends after an NCD= line and two comments",
                  List({"KEY=\\A", "NCD=A", ";", ""}),
                  {},
                  "Unerwartetes Dateiende",
                  4},
        ErrorCase{"a Ctrl-Z after the KEY= line",
                  List({"KEY=\\A"}) + "\x1A" + List({"NCD=A", "NAM=Eins"}),
                  {},
                  "Unerwartetes Dateiende",
                  1},
        ErrorCase{"LF-only line ends with an entry first: one line, then the end",
                  "KEY=\\A\nNCD=A\nNAM=Eins\n",
                  {},
                  "Unerwartetes Dateiende",
                  1},
        ErrorCase{"KEY= with nothing after it", List({"KEY=   "}), {}, "Eindeutiger Dateiname erwartet", 1},
        ErrorCase{"KEY= with only a backslash", List({"KEY=\\"}), {}, "Eindeutiger Dateiname erwartet", 1},
        ErrorCase{"KEY= of one character without backslash", List({"KEY=A"}), {}, "Eindeutiger Dateiname erwartet", 1},
        ErrorCase{"a key with a drive", List({"KEY=E:\\A"}), {}, "Laufwerkbezeichner ist hier nicht erlaubt", 1},
        ErrorCase{"a key of a drive alone (drive tested before the backslash)",
                  List({"KEY=E:"}),
                  {},
                  "Laufwerkbezeichner ist hier nicht erlaubt",
                  1},
        ErrorCase{"a key without its backslash", List({"KEY=DIR\\A"}), {}, "Absoluter Dateiname erwartet", 1},
        ErrorCase{"NCD= with nothing after it", List({"KEY=\\A", "NCD="}), {}, "Dateiname erwartet", 2},
        ErrorCase{"an NCD value of 9 characters", List({"KEY=\\A", "NCD=NEUNZEHNT"}), {}, "Dateiname ist zu lang", 2},
        ErrorCase{"eleven characters with a full stop: the length is tested first",
                  List({"KEY=\\A", "NCD=BEISPIEL.NC"}),
                  {},
                  "Dateiname ist zu lang",
                  2},
        ErrorCase{"three characters with a full stop",
                  List({"KEY=\\A", "NCD=A.B"}),
                  {},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  2},
        ErrorCase{"a backslash in the NCD value",
                  List({"KEY=\\A", "NCD=A\\B"}),
                  {},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  2},
        ErrorCase{"a slash in the NCD value",
                  List({"KEY=\\A", "NCD=/B"}),
                  {},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  2},
        ErrorCase{"a colon in the NCD value",
                  List({"KEY=\\A", "NCD=C:"}),
                  {},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  2},
        ErrorCase{
            "NAM= with nothing after it", List({"KEY=\\A", "NCD=A", "NAM= \t"}), {}, "CD-Bezeichnung erwartet", 3},
        ErrorCase{"a NAM value of 71 characters",
                  List({"KEY=\\A", "NCD=A", "NAM=" + Name70 + "!"}),
                  {},
                  "CD-Bezeichnung zu lang",
                  3},
        ErrorCase{"a NAM line of 300 characters: the cut value is still too long",
                  List({"KEY=\\A", "NCD=A", "NAM=" + Long300}),
                  {},
                  "CD-Bezeichnung zu lang",
                  3},
        ErrorCase{"NCD= where KEY= is due", List({"NCD=A"}), {}, "\"KEY= ...\" erwartet", 1},
        ErrorCase{"NAM= where NCD= is due", List({"KEY=\\A", ";", "NAM=Eins"}), {}, "\"NCD= ...\" erwartet", 3},
        ErrorCase{"KEY= where NAM= is due", List({"KEY=\\A", "NCD=A", "KEY=\\B"}), {}, "\"NAM= ...\" erwartet", 3},
        ErrorCase{"a blank before the equals sign", List({"KEY =\\A"}), {}, "\"KEY= ...\" erwartet", 1},
        ErrorCase{"a line of text", List({"Hallo"}), {}, "\"KEY= ...\" erwartet", 1},
        ErrorCase{"a NUL byte alone counts as a blank, a line of NULs is empty",
                  List({Bytes("\0\0\0"), Bytes("KEY\0=\\A")}),
                  {},
                  "\"KEY= ...\" erwartet",
                  2},
        ErrorCase{"an error in the second entry, after the first was delivered",
                  List({"KEY=\\A", "NCD=A", "NAM=Eins", "", "KEY=\\B", "NCD=B.NCD", "NAM=Zwei"}),
                  {"\\A|A|Eins"},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  6}));

// A list error closes the list before it says anything, and leaves the
// redirection alone.
TEST(CdListError, ClosesTheListFirstAndLeavesTheTarget) {
    Pc pc;
    pc.disk.Write(ListFile, List({"KEY=\\A", "NCD=A.B"}));
    // A target from an earlier run, so that any change of the redirection would show.
    pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
    sim::RunResult result = sim::Run(pc.scenario, TorviProgram);
    EXPECT_EQ(result.target, "C:\\NCD\\ALT.NCD");
    // Stays -1 if no open succeeds, and the check below then stops the test.
    int listHandle = -1;
    // INT 21h function 3Dh opens a file and returns the handle in AX when carry is clear.
    for (const sim::LogEntry& open : result.Calls(0x21, 0x3D))
        if (!open.out.Carry() && listHandle < 0) listHandle = open.out.ax;  // the list is opened first
    // DOS gives handles 0 to 4 to the standard devices, so a file opened by the program gets 5 or
    // more.
    ASSERT_GE(listHandle, 5);
    // After the list was opened, the first write to the screen comes after
    // its close: the console ends each write statement by setting the
    // cursor at the CRT controller.
    size_t openedAt = 0, closedAt = 0, firstWriteAt = 0;
    for (size_t i = 0; i < result.log.size(); ++i) {
        const sim::LogEntry& e = result.log[i];
        // Port 3D4h selects a CRT controller register. Writes before the open belong to the banner
        // and are passed over, so the first one counted belongs to the error report.
        if (e.kind == sim::LogEntry::Kind::PortWrite && e.port == 0x3D4 && openedAt != 0 && firstWriteAt == 0)
            firstWriteAt = i;
        if (e.kind != sim::LogEntry::Kind::Interrupt || e.number != 0x21) continue;
        if (e.in.ah() == 0x3D && openedAt == 0) openedAt = i;
        // Function 3Eh closes the handle in BX; closing another file must not count as closing the
        // list.
        if (e.in.ah() == 0x3E && e.in.bx == listHandle && closedAt == 0) closedAt = i;
    }
    EXPECT_NE(closedAt, 0u) << "the list is closed";
    EXPECT_GT(firstWriteAt, closedAt) << "the report follows the close";
    // Function 43h reads file attributes, which is how the program looks for files. A second call
    // would mean that it had looked for \A on the CD despite the error.
    EXPECT_EQ(result.Calls(0x21, 0x43).size(), 1u) << "only the list's own probe: no key probe";
}

// The worked example: C:\NCD\ and a full stop in the NCD value on line 7.
TEST(CdListError, WorkedExampleShowsExactlyTheseLines) {
    // The first entry is valid but its key file is not on the CD, so the reader goes on to the
    // second. "ZWEI.NCD" has exactly 8 characters and passes the length check, which leaves the
    // full stop as the error.
    Pc pc;
    pc.disk.Write(ListFile, List({"; Meine CDs", ";", "KEY=\\X\\Y.Z", "NCD=EINS", "NAM=Erste CD", "KEY=\\Q",
                                  "NCD=ZWEI.NCD", "NAM=Zweite CD"}));
    sim::RunResult result = sim::Run(pc.scenario, TorviProgram);
    EXPECT_SCREEN(result, (std::vector<std::string>{
                              "",
                              "Torvi  Version 2.02  (c) 2026 Torvi-Team, Freeware",
                              "═════",
                              "",
                              "Fehler: Laufwerk, Pfad und Extension sind hier nicht erlaubt !",
                              "        (C:\\NCD\\TORVI.INI, Zeile 7)",
                              "",
                          }));
    EXPECT_EQ(result.exitCode, 0);
}

// Reading through the 63000-byte buffer: one DOS read while the list fits,
// refills for a longer one, lines that straddle two fillings intact.
TEST(CdListBuffer, ListsUpToAndBeyondTheBuffer) {
    // The sizes lie on both sides of the buffer: 62970 bytes fit with 30 to spare, while 73170
    // need a second filling of 10170. 149670 bytes take fillings of 63000, 63000 and 23670. One
    // read that returns nothing follows in each case, which gives 2, 3 and 4.
    struct Case {
        int entries;
        size_t reads;                                       // of the list, the one that finds the end included
    } cases[] = {{2, 2}, {1300, 2}, {1500, 3}, {3000, 4}};  // 84, 62970, 73170, 149670 bytes
    for (const Case& c : cases) {
        std::string bytes;
        // The number of the entry is in all three values, so a line lost or damaged at the edge of
        // a filling shows in the entry it belongs to.
        for (int i = 0; i < c.entries; ++i)
            bytes += List({"KEY=\\DIR\\F" + std::to_string(i) + ".EXT", "NCD=N" + std::to_string(i),
                           "NAM=CD Nummer " + std::to_string(i)});
        sim::RunResult result = ReadList(bytes);
        // One note for each entry and one for the end. It has to hold before the loop below may
        // index the notes.
        ASSERT_EQ(result.notes.size(), size_t(c.entries) + 1) << result.failure;
        for (int i = 0; i < c.entries; ++i) {
            std::string n = std::to_string(i);
            ASSERT_EQ(result.notes[i], "\\DIR\\F" + n + ".EXT|N" + n + "|CD Nummer " + n) << "entry " << i;
        }
        EXPECT_EQ(result.notes.back(), "end after line " + std::to_string(3 * c.entries));
        size_t reads = 0, bytesRead = 0;
        // Function 3Fh reads from the handle in BX, asks for CX bytes and returns in AX how many
        // came.
        for (const sim::LogEntry& read : result.Calls(0x21, 0x3F)) {
            // Leaves out reads from the standard handles, which are not the list.
            if (read.in.bx < 5) continue;
            ++reads;
            EXPECT_EQ(read.in.cx, 63000);
            bytesRead += read.out.ax;
        }
        EXPECT_EQ(reads, c.reads) << bytes.size() << " bytes";
        // Together the reads fetch each byte of the file once: nothing is read again after a
        // refill and nothing is skipped.
        EXPECT_EQ(bytesRead, bytes.size());
    }
}

// A list that exists but cannot be opened or read counts as ended: no
// message of its own, the run goes on as with an empty list.
TEST(CdListUnreadable, CountsAsEnded) {
    {
        // Because the attributes are found, the list does not count as missing, and no example is
        // announced or written.
        Pc pc;  // TORVI.INI is a folder: its attributes are there, the open fails
        std::filesystem::create_directories(pc.disk.Path() / "NCD" / "TORVI.INI");
        sim::RunResult result = ReadList(pc);
        EXPECT_EQ(result.notes, std::vector<std::string>{"end after line 0"});
        EXPECT_EQ(result.standardOutput, "");
    }
    // Function 3Dh is the open and 3Fh the read, the two calls after the probe that can keep the
    // list from being read.
    for (uint8_t function : {uint8_t(0x3D), uint8_t(0x3F)}) {
        // A fault that hits one call and one that stays have to give the same result.
        for (bool persistent : {false, true}) {
            // The number of the failable call to fail: the list's open or
            // its first read, counted in a clean run.
            Pc clean;
            clean.disk.Write(ListFile, List({"KEY=\\A", "NCD=A", "NAM=Eins"}));
            sim::RunResult first = ReadList(clean);
            // One entry and the end note prove that the run without a fault is good, so its call
            // numbers can be used for the faulty run.
            ASSERT_EQ(first.notes.size(), 2u);
            // Only a read carries a handle in BX, so the test for 5 or more applies to 3Fh alone.
            // The result 0 means that no such call was found.
            unsigned nth = test::FailableDosCall(first, [&](const sim::LogEntry& call) {
                return call.in.ah() == function && (function == 0x3D || call.in.bx >= 5);
            });
            ASSERT_NE(nth, 0u);
            Pc pc;
            // The same list as in the clean run, so that the calls come in the same order and the
            // fault hits the one that was counted.
            pc.disk.Write(ListFile, List({"KEY=\\A", "NCD=A", "NAM=Eins"}));
            pc.scenario.faults = sim::FaultPlan{sim::FaultSource::Dos, nth, persistent, 0x1F};
            sim::RunResult result = ReadList(pc);
            // Without this, a fault that never struck could go unnoticed.
            EXPECT_TRUE(result.faultFired);
            EXPECT_EQ(result.notes, std::vector<std::string>{"end after line 0"})
                << "function " << std::hex << int(function) << (persistent ? ", persistent" : "");
        }
    }
}

// The example list, as the user reads it: 26 lines, each ended by CR LF.
const std::vector<std::string> ExampleLines = {
    ";-----------------------------------------------",
    ";",
    "; Zeilen mit Semikolon am Anfang sind Kommentare",
    ";",
    ";-----------------------------------------------",
    ";",
    "; Die Reihenfolge KEY - NCD - NAM muß eingehalten werden.",
    "; KEY= gibt eine eindeutige Datei auf der CD-ROM an, die zur Erkennung benutzt",
    ";       wird. Der Name muß mit \\ beginnen und darf keinen Laufwerksbuchstaben",
    ";       enthalten. TORVI bricht nach der ersten gefundenen Datei die Suche ab.",
    ";       Wenn keine KEY-Datei gefunden wurde, wird nach TREEINFO.NCD auf der CD",
    ";       gesucht, wenn auch dies fehlschlägt, wird C:\\TREEINFO.CD! in Velmar",
    ";       eingetragen.",
    "; NCD= gibt den Namen der Ersatz-Datei für TREEINFO.NCD an. Dieser Name muß",
    ";       ohne Lauferk, ohne Verzeichnis und ohne Extension angegeben werden.",
    "; NAM= gibt den Text an, der bei der Erkennung der CD ausgegeben wird (max.",
    ";       70 Zeichen).",
    ";",
    "KEY=\\SOME_DIR\\SOME_SUB\\ID_FILE.EXT",
    "NCD=EXAMPLE",
    "NAM=Example CD-ROM",
    ";",
    "KEY=\\VERZEICH\\DATEI.EXT",
    "NCD=BEISPIEL",
    "NAM=Beispiel CD-ROM",
    ";",
};

// The banner lines come from the shared test support; Lines puts them in front of the lines a test
// expects.
const std::vector<std::string>& Banner = test::TorviBanner;
using test::Lines;

TEST(CdListExample, AMissingListIsWrittenInOneGoAndTheRunEnds) {
    Pc pc;
    pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
    // The key file of the example's second entry. The first run must not look for it; the run
    // after it finds it through the list just written.
    pc.disc.Write("VERZEICH/DATEI.EXT", "x");
    sim::RunResult result = sim::Run(pc.scenario, TorviProgram);
    EXPECT_SCREEN(result, Lines(Banner, {"Datei C:\\NCD\\TORVI.INI nicht gefunden !", "Lege Beispieldatei an ..."}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.target, "C:\\NCD\\ALT.NCD") << "the redirection stays as it was";
    // The file is in code page 437, where ß and ü take one byte each instead of two in UTF-8. The
    // size of 1027 therefore holds only after the conversion.
    std::string expected = sim::Utf8ToCp437(List(ExampleLines));
    ASSERT_EQ(expected.size(), 1027u);
    EXPECT_EQ(pc.disk.Read(ListFile), expected) << test::Shown(pc.disk.Read(ListFile));
    std::vector<sim::LogEntry> writes;
    // Function 40h writes to the handle in BX. Handles below 5 are the standard ones, so only
    // writes to files are collected.
    for (const sim::LogEntry& write : result.Calls(0x21, 0x40))
        if (write.in.bx >= 5) writes.push_back(write);
    ASSERT_EQ(writes.size(), 1u) << "one write, at the close";
    EXPECT_EQ(writes[0].in.cx, 1027);
    // The one probe is the search for the list itself.
    EXPECT_EQ(result.Calls(0x21, 0x43).size(), 1u) << "no CD is probed in this run";

    // The next run reads the example back: two entries, the second on the CD.
    sim::RunResult next = sim::Run(pc.scenario, TorviProgram);
    EXPECT_SCREEN(next, Lines(Banner, {"CD-ROM \"Beispiel CD-ROM\" eingestellt.", "",
                                       "E:\\TREEINFO.NCD wird durch C:\\NCD\\BEISPIEL.NCD ersetzt.", ""}));
    EXPECT_EQ(next.target, "C:\\NCD\\BEISPIEL.NCD");
}

TEST(CdListExample, ReadBackYieldsItsTwoEntries) {
    // The explanations in the example contain "KEY=", "NCD=" and "NAM=" too, but behind a
    // semicolon, so they must yield no entries. The last line is a comment and still counts, hence
    // 26.
    sim::RunResult result = ReadList(sim::Utf8ToCp437(List(ExampleLines)));
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{"\\SOME_DIR\\SOME_SUB\\ID_FILE.EXT|EXAMPLE|Example CD-ROM",
                                        "\\VERZEICH\\DATEI.EXT|BEISPIEL|Beispiel CD-ROM", "end after line 26"}));
}

// When the example cannot be written the run still ends after the two
// lines, with exit code 0 and no message.
TEST(CdListExample, AnExampleThatCannotBeWrittenEndsTheRunQuietly) {
    // Three places where the file cannot be created: a folder that does not exist, the CD-ROM
    // drive and a drive letter without a drive.
    for (const char* ncd : {"NCD=C:\\NOPE", "NCD=E:\\", "NCD=Q:\\"}) {
        Pc pc;
        pc.Environment({ncd});
        sim::RunResult result = sim::Run(pc.scenario, TorviProgram);
        // Skips the four characters of "NCD=" and adds the closing backslash as ReadReplacementDir
        // does: "C:\NOPE" becomes "C:\NOPE\", while "E:\" stays as it is.
        std::string dir = std::string(ncd + 4) + (std::string(ncd).back() == '\\' ? "" : "\\");
        EXPECT_SCREEN(result,
                      Lines(Banner, {"Datei " + dir + "TORVI.INI nicht gefunden !", "Lege Beispieldatei an ..."}))
            << ncd;
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(result.exited) << result.failure;
        // Looks into the host folder behind the CD, where the attempt on E: must not leave a file.
        EXPECT_FALSE(pc.disc.Exists("TORVI.INI"));
    }
}

// The longest replacement directory gives a list path of 61 characters,
// which the file record holds.
TEST(CdListPath, TheLongestReplacementDirectoryStillReachesTheList) {
    // C:\ + 48 + \ = 52 characters, in folders with DOS names.
    const std::string dir = "LLLLLLLL\\LLLLLLLL\\LLLLLLLL\\LLLLLLLL\\LLLLLLLL\\LLL";
    Pc pc;
    // Given without its closing backslash, the value has 51 characters. ReadReplacementDir adds
    // one and reaches 52, the most it accepts; TORVI.INI adds 9 and makes 61.
    pc.Environment({"NCD=C:\\" + dir});
    pc.disk.Write("LLLLLLLL/LLLLLLLL/LLLLLLLL/LLLLLLLL/LLLLLLLL/LLL/TORVI.INI", List({"KEY=\\A", "NCD=A", "NAM=Eins"}));
    sim::RunResult result = ReadList(pc);
    // A path cut short anywhere would miss the file, and the entry would not appear in the notes.
    EXPECT_EQ(result.notes, (std::vector<std::string>{"\\A|A|Eins", "end after line 3"}));
}

}  // namespace
