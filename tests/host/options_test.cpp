// The host executables' options: the CD-ROM extension, the drive, the user
// and the clock over time, and the command lines they refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "harness/run.h"
#include "host/machine_options.h"
#include "redirector/control_block.h"
#include "rt/cp437.h"
#include "sim/dos.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

using rt::operator""_cp437;

// Each row is one command line and what the parser must make of it. The version word has the major
// number in its high byte and the minor in its low byte, both in binary: "2.10" gives 02h and 0Ah,
// so 020Ah, and "255.99" gives FF63h. With no version option it is 0217h, which is 2.23.
TEST(HostOptions, TheCdromExtensionFromTheCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        // False stands for an empty optional in the scenario, as --no-cdrom-extension leaves it
        // even beside a --cd drive. The row's other fields are then not compared.
        bool installed;
        // Empty means that the extension is there but has no version, as "none" asks. That differs
        // from "0.00", which is a version with the value 0000h.
        std::optional<uint16_t> version;
        // Drives count from A as 0, so E is 4 and z: is 25. --cdrom-drives takes the first drive
        // as a letter or a number, accepts values beyond Z up to 65535, and overrides what the
        // --cd drives would give, whichever option comes first: "0,4" with --cd E= leaves a count
        // of 0.
        uint16_t count, first;
    } cases[] = {
        {{"--cd", "E=/tmp"}, true, 0x0217, 1, 4},
        {{"--cd", "g="}, true, 0x0217, 1, 6},
        {{}, true, 0x0217, 0, 0},  // as DOSBox's: there, without a drive
        {{"--cd", "E=/tmp", "--no-cdrom-extension"}, false, std::nullopt, 0, 0},
        {{"--cdrom-version", "2.10", "--cd", "E="}, true, 0x020A, 1, 4},
        {{"--cdrom-version", "2.20"}, true, 0x0214, 0, 0},
        {{"--cdrom-version", "0.00"}, true, 0x0000, 0, 0},
        {{"--cdrom-version", "255.99"}, true, 0xFF63, 0, 0},
        {{"--cdrom-version", "none"}, true, std::nullopt, 0, 0},
        {{"--cd", "E=", "--cdrom-drives", "26,0"}, true, 0x0217, 26, 0},
        {{"--cdrom-drives", "27,A"}, true, 0x0217, 27, 0},
        {{"--cdrom-drives", "1,z:"}, true, 0x0217, 1, 25},
        {{"--cdrom-drives", "1,26"}, true, 0x0217, 1, 26},
        {{"--cdrom-drives", "65535,65535"}, true, 0x0217, 0xFFFF, 0xFFFF},
        {{"--cdrom-drives", "0,4", "--cd", "E="}, true, 0x0217, 0, 4},
        // Several CD drives: the count, from the lowest letter on.
        {{"--cd", "F=/tmp", "--cd", "E="}, true, 0x0217, 2, 4},
        {{"--cd", "D=", "--disk", "C=/tmp", "--cd", "e=", "--cd", "F="}, true, 0x0217, 3, 3},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        host::Parsed parsed = host::ParseMachineOptions(c.arguments);
        // An assertion, not an expectation: after a parse error the scenario's fields would say
        // nothing about the row.
        ASSERT_EQ(parsed.error, "") << shown;
        const auto& extension = parsed.scenario.cdromExtension;
        ASSERT_EQ(extension.has_value(), c.installed) << shown;
        // The checks below dereference the optional, which must not be done when it is empty.
        if (!c.installed) continue;
        EXPECT_EQ(extension->version, c.version) << shown;
        EXPECT_EQ(extension->driveCount, c.count) << shown;
        EXPECT_EQ(extension->firstDrive, c.first) << shown;
    }
}

// --disk-free X=BYTES: the free bytes of a --disk drive, given before or
// after it.
TEST(HostOptions, TheFreeBytesOfADisk) {
    // The free bytes of C: come before the disk they belong to, so the drive can be checked only
    // once all arguments are read. The small c must end up as the same drive as the capital one,
    // and 4294967295 is the largest value that 32 bits hold.
    host::Parsed parsed =
        host::ParseMachineOptions({"--disk-free", "c=512", "--disk", "C=/tmp", "--disk", "D=/tmp", "--disk-free",
                                   "D=4294967295"});
    ASSERT_EQ(parsed.error, "");
    // Comparing the whole map also shows that no further drive got an entry.
    EXPECT_EQ(parsed.scenario.freeBytes, (std::map<char, uint32_t>{{'C', 512}, {'D', 4294967295u}}));
    // A value is refused for its form, its range or its drive. 4294967296 is one more than 32 bits
    // hold, and must not wrap round to 0 free bytes.
    for (const std::vector<std::string>& refused : std::vector<std::vector<std::string>>{
             {"--disk-free", "C=512"},                                        // no such disk
             {"--disk", "C=/tmp", "--disk-free", "C="},                       // no number
             {"--disk", "C=/tmp", "--disk-free", "C=-1"},                     // a sign
             {"--disk", "C=/tmp", "--disk-free", "C=4294967296"},             // too many
             {"--disk", "C=/tmp", "--disk-free", "512"},                      // no drive
             {"--cd", "E=/tmp", "--disk-free", "E=0"},                        // a CD has none free
         }) {
        host::Parsed refusedParse = host::ParseMachineOptions(refused);
        EXPECT_NE(refusedParse.error, "") << refused[refused.size() - 1];
    }
}

// The version needs a major number that fits a byte and exactly two digits behind the dot, so
// "2.1" is not read as 2.10 or 2.01. For the drives, 65536 is one more than a word holds, and EE
// is no single letter. In the last rows E and G leave a gap, and E and e are the same drive.
TEST(HostOptions, ValuesTheExtensionOptionsRefuse) {
    // The loop asks for a message but not for its wording. A row proves its point only if nothing
    // else in it is wrong, so keep new rows well-formed apart from the one value they are about.
    const std::vector<std::vector<std::string>> refused = {
        {"--cdrom-version", "2.1"},    {"--cdrom-version", "2"},      {"--cdrom-version", "2.100"},
        {"--cdrom-version", "x.10"},   {"--cdrom-version", "256.00"}, {"--cdrom-version", ".10"},
        {"--cdrom-drives", "1"},       {"--cdrom-drives", "1,"},      {"--cdrom-drives", ",4"},
        {"--cdrom-drives", "65536,0"}, {"--cdrom-drives", "1,EE"},    {"--cdrom-drives", "-1,0"},
        {"--cdrom-version"},
        // The extension numbers its drives one after another.
        {"--cd", "E=", "--cd", "G="},  {"--cd", "E=", "--cd", "e="},
    };
    for (const std::vector<std::string>& arguments : refused) {
        host::Parsed parsed = host::ParseMachineOptions(arguments);
        // The row with --cdrom-version alone has no second string to show, hence the test of the
        // size.
        EXPECT_NE(parsed.error, "") << arguments[0] << " " << (arguments.size() > 1 ? arguments[1] : "");
    }
}

}  // namespace

namespace {

// The drive, the user and the clock over time.
TEST(HostOptions, TheDriveTheUserAndTheClockOverTime) {
    // All drive options stand behind the one --cd, so they all set up E:. Giving them on a single
    // command line also shows that they do not disturb each other.
    host::Parsed parsed = host::ParseMachineOptions({"--cd",
                                                     "E=/tmp",
                                                     "--door",
                                                     "open",
                                                     "--disc",
                                                     "no",
                                                     "--ready-at",
                                                     "30",
                                                     "--media-change",
                                                     "--door-opens-after",
                                                     "4",
                                                     "--tray",
                                                     "manual",
                                                     "--answers",
                                                     "info=2,12,ok,w0103,refused",
                                                     "--answers",
                                                     "status=15",
                                                     "--start-ticks",
                                                     "23:59:59",
                                                     "--clock-per-interrupt",
                                                     "100",
                                                     "--clock-per-poll",
                                                     "7",
                                                     "--clock-per-port",
                                                     "1",
                                                     "--keys-at",
                                                     "12:a{Enter}",
                                                     "--keys-on",
                                                     "Tür: schließen:{Esc}",
                                                     "--break-at",
                                                     "40",
                                                     "--break-on",
                                                     "Prüfe",
                                                     "--insert-disc-at",
                                                     "50",
                                                     "--remove-disc-at",
                                                     "60",
                                                     "--close-door-at",
                                                     "70"});
    ASSERT_EQ(parsed.error, "");
    const sim::Scenario& s = parsed.scenario;
    EXPECT_TRUE(s.cdDrives.at('E').doorOpen);
    // The field is an optional, and an empty one does not equal false. This passes only if --disc
    // no stored a value; without the option the field stays empty and the drive's own default
    // holds.
    EXPECT_EQ(s.cdDrives.at('E').discPresent, false);
    EXPECT_EQ(s.cdDrives.at('E').readyAtTick, 30u);
    EXPECT_TRUE(s.cdDrives.at('E').mediaChanged);
    EXPECT_EQ(s.cdDrives.at('E').doorOpensAfterPolls, 4u);
    // An empty doorOpen in a request's effect means that the request leaves the door as it is.
    // --tray motor stores false here instead, so that a close request shuts the door.
    EXPECT_FALSE(s.cdDrives.at('E').closeTray.doorOpen.has_value()) << "a close request does nothing";
    // The answers are kept by request, in the order given. at() throws when the drive or the
    // request is missing, which ends the test as a failure.
    const std::vector<sim::CdAnswer>& info = s.cdDrives.at('E').answers.at(sim::CdRequest::AudioDiskInfo);
    ASSERT_EQ(info.size(), 5u);
    // A plain number is decimal and goes into the low byte of 8100h: 2 gives 8102h, 12 gives
    // 810Ch, and the 15 for the drive status further down gives 810Fh.
    EXPECT_EQ(info[0].status, 0x8102);
    EXPECT_EQ(info[1].status, 0x810C);
    EXPECT_EQ(info[2].kind, sim::CdAnswer::Kind::Own);
    EXPECT_EQ(info[3].kind, sim::CdAnswer::Kind::Status);
    // With a w in front, the four hexadecimal digits are the whole status word, so nothing is
    // added to 0103h.
    EXPECT_EQ(info[3].status, 0x0103);
    EXPECT_EQ(info[4].kind, sim::CdAnswer::Kind::Refused);
    EXPECT_EQ(s.cdDrives.at('E').answers.at(sim::CdRequest::DriveStatus).at(0).status, 0x810F);
    // 23:59:59 is 86399 seconds. The timer runs at 1193182 Hz and a tick takes 65536 of its
    // clocks, which gives 1573024 ticks with the fraction dropped. The product is about 103
    // thousand million, far beyond 32 bits, so it is computed with ull and narrowed only after the
    // division.
    EXPECT_EQ(s.clock.startTicks, static_cast<uint32_t>(86399ull * 1193182 / 65536));
    EXPECT_EQ(s.clock.perInterrupt, 100u);
    EXPECT_EQ(s.clock.perPoll, 7u);
    EXPECT_EQ(s.clock.perPortAccess, 1u);
    // The events in the order given: at a tick, or on a text in code page
    // 437 (a text split at its last colon).
    struct Expected {
        // Empty for an event that waits for a text. The tick and the text exclude each other, so
        // exactly one of them is set in each row.
        std::optional<uint32_t> tick;
        std::string text;
    } expected[] = {{12, ""},
                    {std::nullopt,
                     "Tür: schließen"_cp437},
                    {40, ""},
                    {std::nullopt,
                     "Prüfe"_cp437},
                    {50, ""},
                    {60, ""},
                    {70, ""}};
    // The loop indexes both lists with the same i, so a wrong count must stop the test before it
    // reads beyond the end of expected.
    ASSERT_EQ(s.events.size(), std::size(expected));
    for (size_t i = 0; i < s.events.size(); ++i) {
        EXPECT_EQ(s.events[i].atTick, expected[i].tick) << i;
        EXPECT_EQ(s.events[i].onText, expected[i].text) << i;
        // An event either runs an action or types keys. One with neither would have the right time
        // and still do nothing, which the two checks above cannot show.
        EXPECT_TRUE(s.events[i].action || !s.events[i].keys.empty()) << i;
    }
}

// The counterpart of --door-opens-after 4 and --tray manual above. "never" empties the door's
// state after an eject, so the request leaves the door shut, and "motor" makes a close request set
// the door to closed.
TEST(HostOptions, ADoorThatNeverOpensAndAMotorTray) {
    host::Parsed parsed = host::ParseMachineOptions(
        {"--cd", "E=", "--door-opens-after", "never", "--tray", "motor", "--start-ticks", "5"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_FALSE(parsed.scenario.cdDrives.at('E').eject.doorOpen.has_value());
    EXPECT_EQ(parsed.scenario.cdDrives.at('E').closeTray.doorOpen, false);
    EXPECT_FALSE(parsed.scenario.cdDrives.at('E').discPresent.has_value()) << "--cd E= alone: the drive's own default";
    // A number without colons is taken as ticks, not as seconds or hours, so nothing is converted.
    EXPECT_EQ(parsed.scenario.clock.startTicks, 5u);
}

// Each --cd drive has its own setup: a drive option sets up the drive of
// the last --cd before it, or the first one when it comes before any.
TEST(HostOptions, EachCdDriveTakesTheDriveOptionsBehindIt) {
    // --ready-at stands before any --cd, so the parser has to keep it until E: is named. What
    // follows then splits up: the door goes to E:, the disc and the answers to F:, the tray and
    // the media change to G:.
    host::Parsed parsed = host::ParseMachineOptions({"--ready-at", "9", "--cd", "E=", "--door", "open", "--cd",
                                                     "F=/tmp", "--disc", "no", "--answers", "info=2", "--cd", "G=",
                                                     "--tray", "manual", "--media-change"});
    ASSERT_EQ(parsed.error, "");
    const sim::Scenario& s = parsed.scenario;
    EXPECT_EQ(s.cdDrives.at('E').readyAtTick, 9u);
    EXPECT_TRUE(s.cdDrives.at('E').doorOpen);
    EXPECT_FALSE(s.cdDrives.at('E').discPresent.has_value());
    // The answers were given for F: and must not appear at E:, which was set up before it.
    EXPECT_TRUE(s.cdDrives.at('E').answers.empty());
    ASSERT_EQ(s.cdDrives.size(), 3u);
    const sim::CdDriveSetup& f = s.cdDrives.at('F');
    EXPECT_FALSE(f.doorOpen);
    EXPECT_EQ(f.discPresent, false);
    // The 9 went to E: alone. F: starts from the default of 0 and does not inherit the setup of
    // the drive before it.
    EXPECT_EQ(f.readyAtTick, 0u);
    EXPECT_EQ(f.answers.at(sim::CdRequest::AudioDiskInfo).at(0).status, 0x8102);
    EXPECT_FALSE(f.mediaChanged);
    const sim::CdDriveSetup& g = s.cdDrives.at('G');
    EXPECT_TRUE(g.mediaChanged);
    EXPECT_FALSE(g.closeTray.doorOpen.has_value());
    // E: got no --tray, so this is the default: a close request shuts the door, as with --tray
    // motor. The "manual" of G: must not change that.
    EXPECT_EQ(s.cdDrives.at('E').closeTray.doorOpen, false);
}

// The disc's volume: identifier and time, the identifier alone (the time
// unspecified), and none again; each for the drive of the last --cd.
TEST(HostOptions, TheDiscsVolumeForEachDrive) {
    // A comma separates the identifier from the time, which has sixteen digits. The blank in
    // "SPIELE 1" belongs to the identifier.
    host::Parsed parsed = host::ParseMachineOptions({"--cd", "E=", "--volume", "SPIELE 1,1995101214300000", "--cd",
                                                     "F=", "--volume", "ÄRGER", "--cd", "G=", "--volume", "X",
                                                     "--volume", "none"});
    ASSERT_EQ(parsed.error, "");
    const sim::Scenario& s = parsed.scenario;
    ASSERT_TRUE(s.cdDrives.at('E').volume.has_value());
    EXPECT_EQ(s.cdDrives.at('E').volume->identifier, "SPIELE 1");
    EXPECT_EQ(s.cdDrives.at('E').volume->created, "1995101214300000");
    ASSERT_TRUE(s.cdDrives.at('F').volume.has_value());
    // The two UTF-8 bytes of Ä become the single byte 8Eh. A hexadecimal escape takes in all
    // hexadecimal digits that follow, and it ends here because R is none. Before a letter from A
    // to F the string literal would have to be split.
    EXPECT_EQ(s.cdDrives.at('F').volume->identifier, "\x8ERGER") << "in code page 437";
    // An unspecified time is sixteen characters '0', not an empty string.
    EXPECT_EQ(s.cdDrives.at('F').volume->created, "0000000000000000");
    // G: first gets the volume X and then "none". The later option replaces the earlier one, so
    // the drive ends without a volume.
    EXPECT_FALSE(s.cdDrives.at('G').volume.has_value());
}

// The events of the drive options act on their drive: F:'s door closed
// by hand at tick 2 leaves E:'s open.
TEST(HostOptions, ADriveEventActsOnItsOwnDrive) {
    host::Parsed parsed = host::ParseMachineOptions(
        {"--cd", "E=", "--door", "open", "--cd", "F=", "--door", "open", "--close-door-at", "2"});
    ASSERT_EQ(parsed.error, "");
    // Both doors are set open from the start. The closing by hand is the one thing that happens
    // over time, and so the one event.
    ASSERT_EQ(parsed.scenario.events.size(), 1u);
    // The lambda runs as the program on the simulated machine, and sim::Current() gives that
    // machine. Polling is what lets simulated time pass here, so the loop must call Poll to reach
    // tick 3. By then the event of tick 2 is over.
    sim::RunResult result = harness::Run(parsed.scenario, [] {
        sim::Machine& machine = sim::Current();
        while (machine.Time().TicksSinceStart() < 3) machine.Poll();
        // E: is noted first and F: second, and the expected list below relies on that order. An
        // event that acted on the first drive would give "closed", "open".
        for (char letter : {'E', 'F'}) harness::Note(machine.CdromDrive(letter).DoorOpen() ? "open" : "closed");
        machine.Terminate(0);
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"open", "closed"})) << result.failure;
}

// Most rows miss a valid value narrowly. A day has 1573040 ticks, so the last valid start is
// 1573039, and 24:00:00 lies beyond it too. 256 does not fit the low byte of a status, "w12" lacks
// two of its four digits, and "1:2:3" has one digit where two belong. The identifier of 33
// characters is one longer than ISO 9660 allows.
TEST(HostOptions, ValuesTheTimeOptionsRefuse) {
    // Like the extension's values above, a row is checked for a message but not for its wording.
    // The last time value has the right sixteen characters, so that it is the x and not the length
    // that refuses it.
    const std::vector<std::vector<std::string>> refused = {
        {"--door", "ajar"},           {"--disc", "maybe"},          {"--tray", "slow"},
        {"--ready-at", "-1"},         {"--ready-at", "x"},          {"--insert-disc-at", ""},
        {"--door-opens-after", "1x"}, {"--answers", "info"},        {"--answers", "door=ok"},
        {"--answers", "info=256"},    {"--answers", "info=w12"},    {"--answers", "info=ok,,2"},
        {"--keys-at", "x:a"},         {"--keys-at", "12"},          {"--keys-at", "12:{Nope}"},
        {"--keys-on", ":a"},          {"--start-ticks", "1573040"}, {"--start-ticks", "24:00:00"},
        {"--start-ticks", "1:2:3"},   {"--clock-per-poll", "-5"},   {"--break-at"},
        {"--volume", "A,1995"},       {"--volume", "A,199510121430000x"},
        {"--volume", std::string(33, 'V')},
    };
    for (const std::vector<std::string>& arguments : refused) {
        host::Parsed parsed = host::ParseMachineOptions(arguments);
        // --break-at stands alone in its row to show that a missing value is refused, so there may
        // be no second string.
        EXPECT_NE(parsed.error, "") << arguments[0] << " " << (arguments.size() > 1 ? arguments[1] : "");
    }
}

}  // namespace

namespace {

// What the host executables cannot run is refused with a message, never
// taken in a changed form.
TEST(HostOptions, CommandLinesThatCannotBeRunAreRefused) {
    // Real paths are needed here, because the parser looks at the file system: a path inside the
    // folder that does not exist and one that is a file give different messages.
    test::TempFolder folder;
    folder.Write("FILE", "x");
    const std::string dir = folder.Path().string(), file = (folder.Path() / "FILE").string();
    // The names give the length of the whole tail, which counts the blank in front: 125 characters
    // and the blank make 126, the most that is allowed. With "/OFF" behind it the tail is 1 + 125
    // + 1 + 4 = 131, and words of 63 and 62 characters with their two blanks make 127.
    const std::string long126(125, 'x'), long127(126, 'x');
    // The rows with escapes hold UTF-8 text. E2 82 AC is the euro sign, which code page 437 lacks;
    // C3 28 and FF are not valid UTF-8. E2 8C 82 is U+2302, which tables of the code page show at
    // 7Fh; a redirector target refuses it all the same.
    struct Case {
        std::vector<std::string> arguments;
        std::string error;  // the message, or a part of it
        // True where a folder named on the command line is not there or is no folder, false where
        // the command line itself is wrong. It lets a caller tell the two apart.
        bool inputMissing;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus", false},
        {{"--bogus", "x"}, "unknown option --bogus", false},
        {{"-x"}, "unknown option -x", false},
        {{"--disk"}, "option --disk needs a value", false},
        {{"--disk", "C=" + dir, "/OFF"},
         "/OFF is not an option: the program's command tail follows --, as in -- /OFF",
         false},
        {{"--velmar", "E", "E:\\X.NCD", "--", "/OFF"}, "E:\\X.NCD is not an option", false},
        {{"--disk", "C=" + dir, "--disk", "c=" + dir}, "drive C: is given twice", false},
        {{"--disk", "E=" + dir, "--cd", "E="}, "drive E: is given twice", false},
        {{"--velmar", "E", "--velmar", "F"}, "--velmar is given twice: E and F", false},
        {{"--velmar", "E", "--velmar-target", "C:\\A.NCD", "--velmar-target", "C:\\B.NCD"},
         "--velmar-target is given twice", false},
        {{"--velmar", "E", "--velmar-com", "A.COM", "--velmar-com", "B.COM"}, "--velmar-com is given twice: A.COM and B.COM",
         false},
        {{"--disk", "C=" + dir + "/missing"}, "--disk C=" + dir + "/missing: No such file or directory", true},
        {{"--disk", "C=" + file}, "--disk C=" + file + ": not a folder", true},
        {{"--cd", "E=" + dir + "/missing"}, "--cd E=" + dir + "/missing: No such file or directory", true},
        {{"--", long127},
         "the command tail (a blank and the words after --) is 127 characters long; DOS passes "
         "at most 126",
         false},
        {{"--", long126, "/OFF"}, "is 131 characters long", false},
        {{"--", std::string(63, 'x'), std::string(62, 'y')}, "is 127 characters long", false},
        {{"--velmar", "E", "--velmar-target", "C:\\" + std::string(62, 'T')},
         "--velmar-target takes at most 64 characters, the size of the redirector's field, not 65",
         false},
        {{"--velmar-target", "C:\\NCD\\A.NCD"}, "--velmar-target needs --velmar X", false},
        {{"--velmar-com", "V.COM"}, "--velmar-com needs --velmar X", false},
        {{"--velmar", "E", "--velmar-com", ""}, "--velmar-com needs a file name", false},
        {{"--", "/\xE2\x82\xAC"}, "the command tail has a character that code page 437 does not have", false},
        {{"--set", "NCD=C:\\\xC3\x28"}, "--set has a character that code page 437 does not have", false},
        {{"--keys-on", "Pr\xE2\x82\xAC:x"}, "--keys-on has a character", false},
        {{"--break-on", "\xFF"}, "--break-on has a character", false},
        {{"--velmar", "E", "--velmar-target", "C:\\\xE2\x8C\x82"}, "--velmar-target has a character", false},
        // An empty value names nothing; of two file names the last would
        // win unseen.
        {{"--com", ""}, "--com needs a file name", false},
        {{"--screen-dump", ""}, "--screen-dump needs a file name", false},
        {{"--screen-png", ""}, "--screen-png needs a file name", false},
        {{"--com", "A.COM", "--com", "B.COM"}, "--com is given twice: A.COM and B.COM", false},
        {{"--screen-dump", "a", "--screen-dump", "b"}, "--screen-dump is given twice: a and b", false},
        {{"--screen-png", "a", "--screen-png", "b"}, "--screen-png is given twice: a and b", false},
        {{"--set", ""}, "--set takes NAME=VALUE, not ", false},  // would end the environment there
        {{"--set", "NCD"}, "--set takes NAME=VALUE, not NCD", false},
        {{"--set", "=C:\\NCD"}, "--set takes NAME=VALUE, not =C:\\NCD", false},
        {{"--break-on", ""}, "--break-on needs a text to wait for", false},
        {{"--keys-at", "40:"}, "--keys-at: no keys after the colon: 40:", false},
        {{"--keys-on", "Bitte CD:"}, "--keys-on: no keys after the colon: Bitte CD:", false},
        // An act that takes no time would let a wait go on for ever.
        {{"--clock-per-interrupt", "0"}, "--clock-per-interrupt takes a number of timer clocks from 1", false},
        {{"--clock-per-poll", "0"}, "--clock-per-poll takes a number of timer clocks from 1", false},
        {{"--clock-per-port", "0"}, "--clock-per-port takes a number of timer clocks from 1", false},
        // Machines that no adapter gives.
        {{"--adapter", "vga", "--rows", "43"}, "the VGA has no text mode with 43 rows", false},
        {{"--adapter", "ega", "--rows", "50"}, "the EGA has no text mode with 50 rows", false},
        {{"--adapter", "cga", "--rows", "43"}, "the CGA has no text mode with 43 rows", false},
        {{"--rows", "50", "--mode", "0x13"}, "the VGA has no text mode with 50 rows", false},
        {{"--adapter", "mda", "--mode", "3"}, "the MDA has no mode 03h", false},
        {{"--adapter", "cga", "--mode", "7"}, "the CGA has no mode 07h", false},
        {{"--adapter", "ega", "--mode", "0x13"}, "the EGA has no mode 13h", false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        host::Parsed parsed = host::ParseMachineOptions(c.arguments);
        // Rows may give just a part of the message. None of the parts is empty, so a command line
        // that is wrongly accepted, with an empty error, fails here too.
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << shown << "\n  got: " << parsed.error;
        EXPECT_EQ(parsed.inputMissing, c.inputMissing) << shown;
    }
}

// The environment block, the entries and the program's name behind them,
// holds at most 32 KiB: at the limit it is taken, one byte more refused;
// the name is the --com file's when one is given.
TEST(HostOptions, AnEnvironmentBlockUpToThirtyTwoKib) {
    // "A=" and the value, its zero byte, the empty entry, the count word
    // and "C:\\TORVI.COM" with its zero byte.
    const size_t fits = 32768 - 2 - 1 - 1 - 2 - 13;
    // The value has 32749 characters at the limit. TORVI2.COM makes the name one byte longer,
    // while LIDRA is as long as TORVI and still fits. In the last row the values are 16373 and
    // 16374 long, two less than the limit together, but the second entry adds "B=" and a zero
    // byte, three more: 32769.
    struct Case {
        std::vector<std::string> arguments;
        // The host program's own name, from which the name in the environment block is made when
        // there is no --com.
        const char* program;
        std::string error;
    } cases[] = {
        {{"--set", "A=" + std::string(fits, 'x')}, "torvi", ""},
        {{"--set", "A=" + std::string(fits + 1, 'x')}, "torvi",
         "the environment block (the --set entries and the program's name) is 32769 bytes long; DOS gives it at "
         "most 32768"},
        {{"--set", "A=" + std::string(fits, 'x'), "--com", "/x/TORVI2.COM"}, "torvi", "is 32769 bytes long"},
        {{"--set", "A=" + std::string(fits, 'x')}, "lidra", ""},
        {{"--set", "A=" + std::string(fits / 2 - 1, 'x'), "--set", "B=" + std::string(fits / 2, 'x')}, "torvi",
         "is 32769 bytes long"},
    };
    for (const Case& c : cases) {
        host::Parsed parsed = host::ParseMachineOptions(c.arguments, c.program);
        // An empty text is found in any string, so the rows that must succeed need a branch of
        // their own.
        if (c.error.empty()) {
            EXPECT_EQ(parsed.error, "") << c.program;
            // The block is built again from the parsed scenario, to show that the parser's limit
            // and the block's real size agree to the byte.
            EXPECT_EQ(sim::EnvironmentBlock(parsed.scenario.environment, parsed.scenario.programName).size(), 32768u);
        } else {
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
        }
    }
    // The program's name is put in capitals and gets "C:\" and ".COM" around it. From a --com
    // file, in the next line, the folders are dropped and the file's own extension is kept.
    EXPECT_EQ(host::ParseMachineOptions({}, "lidra").scenario.programName, "C:\\LIDRA.COM");
    EXPECT_EQ(host::ParseMachineOptions({"--com", "build/dos/Torvi.com"}).scenario.programName, "C:\\TORVI.COM");
}

// At the limits, what is given reaches the PC whole.
TEST(HostOptions, ATailAndATargetAtTheirLimitsArePassedWhole) {
    // 120 characters and " /OFF" make 125, and the blank that the parser puts in front makes 126.
    // The argument has a blank inside and must come through as it is.
    const std::string tail = std::string(120, 'x') + " /OFF";
    // In UTF-8 this is 65 bytes long, since the Ä takes two. It is accepted because the limit
    // counts characters of code page 437, in which the Ä is the one byte 8Eh.
    const std::string target = "C:\\" + std::string(60, 'T') + "\xC3\x84";  // 64 characters, the last an Ä
    host::Parsed parsed = host::ParseMachineOptions({"--velmar", "E", "--velmar-target", target, "--", tail});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.scenario.commandTail, " " + tail);
    EXPECT_EQ(parsed.scenario.commandTail.size(), 126u);
    ASSERT_TRUE(parsed.velmar.has_value());
    EXPECT_EQ(parsed.velmar->drive, 'E');
    EXPECT_EQ(parsed.velmar->target, "C:\\" + std::string(60, 'T') + "\x8E");
    // Three characters to convert: ü becomes 81h, the double line U+2550 becomes CDh and ß becomes
    // E1h. The environment and the command tail must both go through the conversion.
    host::Parsed umlauts = host::ParseMachineOptions({"--set", "NAM=M\xC3\xBCller \xE2\x95\x90", "--", "/\xC3\x9F"});
    ASSERT_EQ(umlauts.error, "");
    EXPECT_EQ(umlauts.scenario.environment, std::vector<std::string>{"NAM=M\x81ller \xCD"});
    EXPECT_EQ(umlauts.scenario.commandTail, " /\xE1");
}

}  // namespace

namespace {

// Every option that the usage text names is one the parser knows, also
// those named in another option's help or in a heading.
TEST(HostOptions, EveryOptionOfTheUsageTextIsKnown) {
    std::string help = host::MachineOptionsHelp();
    std::vector<std::string> named;
    // The search goes on two characters behind each find, so the text is walked to its end and a
    // name that stands there several times is simply tried again.
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        // A blank, a digit, "=" or a punctuation mark ends the name. At the very end of the text
        // this is npos, which passes the test below, and substr then takes what is left.
        size_t end = help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
        // A bare "--", which introduces the program's command tail, has no name behind it and is
        // left out.
        if (end > at + 2) named.push_back(help.substr(at, end - at));
    }
    // Without this the loop below would pass on a help text in which no option was found.
    ASSERT_FALSE(named.empty());
    for (const std::string& option : named) {
        host::Parsed parsed = host::ParseMachineOptions({option});
        // An option given alone may well fail because it needs a value. Only the message about an
        // unknown option counts here.
        EXPECT_EQ(parsed.error.find("unknown option"), std::string::npos) << option << ": " << parsed.error;
    }
}

// --help shows each option of the table once, at the start of a line with
// what follows it, and its help beside or below it.
TEST(HostOptions, TheHelpListsEveryOptionOfTheTable) {
    // The line end in front lets the first line match too, because an entry is searched for
    // together with the line end before it.
    const std::string help = "\n" + host::MachineOptionsHelp();
    std::set<std::string> names;
    for (const host::MachineOption& option : host::MachineOptions()) {
        EXPECT_TRUE(names.insert(option.name).second) << option.name << " is in the table twice";
        std::string entry = std::string("\n  ") + option.name + (*option.syntax ? " " : "") + option.syntax;
        // The blank behind the entry, or the line end in the next line, keeps a short entry from
        // being found at the start of a longer one. The line end is the case where the help begins
        // below the option.
        size_t at = help.find(entry + " ");
        if (at == std::string::npos) at = help.find(entry + "\n");
        ASSERT_NE(at, std::string::npos) << option.name;
        EXPECT_EQ(help.find(entry + " ", at + 1), std::string::npos) << option.name << " is shown twice";
        // Its help, word by word, wherever the lines break.
        std::string words = option.help;
        std::replace(words.begin(), words.end(), '\n', ' ');
        ASSERT_FALSE(words.empty()) << option.name << " has no help";
        std::string flowing = help.substr(at + entry.size());
        // A wrapped help text goes on after a line end and 24 blanks. These 25 characters become
        // one blank, until none are left, so that the text can be compared whatever the place of
        // the breaks. If the layout's indent changes, 24 and 25 must change with it.
        for (size_t wrap; (wrap = flowing.find("\n" + std::string(24, ' '))) != std::string::npos;)
            flowing.replace(wrap, 25, " ");
        // Removes the padding between the entry and its help, or the blank that a help text
        // starting on the next line has just got.
        flowing = flowing.substr(flowing.find_first_not_of(' '));
        // The rest of the help follows in the same string, so only as many characters as this
        // option's help has are compared.
        EXPECT_EQ(flowing.substr(0, words.size()), words) << option.name;
    }
    // What a user of other tools types.
    for (const char* ask : {"--help", "-h"}) {
        // The --bogus behind the request would be an error if it were read.
        host::Parsed parsed = host::ParseMachineOptions({"--disk", "C=/tmp", ask, "--bogus"});
        EXPECT_EQ(parsed.error, "") << ask << ": the options after it are not read";
        EXPECT_TRUE(parsed.helpAsked) << ask;
    }
    EXPECT_FALSE(host::ParseMachineOptions({"--", "--help"}).helpAsked) << "after --, the program's";
}

// Each option of the table is found by the parser, takes a value when its
// syntax names one, and applies a well-formed value: a new row without an
// example here fails.
TEST(HostOptions, EachOptionOfTheTableParses) {
    // From an option's name to a whole command line that must parse. Options that depend on
    // another bring it along, as --velmar-target brings --velmar and --disk-free brings the disk.
    const std::map<std::string, std::vector<std::string>> examples = {
        {"--disk", {"--disk", "C=/tmp"}},
        {"--disk-free", {"--disk", "C=/tmp", "--disk-free", "C=512"}},
        {"--cd", {"--cd", "E=/tmp"}},
        {"--set", {"--set", "NCD=C:\\NCD"}},
        {"--velmar", {"--velmar", "E"}},
        {"--velmar-target", {"--velmar", "E", "--velmar-target", "C:\\NCD\\A.NCD"}},
        {"--velmar-com", {"--velmar", "E", "--velmar-com", "VELMAR.COM"}},
        {"--no-cdrom-extension", {"--no-cdrom-extension"}},
        {"--cdrom-version", {"--cdrom-version", "2.10"}},
        {"--cdrom-drives", {"--cdrom-drives", "1,E"}},
        {"--memory-top", {"--memory-top", "9FC0"}},
        {"--door", {"--door", "open"}},
        {"--disc", {"--disc", "no"}},
        {"--ready-at", {"--ready-at", "30"}},
        {"--media-change", {"--media-change"}},
        {"--insert-disc-at", {"--insert-disc-at", "5"}},
        {"--remove-disc-at", {"--remove-disc-at", "5"}},
        {"--door-opens-after", {"--door-opens-after", "never"}},
        {"--tray", {"--tray", "manual"}},
        {"--close-door-at", {"--close-door-at", "5"}},
        {"--answers", {"--answers", "info=2,ok"}},
        {"--volume", {"--volume", "SPIELE_1,1995101214300000"}},
        {"--keys", {"--keys", "a{Enter}"}},
        {"--keys-at", {"--keys-at", "3:a"}},
        {"--keys-on", {"--keys-on", "Bitte:x"}},
        {"--break-at", {"--break-at", "3"}},
        {"--break-on", {"--break-on", "Bitte"}},
        {"--start-ticks", {"--start-ticks", "12:00:00"}},
        {"--clock-per-interrupt", {"--clock-per-interrupt", "1"}},
        {"--clock-per-poll", {"--clock-per-poll", "1"}},
        {"--clock-per-port", {"--clock-per-port", "1"}},
        {"--adapter", {"--adapter", "cga"}},
        {"--mode", {"--mode", "0x13"}},
        {"--rows", {"--rows", "50"}},
        {"--screen", {"--screen", "attributes"}},
        {"--screen-dump", {"--screen-dump", "/tmp/screen"}},
        {"--screen-png", {"--screen-png", "/tmp/screen.png"}},
        {"--com", {"--com", "TORVI.COM"}},
        {"--load", {"--load", "VELMAR.COM E:"}},
        {"--canonical", {"--canonical", "plain"}},
        {"--help", {"--help"}},
        {"--", {"--", "/OFF", "--disk"}},
    };
    for (const host::MachineOption& option : host::MachineOptions()) {
        const std::string name = option.name;
        host::Parsed alone = host::ParseMachineOptions({name});
        // "--" has a syntax in the table, but it takes all the words that follow, even none, so
        // alone it is no error.
        if (*option.syntax != '\0' && name != "--")
            EXPECT_EQ(alone.error, "option " + name + " needs a value");
        else
            EXPECT_EQ(alone.error, "") << name;
        auto example = examples.find(name);
        ASSERT_NE(example, examples.end()) << name << " has no example here";
        host::Parsed parsed = host::ParseMachineOptions(example->second);
        EXPECT_EQ(parsed.error, "") << name;
    }
    // Every table entry has been found in the map by now, and the test above makes sure that no
    // name stands twice in the table. Equal sizes therefore mean that no example is left over.
    EXPECT_EQ(examples.size(), host::MachineOptions().size()) << "an example of an option that the table lacks";
}

// --help fits a screen of 80 columns: every line, the options' and the
// exit statuses', however long an option's name or help.
TEST(HostOptions, TheHelpFitsEightyColumns) {
    const std::string help = host::UsageLine("torvi") + host::MachineOptionsHelp();
    size_t lines = 0;
    // end is set at the top of the body and used by the step, which goes to the character behind
    // the line end. Meanwhile lines counts the lines already done.
    for (size_t at = 0, end; at < help.size(); at = end + 1, ++lines) {
        end = help.find('\n', at);
        // This must stop the test: with npos the step would wrap at round to 0 and the loop would
        // start again from the first line without end.
        ASSERT_NE(end, std::string::npos) << "the help ends with a line end";
        EXPECT_LE(end - at, 80u) << help.substr(at, end - at);
        // Compares the line with as many blanks as it is long, which catches a line of blanks as
        // well as one of length 0.
        EXPECT_NE(help.substr(at, end - at), std::string(end - at, ' ')) << "an empty line after line " << lines;
    }
    // Each option starts a line of its own and the usage line comes on top, so fewer lines would
    // mean that the loop had not seen the whole help.
    EXPECT_GT(lines, host::MachineOptions().size());
}

}  // namespace
