#include "fuzz/fuzz_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "harness/run.h"

namespace fuzz {

uint8_t* CountersBegin();
size_t CountersSize();

namespace {

int countersPipe[2] = {-1, -1};

void SendCounters() {
    const uint8_t* at = CountersBegin();
    size_t left = CountersSize();
    while (left > 0) {
        ssize_t n = ::write(countersPipe[1], at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += n;
        left -= static_cast<size_t>(n);
    }
}

// Adds the child's counts to the fuzzer's own (saturating).
void MergeCounters(const std::vector<uint8_t>& child) {
    uint8_t* own = CountersBegin();
    for (size_t i = 0; i < child.size() && i < CountersSize(); ++i) {
        unsigned sum = own[i] + child[i];
        own[i] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
    }
}

std::string processFolder;
pid_t folderOwner = 0;

// Only by the process that made it: a run's child shares the name.
void RemoveProcessFolder() {
    if (processFolder.empty() || ::getpid() != folderOwner) return;
    std::error_code ignored;
    std::filesystem::remove_all(processFolder, ignored);
}

}  // namespace

void Finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    RemoveProcessFolder();
    std::abort();
}

const std::string& ProcessFolder() {
    if (processFolder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "torvi-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) Finding("no temporary folder");
        processFolder = pattern;
        folderOwner = ::getpid();
        std::atexit(RemoveProcessFolder);
    }
    return processFolder;
}

FreshFolder::FreshFolder() {
    static unsigned inputs = 0;
    path_ = ProcessFolder() + "/input-" + std::to_string(++inputs);
    std::filesystem::create_directories(path_);
}

FreshFolder::~FreshFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> FoldersLeft() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ProcessFolder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

sim::RunResult RunProgram(const sim::Scenario& scenario, const std::function<void()>& program) {
    if (::pipe(countersPipe) != 0) Finding("no pipe for the coverage");
    // The child writes its counters after its result and before it ends,
    // and the parent reads them once the child has ended: the pipe must
    // hold them all.
    if (::fcntl(countersPipe[1], F_SETPIPE_SZ, 1 << 20) < 0 ||
        static_cast<size_t>(::fcntl(countersPipe[1], F_GETPIPE_SZ)) < CountersSize())
        Finding("the coverage counters do not fit a pipe");
    harness::SetChildEndHook([] { SendCounters(); });
    std::vector<uint8_t> child(CountersSize());
    sim::RunResult result = harness::Run(scenario, program);
    ::close(countersPipe[1]);
    size_t got = 0;
    ssize_t n;
    while (got < child.size()) {
        n = ::read(countersPipe[0], child.data() + got, child.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(countersPipe[0]);
    child.resize(got);
    MergeCounters(child);
    if (!result.failure.empty()) Finding("the simulated PC stopped the program: " + result.failure);
    if (!result.exited) Finding("the program did not end through DOS");
    return result;
}

sim::Scenario BasePc() {
    static std::string disk;
    if (disk.empty()) {
        disk = ProcessFolder() + "/disk";
        std::filesystem::create_directories(disk + "/NCD");
    }
    sim::Scenario scenario;
    scenario.drives = {sim::Drive{'C', disk, false}, sim::Drive{'E', "", true}};
    scenario.environment = {"NCD=C:\\NCD"};
    scenario.redirector = sim::RedirectorSetup::Watching('E');
    return scenario;
}

}  // namespace fuzz
