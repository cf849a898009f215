// The options of the CD drive that the last --cd before them named (those
// before any --cd: the first): its door, disc, answers over time, volume.
#include <algorithm>
#include <cctype>

#include "host/machine_parsing.h"

namespace host {

namespace {

// An entry holds the option's name, the form of its value, its help text and the handler that
// applies it; the first one also carries the group's heading. Handlers return false once the error
// is recorded. Helpers such as Either, Tick and Takes read `option` and `value` in Parsing, not
// the handler's second argument, so both must be set before a handler runs. Cd() creates the setup
// of the current drive at its first use, under key 0 while no --cd has been read.
const MachineOption Options[] = {
    {"--door", "open|closed", "the CD drive's door at the start (default closed)",
     [](P& p, V) { return p.Either("open", "closed", p.Cd().doorOpen); },
     "the CD drive: these set up the drive of the last --cd before them;\n"
     "those before any --cd the first one"},
    {"--disc", "yes|no",
     "a disc in the CD drive at the start (default: yes with --cd X=DIR,\n"
     "no with --cd X=); a disc DIR that is out can go in later",
     [](P& p, V) {
         // Either writes its flag even for a word that it refuses, so the answer goes through a
         // local and the setup changes only for a valid word.
         bool present = false;
         if (!p.Either("yes", "no", present)) return false;
         p.Cd().discPresent = present;
         return true;
     }},
    {"--ready-at", "TICK", "the drive answers not ready until tick TICK (spinning up)",
     [](P& p, V) { return p.Tick(p.Cd().readyAtTick); }},
    {"--media-change", "", "the drive reports a media change until it is reset",
     [](P& p, V) { return p.Set(p.Cd().mediaChanged); }},
    {"--insert-disc-at", "TICK", "the disc goes in at tick TICK",
     [](P& p, V) { return p.DriveEvent("disc inserted", [](sim::CdDrive& d) { d.SetDiscPresent(true); }); }},
    {"--remove-disc-at", "TICK", "the disc is taken out at tick TICK",
     [](P& p, V) { return p.DriveEvent("disc taken out", [](sim::CdDrive& d) { d.RemoveDisc(); }); }},
    {"--door-opens-after", "N",
     "an eject request opens the door once N device status requests\n"
     "found it closed; never: the door never opens",
     [](P& p, V v) {
         // The two forms set different fields: "never" empties the effect of an eject request, a
         // number sets the count of polls. Neither touches the other's field.
         uint32_t polls = 0;
         if (v == "never") {
             p.Cd().eject = {};
         } else if (NumberSpec(v, polls)) {
             p.Cd().doorOpensAfterPolls = polls;
         } else {
             return p.Takes("a number of polls or never");
         }
         return true;
     }},
    {"--tray", "motor|manual", "a close request pulls the tray in (motor, default) or does nothing",
     [](P& p, V) {
         // The default CdEffect is the one that does nothing, as with "never" for the eject
         // request above; "motor" needs an effect with its first member given as false.
         bool motor = false;
         if (!p.Either("motor", "manual", motor)) return false;
         p.Cd().closeTray = motor ? sim::CdEffect{false, std::nullopt} : sim::CdEffect{};
         return true;
     }},
    {"--close-door-at", "TICK", "the user closes the door by hand at tick TICK",
     [](P& p, V) { return p.DriveEvent("door closed by hand", [](sim::CdDrive& d) { d.SetDoorOpen(false); }); }},
    {"--answers", "KIND=LIST",
     "the drive's next answers to requests of KIND (status, info, eject,\n"
     "reset, close), in order, the last one staying: ok (its own\n"
     "answer), an error code (2, 12, 15, ...), a status word wXXXX (hex)\n"
     "or refused",
     [](P& p, V v) {
         // The list is built in a local and stored when the whole value is well formed. It
         // replaces an earlier list for the same kind and does not extend it; lists for other
         // kinds stay.
         sim::CdRequest kind{};
         std::vector<sim::CdAnswer> answers;
         if (!AnswersSpec(v, kind, answers))
             return p.Takes("KIND=A,B,... (status, info, eject, reset or close; ok, a code, wXXXX or refused)");
         p.Cd().answers[kind] = answers;
         return true;
     }},

    {"--volume", "ID[,DATE]",
     "the disc's volume: the identifier ID (at most 32 characters) and\n"
     "its creation time DATE, YYYYMMDDhhmmsscc (default all zeros), in\n"
     "the primary volume descriptor that the extension's absolute read\n"
     "finds in sector 16; none (default): the disc has no descriptor",
     [](P& p, V v) {
         if (v == "none") {
             p.Cd().volume.reset();
             return true;
         }
         sim::CdVolume volume;
         // Splitting at the last comma lets an identifier contain commas if a date follows:
         // "A,B,1995010112000000" gives "A,B" and the date. "A,B" alone takes B as the date and is
         // refused. Without a comma the position is npos, and substr takes the whole value as the
         // identifier.
         size_t comma = v.rfind(',');
         if (!p.Cp437(v.substr(0, comma), volume.identifier)) return false;
         if (comma != std::string::npos) volume.created = v.substr(comma + 1);
         // This also tests the default time when no date was given, so that default must itself be
         // 16 digits.
         bool digits = volume.created.size() == 16 && std::all_of(volume.created.begin(), volume.created.end(),
                                                                  [](char c) { return std::isdigit(c); });
         // The identifier is measured after its conversion to code page 437, where a character is
         // one byte; an accented letter counts once, not twice as in UTF-8.
         if (volume.identifier.size() > 32 || !digits)
             return p.Takes("an identifier of at most 32 characters and a time YYYYMMDDhhmmsscc, or none");
         p.Cd().volume = volume;
         return true;
     }},
};

}  // namespace

// The table has static storage, so the span stays valid after the return. The unnamed namespace
// keeps it apart from the tables of the same name in the other option files.
std::span<const MachineOption> CdDriveOptions() { return Options; }

}  // namespace host
