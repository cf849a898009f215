// TORVI.COM and LIDRA.COM themselves, under the emulated CPU on the
// simulated PC, against the host build's module code on the same PC: each
// row runs both and the two must agree (support/build_comparison.h). A new
// kind of scenario (the door, keys, waits, Ctrl-Break) is a new row.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "emu/run_com.h"
#include "harness/key_names.h"
#include "harness/result.h"
#include "harness/run.h"
#include "rt/cp437.h"
#include "sim/clock.h"
#include "sim/keyboard_bios.h"
#include "sim/machine.h"
#include "support/build_comparison.h"

// Compares two builds of DOS programs through rows of data: a BuildRow names a program, carries a
// function that prepares the simulated PC and, in some rows, one that checks the result. Small
// functions below return such set-ups as closures, so a row is put together first and applied to a
// fresh Pc when its test runs. The table suites compare a row once. The sweeps copy a row, wrap
// its set-up so that an interruption or a fault comes at step n, and raise n until the run ends
// before that step. The last test varies the memory top instead.
extern "C" void ConsoleOpsProgram();

namespace {

using rt::operator""_cp437;
using test::BuildRow;
using test::BuiltProgram;
using test::Pc;

// gtest takes this string as the last part of the test's name, unchanged. A row's name must
// therefore be letters and digits without blanks or commas, and unique within its instantiation.
// "Help" may stand in both the Torvi and the Lidra table because the instantiation's prefix tells
// the two apart.
std::string RowName(const testing::TestParamInfo<BuildRow>& info) { return info.param.name; }

// The fixture has no state; its parameter is the whole scenario. Several instantiations feed it,
// so a new group of rows needs a new prefix and no new test body.
class RealBinary : public testing::TestWithParam<BuildRow> {};

TEST_P(RealBinary, AgreesWithTheHostBuild) { test::ExpectBuildsAgree(GetParam()); }

// Shorthands for the rows.
BuildRow Torvi(std::string name, std::string tail, std::function<void(Pc&)> more = nullptr) {
    // The closure holds copies of the tail and of `more`, since it runs long after this function
    // has returned. The last field, the check, stays empty here; Checked() fills it for the rows
    // that need one.
    return BuildRow{std::move(name), &test::Torvi,
                    [tail, more](Pc& pc) {
                        pc.Tail(tail);
                        // Runs after the tail is set, so a row's own function has the last word on
                        // the PC. The test for an empty function is needed because calling one
                        // throws std::bad_function_call, and rows without extras pass none.
                        if (more) more(pc);
                    },
                    nullptr};
}

// Like Torvi() but with a check as fourth argument, for what the agreement of the builds alone
// does not show. A row that needs a check and no set-up still has to pass something for `more`;
// nullptr will do.
BuildRow Lidra(std::string name, std::string tail, std::function<void(Pc&)> more = nullptr,
               std::function<void(const sim::RunResult&)> check = nullptr) {
    return BuildRow{std::move(name), &test::Lidra,
                    [tail, more](Pc& pc) {
                        pc.Tail(tail);
                        if (more) more(pc);
                    },
                    std::move(check)};
}

// Lidra's door: a key typed ahead (read once the door is open), a drive
// whose door stays where it is on a request, a door moved by hand at a
// tick or when a text shows, the drive's scripted answers.
std::function<void(Pc&)> KeyTyped(std::string keys = "x") {
    // Assigns the typed-ahead keys, replacing any set before, so in an All() the last KeyTyped
    // counts. The result of KeysFromText is dereferenced at once: the text has to be one that it
    // can read, with special keys in braces such as {Esc}.
    return [keys](Pc& pc) { pc.scenario.keyboard.keys = *harness::KeysFromText(keys); };
}

// Keys that come when `text` shows, as opposed to KeyTyped, whose keys are there from the start.
// The event is appended, so it can stand beside a tick event in the same row. "keys " plus the key
// text is the event's description.
void KeysOnText(Pc& pc, std::string text, std::string keys) {
    pc.scenario.events.push_back(
        sim::Event::OnText(std::move(text), "keys " + keys, *harness::KeysFromText(keys)));
}

// An empty effect replaces what the drive does on the request, so the door remains as it was until
// something else moves it. Paired with SetDoor at a later tick this makes a slow door; alone it
// makes one that does not move.
void DoorStaysOnEject(Pc& pc) { pc.scenario.cdDrives['E'].eject = sim::CdEffect{}; }
void DoorStaysOnClose(Pc& pc) { pc.scenario.cdDrives['E'].closeTray = sim::CdEffect{}; }

// With a tick the event is timed and `text` is ignored; with std::nullopt it waits for `text`,
// which must then be given. Tick 0 counts as a tick, because the choice looks at whether the
// optional holds a value.
void SetDoor(Pc& pc, bool open, std::optional<uint32_t> tick, std::string text = "") {
    auto action = [open](sim::Machine& machine) { machine.CdromDrive().SetDoorOpen(open); };
    pc.scenario.events.push_back(tick ? sim::Event::AtTick(*tick, "the door moved by hand", action)
                                      : sim::Event::OnText(text, "the door moved by hand", action));
}

// Scripts what the drive answers to one kind of request, in order: {Own(), Error(12)} lets the
// first request through to the drive's own answer and fails the second. A key is typed ahead as
// well, so that a run which gets as far as the prompt goes on without the user.
std::function<void(Pc&)> Answers(sim::CdRequest kind, std::vector<sim::CdAnswer> answers) {
    return [kind, answers](Pc& pc) {
        KeyTyped()(pc);
        pc.scenario.cdDrives['E'].answers[kind] = answers;
    };
}

template <typename... Steps>
std::function<void(Pc&)> All(Steps... steps) {
    // The comma fold calls the steps from left to right, each on the same Pc, so a later step sees
    // and may overwrite what an earlier one set. The steps are copied into the closure; plain
    // functions such as DoorStaysOnEject are held as pointers.
    return [=](Pc& pc) { (steps(pc), ...); };
}

void CtrlBreakAtTick60(Pc& pc) {
    // The tick is repeated in BrokenOffInAWait, which expects the run to have lasted at least this
    // long. Change the two together.
    pc.scenario.events.push_back(sim::Event::BreakAt(60));
}

// For rows that use CtrlBreakAtTick60. A run that ended by itself before tick 60 would have met no
// break, hence the lower limit on the ticks. Vectors and cursor shape are compared with those at
// the start, since an aborted wait must still put both back.
void BrokenOffInAWait(const sim::RunResult& real) {
    EXPECT_EQ(real.exitCode, 255);
    EXPECT_GE(real.ticks, 60u) << "the break came in the wait";
    EXPECT_EQ(real.vectorsAtEnd, real.vectorsAtStart);
    EXPECT_EQ(real.cursorShape, real.cursorShapeAtStart);
}

// /OFF with NCD set to `value`: the checks of NCD end the run before the
// target is written, or it is written.
BuildRow Ncd(std::string name, std::string entry) {
    // `entry` is the whole environment entry and not just the value, so that rows can also vary
    // the name: "ncd=C:\NCD", "NCDX=C:\NCD" or another variable altogether. The redirector starts
    // with OLD.NCD as its target, which makes a target left alone recognisable in the result.
    return Torvi(std::move(name), " /OFF", [entry](Pc& pc) {
        pc.Environment({entry});
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\OLD.NCD");
    });
}

// A CD list of two entries in C:\NCD and the disc's files (or no disc).
std::function<void(Pc&)> WithList(std::vector<std::string> discFiles, bool emptyDrive = false) {
    // The disc decides which entry matches: {"ZWEI.ID"} holds the key file of the second entry
    // only, {"ANDERS.TXT"} that of neither. One key lies in a directory and one in the root, and
    // one name is in capitals and one in small letters, so both forms occur in a single list.
    return [discFiles, emptyDrive](Pc& pc) {
        pc.disk.Write("NCD/TORVI.INI",
                      "KEY=\\EINS\\ID.TXT\r\nNCD=EINS\r\nNAM=Erste CD\r\n;\r\n"
                      "KEY=\\ZWEI.ID\r\nNCD=zwei\r\nNAM=Zweite CD\r\n");
        for (const std::string& file : discFiles) pc.disc.Write(file, "x");
        if (emptyDrive) pc.EmptyCdDrive();
    };
}

// 3 characters for "C:\", 48 letters and the closing backslash make 52. substr(0, 51) cuts off
// just that backslash, which gives the longest value without one. NcdOneTooLong puts an X in its
// place: 52 characters again, but now without a backslash at the end.
const std::string Dir52 = "C:\\" + std::string(48, 'D') + "\\";

// The three memory rows at the end count in paragraphs. The program's 64 KiB run from segment
// 1000h to 2000h, so a top of 2000h leaves nothing for the list. 0xF62 paragraphs above that,
// 63008 bytes, are just enough, and 0xF61 are one paragraph short. A change to the size of the
// program's list buffer moves both numbers.
INSTANTIATE_TEST_SUITE_P(
    Torvi, RealBinary,
    testing::Values(
        Torvi("Help", " /?"), Torvi("HelpWithoutNcd", " /?", [](Pc& pc) { pc.Environment({"PATH=C:\\DOS"}); }),
        Torvi("HelpWithoutRedirector", " /?", [](Pc& pc) { pc.NoRedirector(); }),
        Torvi("RunWithoutRedirector", "", [](Pc& pc) { pc.NoRedirector(); }),
        Torvi("OffWithoutRedirector", " /OFF", [](Pc& pc) { pc.NoRedirector(); }),
        Torvi("ChangeWithoutRedirector", " /CHANGE", [](Pc& pc) { pc.NoRedirector(); }),
        Torvi("HelpWithDamagedTreeFileName", " /?", [](Pc& pc) { pc.scenario.redirector->block[83] = 't'; }),
        Torvi("HelpWithDamagedHeader", " /?", [](Pc& pc) { pc.scenario.redirector->block[0] = 'W'; }),
        Torvi("HelpWithWrongPresenceAnswer", " /?", [](Pc& pc) { pc.scenario.redirector->presenceAnswer ^= 0x0100; }),
        Ncd("NcdNotSet", "PATH=C:\\"), Ncd("NcdEmpty", "NCD="), Ncd("NcdLowerCaseName", "ncd=C:\\NCD"),
        Ncd("NcdLongerName", "NCDX=C:\\NCD"), Ncd("NcdDriveOnly", "NCD=C:"), Ncd("NcdOneCharacter", "NCD=X"),
        Ncd("NcdDigitForDrive", "NCD=1:\\NCD"), Ncd("NcdNoColon", "NCD=CC\\NCD"),
        Ncd("NcdUmlautForDrive", "NCD=ä:\\NCD"), Ncd("NcdNotAbsolute", "NCD=C:NCD"),
        Ncd("NcdOneTooLong", "NCD=" + Dir52.substr(0, 51) + "X"),
        Ncd("NcdFarTooLong", "NCD=C:\\" + std::string(300, 'N')), Ncd("NcdLongest", "NCD=" + Dir52),
        Ncd("NcdLongestWithoutBackslash", "NCD=" + Dir52.substr(0, 51)), Ncd("NcdRootLowerCase", "NCD=c:\\"),
        Ncd("NcdMissingDirectory", "NCD=c:\\does\\not\\exist"), Ncd("NcdUmlautInPath", "NCD=c:\\größe"),
        Torvi("Off", " /OFF",
              [](Pc& pc) { pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\CD.NCD"); }),
        Torvi("UnknownSwitch", " /OF"), Torvi("UnknownWordWithoutSwitchCharacter", " OFF"),
        Torvi("UnknownSwitchTwice", " /CHANGE /CHANGE"), Torvi("UnknownSwitchAlone", " /EJECT /"),
        Torvi("OffLowerCase", " /off"), Torvi("OffWithEject", " /Off /EJECT"), Torvi("OffWithoutBlanks", "/OFF/CHANGE"),
        Torvi("OffLowerCaseDriveLetter", " /OFF",
              [](Pc& pc) { pc.scenario.redirector = sim::RedirectorSetup::Watching('e', "C:\\NCD\\X.NCD"); }),
        Torvi("OffWithLongTail", " /OFF" + std::string(140, 'x')),
        Torvi("OffWithLargeEnvironment", " /OFF",
              [](Pc& pc) {
                  // Fills the environment to near the 32 KiB that DOS allows: ten entries of 1007
                  // bytes and 21 of 1008, each with its zero byte, are 31238 bytes.
                  std::vector<std::string> entries;
                  for (int i = 0; i < 31; ++i)
                      entries.push_back("FILL" + std::to_string(i) + "=" + std::string(1000, 'f'));
                  // NCD comes last, so the search has to step over all the filler entries, and
                  // offsets beyond 31000 are used, before it is found.
                  entries.push_back("NCD=C:\\NCD");
                  pc.Environment(entries);
              }),
        Torvi("Run", ""), Torvi("RunIdentifiesTheSecondCd", "", WithList({"ZWEI.ID"})),
        Torvi("RunWithTheCdsOwnTreeFile", "", WithList({"TREEINFO.NCD"})),
        Torvi("RunWithAnUnknownCd", "", WithList({"ANDERS.TXT"})), Torvi("RunWithAnEmptyDrive", "", WithList({}, true)),
        Torvi("RunWithAnLfList", "",
              [](Pc& pc) {
                  // Lines end in LF alone here, where the other lists use CR LF, and the list
                  // begins with a comment line. The disc gets the key file, so the entry has to be
                  // read correctly for the CD to be identified.
                  pc.disk.Write("NCD/TORVI.INI", "; LF\nKEY=\\EINS\\ID.TXT\nNCD=EINS\nNAM=Erste CD\n");
                  pc.disc.Write("EINS/ID.TXT", "x");
              }),
        Torvi("RunWithADeviceAsName", "", [](Pc& pc) { pc.disk.Write("NCD/TORVI.INI", "KEY=\\A\r\nNCD=nul\r\n"); }),
        Torvi("RunWithAWildcardInTheName", "", [](Pc& pc) { pc.disk.Write("NCD/TORVI.INI", "KEY=\\A\r\nNCD=A*\r\n"); }),
        Torvi("RunWithTheRootAsKey", "", [](Pc& pc) { pc.disk.Write("NCD/TORVI.INI", ";\r\nKEY=\\.\r\n"); }),
        Torvi("RunWithAnLfListError", "",
              [](Pc& pc) { pc.disk.Write("NCD/TORVI.INI", "KEY=\\A\nNCD=A\r\nNAM=A\rKEY=\\B\nNCD=B.C\n"); }),
        Torvi("RunCtrlBreakDuringALongList", "",
              [](Pc& pc) {
                  // 500 entries of 24 to 26 bytes, 12890 bytes in all, with no separator lines.
                  // The list must be long enough to be still in work at tick 30, when the break
                  // comes; with a short one the row would test a break at some later point.
                  std::string list;
                  for (int i = 0; i < 500; ++i) list += "KEY=\\K" + std::to_string(i) + "\r\nNCD=N\r\nNAM=CD\r\n";
                  pc.disk.Write("NCD/TORVI.INI", list);
                  pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
                  pc.scenario.events.push_back(
                      sim::Event::BreakAt(30));
              }),
        Torvi("RunWithNcdTooShort", "", [](Pc& pc) { pc.Environment({"NCD=C:"}); }),
        Torvi("RunWithMemoryForTheList", "", [](Pc& pc) { pc.scenario.memoryTop = 0x2000 + 0xF62; }),
        Torvi("RunOneParagraphShortForTheList", "", [](Pc& pc) { pc.scenario.memoryTop = 0x2000 + 0xF61; }),
        Torvi("RunWithNoMemoryForTheList", "", [](Pc& pc) { pc.scenario.memoryTop = 0x2000; })),
    RowName);

// The readiness wait and the disc change dialog: the drive and the user
// over time, the same for both builds down to the tick.
std::function<void(Pc&)> Drive(std::function<void(sim::CdDriveSetup&)> setUp, std::vector<sim::Event> events = {}) {
    // The redirector is set first, then the drive, then the events are appended, so `setUp` can
    // change the drive only. Passing nullptr leaves the drive as Pc provides it. The old target
    // ALT.NCD shows in the result whether a run that was cut short had already set a new one.
    return [setUp, events](Pc& pc) {
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
        if (setUp) setUp(pc.scenario.cdDrives['E']);
        for (const sim::Event& event : events) pc.scenario.events.push_back(event);
    };
}
// Returns the event that KeysOnText would append, for the event lists given to Drive() and
// TwoCdDrives().
sim::Event KeysOn(std::string text, std::string keys) {
    return sim::Event::OnText(std::move(text), "keys " + keys, *harness::KeysFromText(keys));
}
sim::Event At(uint32_t tick, std::string what, std::function<void(sim::Machine&)> action) {
    return sim::Event::AtTick(tick, std::move(what), std::move(action));
}
void CloseDoor(sim::Machine& machine) { machine.CdromDrive().SetDoorOpen(false); }
// Events on text compare with what the program writes, so this has to match the program's message
// letter for letter, its spelling included; otherwise the keys would not come and the dialog would
// wait on. Texts with umlauts need _cp437 for the same reason, and others stop short of the first
// such letter, as "Bitte schlie" does.
const char* const Prompt = "Bitte CD wecheln";

INSTANTIATE_TEST_SUITE_P(
    Waits, RealBinary,
    testing::Values(
        Torvi("EmptyDriveWithoutAList", "", Drive([](sim::CdDriveSetup& d) { d.discPresent = false; })),
        Torvi("DiscInsertedDuringTheWait", "",
              Drive([](sim::CdDriveSetup& d) { d.discPresent = false; },
                    {At(50, "disc in", [](sim::Machine& m) { m.CdromDrive().SetDiscPresent(true); })})),
        Torvi("DriveSpinningUp", "", Drive([](sim::CdDriveSetup& d) { d.readyAtTick = 25; })),
        Torvi("MediaChange", "", Drive([](sim::CdDriveSetup& d) { d.mediaChanged = true; })),
        Torvi("MediaChangeWhoseFirstResetFails", "", Drive([](sim::CdDriveSetup& d) {
                  // Only the first reset fails; the second gets the drive's own answer. The row
                  // thus needs the program to ask for the reset again after an error.
                  d.mediaChanged = true;
                  d.answers[sim::CdRequest::Reset] = {sim::CdAnswer::Error(12), sim::CdAnswer::Own()};
              })),
        Torvi("OtherErrorsThenReady", "", Drive([](sim::CdDriveSetup& d) {
                  d.answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(6), sim::CdAnswer::Error(6),
                                                              sim::CdAnswer::Error(7), sim::CdAnswer::Own()};
              })),
        Torvi("NotReadyAfterOtherErrorsPastTheDeadline", "",
              Drive(
                  [](sim::CdDriveSetup& d) {
                      // The drive is empty all along, but until tick 200 that is hidden behind
                      // another error. When the event restores the drive's own answers, the
                      // program first learns that it is not ready, at a time when its deadline has
                      // already passed.
                      d.discPresent = false;
                      d.answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(6)};
                  },
                  {At(200, "the drive gives up seeking",
                      [](sim::Machine& m) {
                          m.CdromDrive().SetAnswers(sim::CdRequest::AudioDiskInfo, {sim::CdAnswer::Own()});
                      })})),
        Torvi("EmptyDriveAcrossMidnight", "",
              [](Pc& pc) {
                  // Drive() only returns a set-up, so it is applied to the Pc here before the
                  // clock is changed. Starting 60 ticks before the end of the day makes the BIOS
                  // tick count go back to 0 about 3.3 seconds into the run, while the wait for the
                  // disc is going on. A deadline worked out as start plus length would not be
                  // reached on the new day without allowing for that.
                  Drive([](sim::CdDriveSetup& d) { d.discPresent = false; })(pc);
                  pc.scenario.clock.startTicks = sim::timing::TicksPerDay - 60;
              }),
        Torvi("NoExtension", "", [](Pc& pc) { pc.scenario.cdromExtension.reset(); }),
        Torvi("CtrlBreakWhileNotReady", "",
              Drive([](sim::CdDriveSetup& d) { d.discPresent = false; }, {sim::Event::BreakAt(40)})),
        Torvi("ReadErrorsPastTheDeadlineThenReady", "",
              Drive([](sim::CdDriveSetup& d) { d.answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(11)}; },
                    {At(250, "the drive reads again",
                        [](sim::Machine& m) {
                            m.CdromDrive().SetAnswers(sim::CdRequest::AudioDiskInfo, {sim::CdAnswer::Own()});
                        })})),
        Torvi("CtrlBreakWhileOtherErrorsRepeat", "",
              Drive([](sim::CdDriveSetup& d) { d.answers[sim::CdRequest::AudioDiskInfo] = {sim::CdAnswer::Error(12)}; },
                    {sim::Event::BreakAt(200)})),
        Torvi("ChangeWithAKey", " /CHANGE",
              Drive([](sim::CdDriveSetup& d) { d.doorOpensAfterPolls = 4; }, {KeysOn(Prompt, "x")})),
        Torvi("EjectWithAKeyThenClosedByHand", " /eject",
              Drive(nullptr, {KeysOn(Prompt, "x"), At(40, "door closed by hand", CloseDoor)})),
        Torvi("ChangeWithTheDoorAlreadyOpen", " /CHANGE",
              Drive([](sim::CdDriveSetup& d) { d.doorOpen = true; }, {KeysOn(Prompt, "{Enter}")})),
        Torvi("ChangeClosedByHandBeforeAnyKey", " /CHANGE", Drive(nullptr, {At(30, "door closed by hand", CloseDoor)})),
        Torvi("ChangeEscInTheClosingPhase", " /CHANGE",
              Drive([](sim::CdDriveSetup& d) { d.closeTray = {}; }, {KeysOn(Prompt, "{Esc}"), KeysOn("Schließe Tür"_cp437, "ab{Esc}")})),
        Torvi("ChangeDeviceErrorWhileTheDoorOpens", " /CHANGE", Drive([](sim::CdDriveSetup& d) {
                  // The door needs five polls to open and the third status request fails, so the
                  // error falls into the opening phase. With fewer polls than answers before the
                  // error, the door could be open first and the row would test another phase.
                  d.doorOpensAfterPolls = 5;
                  d.answers[sim::CdRequest::DriveStatus] = {sim::CdAnswer::Own(), sim::CdAnswer::Own(),
                                                            sim::CdAnswer::Error(12)};
              })),
        Torvi("ChangeDoorThatNeverOpens", " /CHANGE", Drive([](sim::CdDriveSetup& d) { d.eject = {}; })),
        Torvi("EjectDoorThatNeverOpensCtrlBreak", " /EJECT",
              Drive([](sim::CdDriveSetup& d) { d.eject = {}; }, {sim::Event::BreakAt(30)})),
        Torvi("ChangeKeyWhileTheDoorOpens", " /CHANGE",
              Drive([](sim::CdDriveSetup& d) { d.doorOpensAfterPolls = 60; }, {KeysOn("Öffne"_cp437, "x")})),
        Torvi("ChangeCtrlBreakWaitingForTheChange", " /CHANGE", Drive(nullptr, {sim::Event::BreakAt(30)})),
        Torvi("ChangeCtrlCWaitingForTheChange", " /CHANGE", Drive(nullptr, {KeysOn(Prompt, "{Ctrl-C}")})),
        Torvi("EjectBreakWordInTheClosingPhase", " /EJECT",
              Drive(nullptr, {KeysOn(Prompt, "x"), KeysOn("Bitte schlie", "{0000}")})),
        Torvi("EjectCtrlBreakInTheClosingPhase", " /EJECT",
              Drive(nullptr, {KeysOn(Prompt, "x"), sim::Event::BreakAt(30)}))),
    RowName);

// DOS and the BIOS call the program's handlers while it runs: here when
// the banner shows, from the next interrupt the program issues.
BuildRow WhenTheBannerShows(std::string name, const BuiltProgram& program, std::string tail,
                            std::function<void(sim::Machine&)> action,
                            std::function<void(const sim::RunResult&)> check) {
    // Tells the programs apart by address, so `program` must be one of the two global objects; for
    // any other the event would wait for Lidra's banner. The row keeps the pointer too, which is
    // why a temporary must not be passed.
    const char* banner = &program == &test::Torvi ? "Torvi  Version" : "Lidra  Version";
    return BuildRow{std::move(name), &program,
                    [tail, banner, action](Pc& pc) {
                        pc.Tail(tail);
                        pc.scenario.events.push_back(sim::Event::OnText(banner, "the banner shows", action));
                    },
                    std::move(check)};
}

// DOS's INT 23h on a Ctrl-C during output: the run time ends the program
// with exit code 255 and puts its vectors back.
void CtrlC(sim::Machine& machine) {
    pc::Registers regs{};
    machine.InvokeVector(0x23, regs);
}

// DOS's INT 24h for drive E: not ready; the answer goes into the notes.
void CriticalError(sim::Machine& machine) {
    pc::Registers regs{};
    // As DOS passes it: AL = 4 is drive E: counted from A: = 0, and bits 3 to 5 of AH (38h) allow
    // the handler to answer fail, retry or ignore. The low byte of DI holds the error, 2 for not
    // ready.
    regs.ax = 0x3804;
    regs.di = 0x0002;
    machine.InvokeVector(0x24, regs);
    // Written after the handler has returned, so the note also proves that it did return. DI is
    // recorded beside the answer to show that it comes back unchanged.
    machine.Result().notes.push_back("answer AL=" + std::to_string(regs.al()) + " DI=" + std::to_string(regs.di));
}

// The check for breaks that come on a text. It has no lower limit on the ticks, unlike
// BrokenOffInAWait, because no fixed tick is involved.
void BrokenOff(const sim::RunResult& real) {
    EXPECT_EQ(real.exitCode, 255);
    EXPECT_EQ(real.vectorsAtEnd, real.vectorsAtStart);
}

// AL = 3 tells DOS to fail the call. Exactly one note is expected, so the handler ran once. As no
// real DOS call failed, the program goes on to its normal end with exit code 0, and the rows using
// this check need a tail whose run ends that way.
void Failed(const sim::RunResult& real) {
    EXPECT_EQ(real.notes, (std::vector<std::string>{"answer AL=3 DI=2"})) << "fail the call";
    EXPECT_EQ(real.exitCode, 0);
}

// The handler as DOS calls it, at the `tick`th interrupt the program
// issues (one tick passes per interrupt): only once the program has put its
// own handler there, since this PC has no shell behind the default one.
std::function<void(sim::Machine&)> WhenHooked(uint8_t vector, void (*call)(sim::Machine&)) {
    return [vector, call](sim::Machine& machine) {
        // A .COM program's code lies in its prefix segment, so a vector with that segment leads to
        // a handler of the program's own. Before it is installed, and after it is taken out again,
        // the event passes without effect.
        if (machine.Vector(vector).segment != sim::layout::PrefixSegment) return;
        // Noted before the call, because the Ctrl-C handler ends the program and does not come
        // back here. The sweep counts the runs that have a note.
        machine.Result().notes.push_back("called");
        call(machine);
    };
}

// The handler that DOS calls: Ctrl-C (INT 23h) or a critical error (INT
// 24h); each kind a case of its own, so that the sweeps run side by side.
struct Interruption {
    // Stands in the sweep's messages and, with its blanks and hyphens removed, in the test's name.
    const char* name;
    uint8_t vector;
    void (*call)(sim::Machine&);
};

// testing::Combine supplies the pairs: five rows times two kinds give ten tests, each with its own
// sweep over the ticks.
class RealBinaryInterrupted : public testing::TestWithParam<std::tuple<BuildRow, Interruption>> {};

// Runs the row once for each tick from 1 on, with the handler called at that tick. If a run lasts
// 12 ticks, the event for tick 13 does not come, real.ticks is below 13 and the sweep ends. The
// limit of 100 only bounds longer runs.
TEST_P(RealBinaryInterrupted, AtEachInterruptTheHandlersActAsInTheHostBuild) {
    const auto& [build, kind] = GetParam();
    unsigned called = 0;
    for (uint32_t tick = 1; tick < 100; ++tick) {
        BuildRow row = build;
        row.name += std::string(", ") + kind.name + " at interrupt " + std::to_string(tick);
        auto setUp = row.setUp;
        // `kind = kind` makes a real variable of the structured binding, which C++17 does not let
        // a lambda capture by its plain name. The row's earlier set-up is copied out first, since
        // this assignment replaces it.
        row.setUp = [setUp, tick, kind = kind](Pc& pc) {
            if (setUp) setUp(pc);
            // One whole tick per interrupt turns the tick number into a count of the program's
            // interrupts, which is what lets an AtTick event hit each of them in turn. It is set
            // after the row's own set-up, so that no row can change the rate.
            pc.scenario.clock.perInterrupt = sim::timing::TimerClocksPerTick;
            pc.scenario.events.push_back(sim::Event::AtTick(tick, kind.name, WhenHooked(kind.vector, kind.call)));
        };
        test::BothRuns runs = test::RunBothBuilds(row);
        EXPECT_TRUE(test::BuildsAgree(runs)) << row.name;
        if (runs.real.ticks < tick) break;  // the run ended before
        if (!runs.real.notes.empty()) ++called;
    }
    // Without this the sweep could pass although WhenHooked had turned back every time. At least
    // three runs must have reached a handler.
    EXPECT_GT(called, 2u) << kind.name << ": the handler was called while the program ran";
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, RealBinaryInterrupted,
    testing::Combine(testing::Values(Torvi("TorviHelp", " /?"), Torvi("TorviOff", " /OFF"), Torvi("TorviRun", ""),
                                     Lidra("LidraDoor", "", KeyTyped()), Lidra("LidraHelp", " /?")),
                     testing::Values(Interruption{"Ctrl-C", 0x23, CtrlC}, Interruption{"critical error", 0x24, CriticalError})),
    [](const testing::TestParamInfo<std::tuple<BuildRow, Interruption>>& row) {
        // Joins the two names into one that gtest accepts: "LidraDoor" and "critical error" become
        // LidraDoorCriticalError, and "Ctrl-C" becomes CtrlC. A character that is no letter or
        // digit is dropped and makes the next one a capital. The casts to unsigned char are needed
        // because isalnum and toupper are undefined for negative values.
        std::string name = std::get<0>(row.param).name;
        bool wordStart = true;  // "critical error": CriticalError
        for (const char* c = std::get<1>(row.param).name; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            wordStart = !std::isalnum(static_cast<unsigned char>(*c));
        }
        return name;
    });

INSTANTIATE_TEST_SUITE_P(
    Handlers, RealBinary,
    testing::Values(WhenTheBannerShows("TorviCtrlC", test::Torvi, " /?", CtrlC, BrokenOff),
                    WhenTheBannerShows("TorviOffCtrlC", test::Torvi, " /OFF", CtrlC, BrokenOff),
                    WhenTheBannerShows("LidraCtrlC", test::Lidra, "", CtrlC, BrokenOff),
                    WhenTheBannerShows("TorviCriticalError", test::Torvi, " /OFF", CriticalError, Failed),
                    WhenTheBannerShows("LidraCriticalError", test::Lidra, " /?", CriticalError, Failed)),
    RowName);

// The console on each adapter, and Ctrl-Break while the banner is being
// written (the console's own INT 1Bh handler, "^C", exit code 255).
std::function<void(Pc&)> OnAdapter(sim::Adapter adapter, uint8_t rows = 25) {
    // Sets both values, so a row that leaves out `rows` gets 25 lines whatever was there before.
    // 43 and 50 lines are given only with the EGA and the VGA.
    return [adapter, rows](Pc& pc) {
        pc.scenario.video.adapter = adapter;
        pc.scenario.video.rows = rows;
    };
}

BuildRow CtrlBreakWhenShown(std::string name, const BuiltProgram& program, std::string tail, std::string text) {
    return BuildRow{std::move(name), &program,
                    [tail, text](Pc& pc) {
                        // The program's file name comes from the first five characters of the
                        // text: "Torvi  Version" gives Torvi.COM. The text to wait for must
                        // therefore begin with the program's name, and that name must have five
                        // letters.
                        pc.Tail(tail).Program(std::string(text.substr(0, 5)) + ".COM");
                        pc.scenario.events.push_back(
                            sim::Event::BreakOn(text));
                    },
                    [](const sim::RunResult& real) { EXPECT_EQ(real.exitCode, 255); }};
}

INSTANTIATE_TEST_SUITE_P(Console, RealBinary,
                         testing::Values(Torvi("HelpOnMda", " /?", OnAdapter(sim::Adapter::Mda)),
                                         Torvi("HelpOnCga", " /?", OnAdapter(sim::Adapter::Cga)),
                                         Torvi("HelpOnEga43", " /?", OnAdapter(sim::Adapter::Ega, 43)),
                                         Torvi("HelpOnVga50", " /?", OnAdapter(sim::Adapter::Vga, 50)),
                                         Torvi("HelpOnPage1", " /?", [](Pc& pc) { pc.scenario.video.activePage = 1; }),
                                         Torvi("HelpOnAnXt", " /?", [](Pc& pc) { pc.scenario.modelByte = 0xFE; }),
                                         Torvi("HelpInGraphicsMode", " /?",
                                               [](Pc& pc) { pc.scenario.video.mode = 0x13; }),
                                         Lidra("LidraOnCga", "", All(KeyTyped(), OnAdapter(sim::Adapter::Cga))),
                                         Lidra("LidraInGraphicsMode", "",
                                               All(KeyTyped(), [](Pc& pc) { pc.scenario.video.mode = 0x13; })),
                                         CtrlBreakWhenShown("TorviCtrlBreak", test::Torvi, " /?", "Torvi  Version"),
                                         CtrlBreakWhenShown("LidraCtrlBreak", test::Lidra, "", "Lidra  Version")),
                         RowName);

// The console operations that neither program calls (CONOPS.COM, the
// field editor's keys typed ahead): the 16-bit code against the host
// build, down to each BIOS call and port access (the speaker, the timer,
// a CGA's retrace waits with the interrupt flag).
const BuiltProgram ConsoleOps{"CONOPS", ConsoleOpsProgram, "CONOPS.COM"};

// The keys are one fixed sequence for the field editor, and they have to be enough to bring the
// program to its end, since no event supplies more. Only the adapter and its lines differ between
// the rows.
BuildRow ConsoleOperations(std::string name, sim::Adapter adapter, uint8_t rows = 25) {
    return BuildRow{std::move(name), &ConsoleOps,
                    [adapter, rows](Pc& pc) {
                        OnAdapter(adapter, rows)(pc);
                        pc.scenario.keyboard.keys =
                            *harness::KeysFromText("{End}{Ctrl-Left}{Ctrl-Left}{Ctrl-Right}X{Enter}x{Ctrl-P}{Ctrl-A}"
                                               "{Enter}{Esc}{PgUp}k{Enter}");
                    },
                    [](const sim::RunResult& real) {
                        // Fixed values beside the comparison: two builds with the same mistake
                        // would agree with each other, but not with this row of the screen.
                        EXPECT_EQ(real.exitCode, 0);
                        EXPECT_EQ(harness::ScreenRow(real, 15), "= Hallok|");
                    }};
}

INSTANTIATE_TEST_SUITE_P(ConsoleOperations, RealBinary,
                         testing::Values(ConsoleOperations("OnAVga", sim::Adapter::Vga),
                                         ConsoleOperations("OnACga", sim::Adapter::Cga),
                                         ConsoleOperations("OnAnEga", sim::Adapter::Ega)),
                         RowName);

// The rows that use this type no key, so the run must come to its end without one.
std::function<void(Pc&)> NoDisc = [](Pc& pc) { pc.EmptyCdDrive(); };

// The door rows are put together from parts. DoorStaysOnEject with SetDoor at tick 60 is a door
// that opens late, and DoorStaysOnClose with SetDoor at tick 120 one that closes late. Without the
// SetDoor the door does not follow at all, and the run ends by a key, a break or the program's own
// time limit. The extra keys in "xyz" and "x{Esc}" are there for the closing phase, after the
// first has been used up at the prompt.
INSTANTIATE_TEST_SUITE_P(
    Lidra, RealBinary,
    testing::Values(
        Lidra("Help", " /?"), Lidra("HelpWithNl", " /? /NL"), Lidra("HelpAfterNl", " /NL/?"),
        Lidra("UsageWithoutDisc", "", NoDisc), Lidra("UsageNlWithoutDisc", " /NL", NoDisc),
        Lidra("UsageNlLowerCaseWithoutDisc", " /nl", NoDisc), Lidra("UsageNlxWithoutDisc", " /NLX", NoDisc),
        Lidra("UsageHelpLowerXWithoutDisc", " /?x", NoDisc), Lidra("UsageNlQuestionMarkWithoutDisc", " /nl ?", NoDisc),
        Lidra("UnknownSwitch", " /X", KeyTyped()), Lidra("UnknownSwitchBehindTheDrive", " F: /NLX", KeyTyped()),
        Lidra("DoorOpenAtStart", "", [](Pc& pc) { pc.scenario.cdDrives['E'].doorOpen = true; }),
        Lidra("NoExtension", "", [](Pc& pc) { pc.scenario.cdromExtension.reset(); }),
        Lidra("ExtensionWithoutDrives", "", [](Pc& pc) { pc.scenario.cdromExtension->driveCount = 0; }),
        Lidra("ExtensionTooOld", "", [](Pc& pc) { pc.scenario.cdromExtension->version = 0x0210; }),
        Lidra("NlLeavesTheDoorOpen", " /NL"), Lidra("KeyClosesTheDoor", "", KeyTyped()),
        Lidra("EscOnlyStartsTheClosing", "", KeyTyped("{Esc}")),
        Lidra("DoorClosedByHand", "", [](Pc& pc) { SetDoor(pc, false, std::nullopt, "entnehmen, dann"); }),
        Lidra("DoorOpensLater", "", All(KeyTyped(), DoorStaysOnEject, [](Pc& pc) { SetDoor(pc, true, 60); })),
        Lidra("DoorClosesLater", "", All(KeyTyped("xyz"), DoorStaysOnClose, [](Pc& pc) { SetDoor(pc, false, 120); })),
        Lidra("EscWhileClosing", "", All(KeyTyped("x{Esc}"), DoorStaysOnClose)),
        Lidra("DoorNeverReportedOpen", "", All(KeyTyped(), DoorStaysOnEject)),
        Lidra("DoorNeverReportedOpenAcrossMidnight", "",
              All(KeyTyped(), DoorStaysOnEject,
                  [](Pc& pc) { pc.scenario.clock.startTicks = sim::timing::TicksPerDay - 60; })),
        Lidra("FirstStatusFails", "", Answers(sim::CdRequest::DriveStatus, {sim::CdAnswer::Error(2)})),
        Lidra("EjectFails", "", Answers(sim::CdRequest::Eject, {sim::CdAnswer::Error(2)})),
        Lidra("EjectRefused", "", Answers(sim::CdRequest::Eject, {sim::CdAnswer::Refused()})),
        Lidra("StatusFailsWhileOpening", "",
              Answers(sim::CdRequest::DriveStatus, {sim::CdAnswer::Own(), sim::CdAnswer::Error(12)})),
        Lidra("CloseFails", "", Answers(sim::CdRequest::CloseTray, {sim::CdAnswer::Error(2)})),
        Lidra("CloseAnsweredAsDosBoxDoes", "", Answers(sim::CdRequest::CloseTray, {sim::CdAnswer::Word(0x0103)})),
        Lidra("CtrlBreakWhileTheDoorOpens", "", All(KeyTyped(), DoorStaysOnEject, CtrlBreakAtTick60), BrokenOffInAWait),
        Lidra("CtrlBreakAtThePrompt", "", CtrlBreakAtTick60, BrokenOffInAWait),
        Lidra("CtrlCAtThePrompt", "", [](Pc& pc) { KeysOnText(pc, "entnehmen, dann", "{Ctrl-C}"); }, BrokenOff),
        Lidra("BreakWordWhileTheDoorCloses", "",
              All(KeyTyped(), DoorStaysOnClose, [](Pc& pc) { KeysOnText(pc, "Schlie", "{0000}"); }), BrokenOff),
        Lidra("CtrlBreakWhileTheDoorCloses", "", All(KeyTyped(), DoorStaysOnClose, CtrlBreakAtTick60),
              BrokenOffInAWait)),
    RowName);

// Two CD drives, E: without a disc and F: with the sample CD (its key file
// in the list): Torvi asks the drive that VELMAR watches when it is a CD
// drive, and the first otherwise; Lidra the drive it is given, or the
// first.
std::function<void(Pc&)> TwoCdDrives(char watched, std::vector<sim::Event> events = {}) {
    // Only F: can lead to BEISPIEL, because its disc alone holds the key file and E: is empty. A
    // program that asks the wrong drive is thus seen in the target as well as in the requests.
    // Lidra's rows share the set-up, although their drive comes from the command tail.
    return [watched, events](Pc& pc) {
        pc.EmptyCdDrive().SecondCdDrive();
        pc.secondDisc.Write("VERZEICH/DATEI.EXT", "");
        pc.disk.Write("NCD/TORVI.INI", "KEY=\\VERZEICH\\DATEI.EXT\r\nNCD=BEISPIEL\r\nNAM=Beispiel CD-ROM\r\n");
        pc.scenario.redirector = sim::RedirectorSetup::Watching(watched, "C:\\NCD\\ALT.NCD");
        for (const sim::Event& event : events) pc.scenario.events.push_back(event);
    };
}

// Every device request of the run went to `drive`, and there was one.
std::function<void(const sim::RunResult&)> RequestsTo(uint16_t drive, std::optional<uint8_t> exitCode = 0) {
    // Drives are counted from A: = 0, as the CD-ROM extension expects them in CX: 4 is E: and 5 is
    // F:. The first check is needed because the loop would pass over an empty list. Passing
    // std::nullopt leaves the exit code to the comparison of the builds.
    return [drive, exitCode](const sim::RunResult& real) {
        EXPECT_FALSE(harness::DeviceRequests(real).empty());
        for (const sim::LogEntry& request : harness::DeviceRequests(real)) EXPECT_EQ(request.in.cx, drive);
        if (exitCode) {
            EXPECT_EQ(real.exitCode, *exitCode);
        }
    };
}

// The target begins as ALT.NCD; NCD=BEISPIEL in the list turns it into C:\NCD\BEISPIEL.NCD once
// the CD in F: (drive 5) has been identified.
std::function<void(const sim::RunResult&)> SampleCdSet(std::optional<uint8_t> exitCode = 0) {
    return [exitCode](const sim::RunResult& real) {
        RequestsTo(5, exitCode)(real);
        EXPECT_EQ(real.target, "C:\\NCD\\BEISPIEL.NCD");
    };
}

// The drive letter has to be turned down before any device request goes out, so an empty request
// list is part of what is expected, along with exit code 4.
void NotACdDrive(const sim::RunResult& real) {
    EXPECT_TRUE(harness::DeviceRequests(real).empty());
    EXPECT_EQ(real.exitCode, 4);
}

// Works on its own copy of the row and replaces any check it had. Meant for Torvi(), which takes
// no check as an argument.
BuildRow Checked(BuildRow row, std::function<void(const sim::RunResult&)> check) {
    row.check = std::move(check);
    return row;
}

INSTANTIATE_TEST_SUITE_P(
    TwoCdDrives, RealBinary,
    testing::Values(Checked(Torvi("WatchedSecondDrive", "", TwoCdDrives('F')), SampleCdSet()),
                    Checked(Torvi("WatchedSecondDriveChange", " /CHANGE", TwoCdDrives('F', {KeysOn(Prompt, "x")})),
                            SampleCdSet()),
                    Checked(Torvi("WatchedFirstDriveEmpty", "", TwoCdDrives('E')), RequestsTo(4, std::nullopt)),
                    Checked(Torvi("WatchedHardDiskAsksTheFirst", "", TwoCdDrives('C')), RequestsTo(4, std::nullopt)),
                    Lidra("SecondDriveNl", " F: /NL", TwoCdDrives('F'), RequestsTo(5)),
                    Lidra("SecondDriveLowerCaseKey", " f", All(TwoCdDrives('F'), KeyTyped()), RequestsTo(5)),
                    Lidra("FirstDriveWithoutDiscNl", " /NL", TwoCdDrives('F'), RequestsTo(4, std::nullopt)),
                    Lidra("DriveBeyondTheCdDrives", " G: /NL", TwoCdDrives('F'), NotACdDrive),
                    Lidra("HardDiskNamed", " C:", TwoCdDrives('F'), NotACdDrive),
                    Lidra("NotADriveLetter", " EF", TwoCdDrives('F'), NotACdDrive)),
    RowName);

// Every device request fails in turn, once or from then on: the two
// builds end each run the same way, at the request that failed.
TEST(RealBinaryDeviceFaults, EachFailingDeviceRequestEndsLidraAsInTheHostBuild) {
    // Fails device request n for n = 1, 2, 3 and so on. Requests before the nth are answered as
    // usual, so a fault fires exactly as long as the undisturbed run makes at least n requests.
    // With six requests the seventh round fires none and ends the loop with fired = 6, for a
    // lasting fault as for a single one.
    for (bool persistent : {false, true}) {
        unsigned fired = 0;
        for (unsigned n = 1; n < 20; ++n) {
            BuildRow row =
                Lidra(std::string("LIDRA, ") + (persistent ? "persistent" : "transient") +
                          " fault from device request " + std::to_string(n),
                      "", [n, persistent](Pc& pc) {
                          KeyTyped()(pc);
                          pc.scenario.faults = sim::FaultPlan{sim::FaultSource::CdromExtension, n, persistent, 2};
                      });
            test::BothRuns runs = test::RunBothBuilds(row);
            EXPECT_TRUE(test::BuildsAgree(runs)) << row.name;
            // Compared on its own, because the loop ends on the host build's flag alone: a real
            // run making a request more or fewer shows up here.
            EXPECT_EQ(runs.host.faultFired, runs.real.faultFired) << row.name;
            if (!runs.host.faultFired) break;
            ++fired;
        }
        // An exact number, so a request added to or taken from Lidra's normal course has to be
        // entered here too.
        EXPECT_EQ(fired, 6u) << "status, eject, status, status, close, status";
    }
}

// Every failable DOS call fails in turn, once or from then on: the two
// builds end each run the same way.
class RealBinaryFaults : public testing::TestWithParam<BuildRow> {};

// The same sweep over DOS calls, for each row of the table. GetParam() is copied in every round,
// so names and set-ups do not pile up from one n to the next.
TEST_P(RealBinaryFaults, EachFailingDosCallEndsAsInTheHostBuild) {
    for (bool persistent : {false, true}) {
        unsigned fired = 0;
        for (unsigned n = 1; n < 200; ++n) {
            BuildRow row = GetParam();
            row.name += (persistent ? ", persistent" : ", transient") + std::string(" fault from DOS call ") +
                        std::to_string(n);
            auto setUp = row.setUp;
            row.setUp = [setUp, n, persistent](Pc& pc) {
                if (setUp) setUp(pc);
                // The fault plan is set after the row's own set-up, so that it stays in force
                // whatever the row prepares.
                pc.scenario.faults = sim::FaultPlan{sim::FaultSource::Dos, n, persistent, 0x1F};
            };
            test::BothRuns runs = test::RunBothBuilds(row);
            EXPECT_TRUE(test::BuildsAgree(runs)) << row.name;
            EXPECT_EQ(runs.host.faultFired, runs.real.faultFired) << row.name;
            if (!runs.host.faultFired) break;
            ++fired;
        }
        // The screen is the console's, so the help and /OFF runs have the
        // run time's memory resize as their only failable DOS call.
        EXPECT_GE(fired, 1u) << "the faults reached the program's calls";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, RealBinaryFaults,
    testing::Values(Torvi("TorviHelp", " /?"), Torvi("TorviOff", " /OFF"), Torvi("TorviRun", ""),
                    Torvi("TorviOffNcdTooShort", " /OFF", [](Pc& pc) { pc.Environment({"NCD=C:"}); }),
                    Lidra("LidraDoor", "", KeyTyped()), Lidra("LidraHelp", " /?"), Lidra("LidraNl", " /NL")),
    RowName);

// Every device request failing in turn, once: the two builds end each run
// the same way (a device error in the dialog, another pass of the wait).
class RealBinaryDeviceFaults : public testing::TestWithParam<BuildRow> {};

// Only single faults, so the loop counts the device requests of the undisturbed run, as in the
// Lidra test above. The lower limit of two serves all the rows and only guards against a sweep
// that reaches nothing.
TEST_P(RealBinaryDeviceFaults, EachFailingDeviceRequestEndsAsInTheHostBuild) {
    unsigned fired = 0;
    for (unsigned n = 1; n < 100; ++n) {
        BuildRow row = GetParam();
        row.name += " with device request " + std::to_string(n) + " failing";
        auto setUp = row.setUp;
        row.setUp = [setUp, n](Pc& pc) {
            if (setUp) setUp(pc);
            pc.scenario.faults = sim::FaultPlan{sim::FaultSource::CdromExtension, n, false, 12};
        };
        test::BothRuns runs = test::RunBothBuilds(row);
        EXPECT_TRUE(test::BuildsAgree(runs)) << row.name;
        EXPECT_EQ(runs.host.faultFired, runs.real.faultFired) << row.name;
        if (!runs.host.faultFired) break;
        ++fired;
    }
    EXPECT_GE(fired, 2u) << "the faults reached the program's requests";
}

// One row goes through the readiness wait with a media change to deal with, the other through the
// dialog, with a door that takes two polls to open and a key at the prompt. Both need to end
// without further help, whichever request fails.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, RealBinaryDeviceFaults,
    testing::Values(Torvi("TorviRunAfterAMediaChange", "", Drive([](sim::CdDriveSetup& d) { d.mediaChanged = true; })),
                    Torvi("TorviChange", " /CHANGE",
                          Drive([](sim::CdDriveSetup& d) { d.doorOpensAfterPolls = 2; }, {KeysOn(Prompt, "x")}))),
    RowName);

}  // namespace

namespace {

// Both builds start alike: in a block smaller than 64 KiB each says so
// through DOS and ends with exit code 8 (too little memory) before any
// module starts, from the smallest block that DOS loads the .COM into up
// to one paragraph short; from 64 KiB on each runs. Below that smallest
// block DOS does not load the file; the host build, which has no file,
// still starts there, and is not loaded only once the block cannot hold
// its start-up's text.
TEST(RealBinaryStart, BothBuildsStartAlikeAtEveryMemoryTop) {
    for (const test::BuiltProgram* program : {&test::Torvi, &test::Lidra}) {
        const std::string file = test::DosBuildFolder() + "/" + program->comFile;
        const auto bytes = static_cast<uint16_t>(std::filesystem::file_size(file));
        // The program's block starts at segment 1000h and must hold the 256-byte prefix and the
        // file, rounded up to whole paragraphs. A file of 10000 bytes gives (256 + 10000 + 15) /
        // 16 = 641 paragraphs, 281h, so the smallest top is 1281h. The sum is done in int and does
        // not wrap at 16 bits.
        const auto smallest = static_cast<uint16_t>(0x1000 + (0x100 + bytes + 15) / 16);
        // 2000h is 1000h paragraphs, or 64 KiB, above the program's segment; its neighbours 1FFFh
        // and 2001h pin the limit to the paragraph. The top 1800h assumes that `smallest` is not
        // above it, which holds for files of up to 32512 bytes.
        for (uint16_t top : {smallest, uint16_t{0x1800}, uint16_t{0x1FFF}, uint16_t{0x2000}, uint16_t{0x2001},
                             uint16_t{0xA000}}) {
            std::ostringstream name;
            name << program->name << " with the memory top at " << std::hex << top;
            // The help: a run that needs nothing but its 64 KiB.
            BuildRow row{name.str(), program,
                         [top](Pc& pc) {
                             pc.Tail(" /?");
                             pc.scenario.memoryTop = top;
                         },
                         nullptr};
            sim::RunResult real = test::ExpectBuildsAgree(row);
            if (top >= 0x2000) {
                EXPECT_EQ(real.exitCode, 0) << row.name;
                continue;
            }
            EXPECT_EQ(real.exitCode, 8) << row.name;
            EXPECT_SCREEN(real, (std::vector<std::string>{"Zu wenig Speicher."})) << row.name;
            // INT 21h function 25h sets a vector. None may have been set by then, since the
            // program ends before the modules that would put it back have started.
            EXPECT_EQ(harness::Calls(real, 0x21, 0x25).size(), 0u) << row.name << ": no vector taken";
        }
        test::Pc pc;
        pc.scenario.memoryTop = static_cast<uint16_t>(smallest - 1);
        // rfind with position 0 can only match at the very beginning, so this asks whether the
        // message starts with the text. What follows the size in the message is left open.
        EXPECT_EQ(emu::RunCom(pc.scenario, file).failure.rfind("DOS cannot load a program of " +
                                                                    std::to_string(bytes) + " bytes",
                                                                0),
                  0u)
            << program->comFile;
        // 1010h is 16 paragraphs above 1000h, the 256 bytes that the message names and just the
        // size of the prefix, which leaves the host build no room for its text.
        pc.scenario.memoryTop = 0x1010;
        EXPECT_EQ(harness::Run(pc.scenario, program->entry).failure,
                  "DOS cannot load the program into a block of 256 bytes")
            << program->name;
    }
}

}  // namespace
