// The options of the user (keys and Ctrl-Break, typed ahead or over time)
// and of the clock.
#include "harness/key_names.h"
#include "host/machine_parsing.h"

namespace host {

namespace {

// Keys typed ahead go into the keyboard's own list, while keys and breaks that wait for a tick or
// a text become events of the scenario, appended in the order of the options. Names of keys are
// resolved here, so a wrong one is refused while the options are read and not in the middle of a
// run.
const MachineOption Options[] = {
    {"--keys", "TEXT",
     "keys typed ahead, in order: characters, and {Enter}, {Esc},\n"
     "{F1}, {Up}, {Ctrl-Break}, {Alt-224}, {1C0D}, ... (every name:\n"
     "docs/host-executables.md)",
     [](P& p, V v) {
         std::string why;
         std::optional<std::vector<sim::Keystroke>> keys = harness::KeysFromText(v, &why);
         if (!keys) return p.Refuse("--keys: " + why);
         // Appended, not assigned, so that repeated options add up: "--keys a --keys b" types a,
         // then b.
         p.scenario.keyboard.keys.insert(p.scenario.keyboard.keys.end(), keys->begin(), keys->end());
         return true;
     },
     "the user:"},
    {"--keys-at", "TICK:KEYS", "keys typed once the run has lasted TICK ticks",
     [](P& p, V v) {
         std::string when, why;
         std::vector<sim::Keystroke> keys;
         uint32_t tick = 0;
         // WhenAndKeys must run first, as it fills `when` for NumberSpec. NumberSpec gives no
         // reason of its own, so for "abc:{Enter}" `why` is empty and the general message is used.
         if (!WhenAndKeys(v, false, when, keys, why) || !NumberSpec(when, tick))
             return p.Refuse("--keys-at: " + (why.empty() ? "takes TICK:KEYS, not " + v : why));
         // The event's label repeats the keys as typed: for "100:abc" the three digits and the
         // colon are skipped, which leaves "keys abc".
         p.scenario.events.push_back(sim::Event::AtTick(tick, "keys " + v.substr(when.size() + 1), keys));
         return true;
     }},
    {"--keys-on", "TEXT:KEYS",
     "keys typed when TEXT first shows on the screen (split at the last\n"
     "colon; a colon among the keys is {273A})",
     [](P& p, V v) {
         std::string when, why, text;
         std::vector<sim::Keystroke> keys;
         if (!WhenAndKeys(v, true, when, keys, why))
             return p.Refuse("--keys-on: " + (why.empty() ? "takes TEXT:KEYS, not " + v : why));
         // The text to wait for is converted to code page 437, but the label below must be cut by
         // the size of `when`, not of `text`: `v` is still UTF-8, where an accented letter takes
         // two bytes and not one.
         if (!p.Cp437(when, text)) return false;
         p.scenario.events.push_back(sim::Event::OnText(text, "keys " + v.substr(when.size() + 1), keys));
         return true;
     }},
    {"--break-at", "TICK", "Ctrl-Break pressed at tick TICK of the run",
     [](P& p, V) {
         uint32_t tick = 0;
         // Tick has already recorded the message when it fails, so nothing is added here.
         if (!p.Tick(tick)) return false;
         p.scenario.events.push_back(sim::Event::BreakAt(tick));
         return true;
     }},
    {"--break-on", "TEXT", "Ctrl-Break pressed when TEXT first shows on the screen",
     [](P& p, V v) {
         std::string text;
         // --keys-on gets this check from WhenAndKeys, which refuses a colon in first place; here
         // it has to be made directly.
         if (v.empty()) return p.Refuse("--break-on needs a text to wait for");
         if (!p.Cp437(v, text)) return false;
         p.scenario.events.push_back(sim::Event::BreakOn(text));
         return true;
     }},

    {"--start-ticks", "T",
     "the BIOS tick count at the start: a number, or a time of day\n"
     "HH:MM:SS (default 0, midnight)",
     [](P& p, V v) {
         // "00:01:00" becomes tick 1092, from 60 * 1193182 / 65536. The limit in the message is
         // written out by hand and has to agree with sim::timing::TicksPerDay, which
         // StartTicksSpec tests.
         return StartTicksSpec(v, p.scenario.clock.startTicks) || p.Takes("a tick count below 1573040 or HH:MM:SS");
     },
     "the clock, in timer clocks (65536 a tick):"},
    {"--clock-per-interrupt", "N", "the clocks that pass per software interrupt (default 4096)",
     [](P& p, V) { return p.Clocks(p.scenario.clock.perInterrupt); }},
    {"--clock-per-poll", "N", "per poll of the clock or keyboard (default 1024)",
     [](P& p, V) { return p.Clocks(p.scenario.clock.perPoll); }},
    {"--clock-per-port", "N", "per port access (default 16)",
     [](P& p, V) { return p.Clocks(p.scenario.clock.perPortAccess); }},
};

}  // namespace

// The three clock options at the end of the table go through Clocks, which refuses 0 and leaves
// the field unchanged when it fails.
std::span<const MachineOption> UserAndClockOptions() { return Options; }

}  // namespace host
