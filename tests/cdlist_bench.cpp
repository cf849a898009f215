// cdlist_bench: what a run of Torvi costs in interrupts, for CD lists of N
// entries whose K-th entry matches the CD (or none does), keyed by key files
// or by the disc's volume. Not a test and
// not timed: it runs Torvi on the simulated PC and counts the calls in the
// run's log, so that the cost per entry shows.
//
//   build/tests/cdlist_bench
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/run.h"
#include "sim/machine_setup.h"
#include "sim/run_result.h"
#include "torvi/torvi.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "cdlist-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    void Write(const std::string& relative, const std::string& bytes) const {
        fs::create_directories((path / relative).parent_path());
        std::ofstream(path / relative, std::ios::binary) << bytes;
    }
};

std::string Number(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", i);
    return text;
}

struct Counts {
    size_t listBytes = 0;
    size_t listReads = 0;   // INT 21h 3Fh on the list's handle
    size_t probes = 0;      // INT 21h 43h: the list's own probe, the keys, the CD's tree file
    size_t dosCalls = 0;    // INT 21h
    size_t interrupts = 0;  // all software interrupts of the program
    size_t sectorReads = 0; // INT 2Fh 1508h: the disc's volume descriptor
    std::string target;
};

// A run with a list of `entries` entries on C:\NCD and the key file of
// entry `match` (0: none) on the CD in E:; with `volumes` the entries name
// volumes, and the disc has entry `match`'s.
Counts Measure(int entries, int match, bool volumes = false) {
    Folder disk, disc;
    std::string list;
    for (int i = 1; i <= entries; ++i) {
        std::string key = volumes ? "\"CD" + Number(i) + "\" 1995-10-12-14-30-00-00" : "\\K" + Number(i) + ".ID";
        list += "KEY=" + key + "\r\nNCD=N" + Number(i) + "\r\nNAM=CD " + Number(i) + "\r\n";
    }
    disk.Write("NCD/TORVI.INI", list);
    if (match > 0 && !volumes) disc.Write("K" + Number(match) + ".ID", "id");
    sim::Scenario scenario;
    scenario.drives = {sim::Drive{'C', disk.path.string(), false}, sim::Drive{'E', disc.path.string(), true}};
    scenario.environment = {"NCD=C:\\NCD"};
    scenario.redirector = sim::RedirectorSetup::Watching('E');
    scenario.cdromExtension = sim::CdromExtensionSetup{};  // the drive answers the readiness wait at once
    if (volumes) scenario.cdDrives['E'].volume = sim::CdVolume{"CD" + Number(match), "1995101214300000"};
    sim::RunResult result = harness::Run(scenario, TorviProgram);
    if (!result.failure.empty()) {
        std::fprintf(stderr, "the run failed: %s\n", result.failure.c_str());
        std::exit(1);
    }
    Counts counts;
    counts.listBytes = list.size();
    counts.target = result.target.value_or("");
    for (const sim::LogEntry& e : result.log) {
        if (e.kind != sim::LogEntry::Kind::Interrupt) continue;
        ++counts.interrupts;
        if (e.number == 0x2F && e.in.ax == 0x1508) ++counts.sectorReads;
        if (e.number != 0x21) continue;
        ++counts.dosCalls;
        if (e.in.ah() == 0x3F && e.in.bx >= 5) ++counts.listReads;
        if (e.in.ah() == 0x43) ++counts.probes;
    }
    return counts;
}

}  // namespace

int main() {
    std::printf("Torvi without options: a list of N entries, entry K matches (-: none)\n");
    for (bool volumes : {false, true}) {
        std::printf("\n%s\n", volumes ? "keyed by the disc's volume (KEY=\"CD0001\" 1995-...):" : "keyed by key files:");
        std::printf("%6s %6s %8s %6s %7s %8s %9s %11s  %s\n", "N", "K", "bytes", "reads", "probes", "sectors",
                    "INT 21h", "interrupts", "target");
        for (int entries : {1, 100, 1000}) {
            std::vector<int> matches = {1, entries, 0};
            if (entries == 1) matches.erase(matches.begin());  // K = 1 is K = N
            for (int match : matches) {
                Counts c = Measure(entries, match, volumes);
                std::printf("%6d %6s %8zu %6zu %7zu %8zu %9zu %11zu  %s\n", entries,
                            match ? std::to_string(match).c_str() : "-", c.listBytes, c.listReads, c.probes,
                            c.sectorReads, c.dosCalls, c.interrupts, c.target.c_str());
            }
        }
    }
    Counts one = Measure(1000, 1), last = Measure(1000, 1000);
    std::printf("\nper key probe: %.2f interrupts (N = 1000, K = 1000 against K = 1)\n",
                double(last.interrupts - one.interrupts) / 999.0);
    Counts vOne = Measure(1000, 1, true), vLast = Measure(1000, 1000, true);
    std::printf("per volume key: %.2f interrupts, %.2f probes (the same, volume keys)\n",
                double(vLast.interrupts - vOne.interrupts) / 999.0, double(vLast.probes - vOne.probes) / 999.0);
    std::printf(
        "reads: one of the list when it fits the buffer, an entry matched or\n"
        "not (a read that comes short has found the end). sectors: the one read\n"
        "of the disc's volume descriptor, in a run whose list has a volume key.\n");
    return 0;
}
