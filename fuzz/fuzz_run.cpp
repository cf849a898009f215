/*
 * Runs programs on the simulated PC for the fuzz targets and turns a broken property into an abort
 * that libFuzzer can record. Both run functions end in the same two checks, so a caller gets a
 * result only from a program that ended through DOS. The host folders that the runs need lie under
 * one temporary folder, made on first use and shared through two file-level variables.
 */
#include "fuzz/fuzz_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "emu/cpu.h"
#include "emu/run_com.h"
#include "harness/in_process.h"
#include "sim/machine.h"
#include "harness/result.h"

namespace fuzz {

namespace {

std::string processFolder;
pid_t folderOwner = 0;

// Only by the process that made it: a forked child would share the name.
void RemoveProcessFolder() {
    // The second test matters after a fork: the child inherits both variables, and its exit must
    // not delete the folder its parent still uses.
    if (processFolder.empty() || ::getpid() != folderOwner) return;
    std::error_code ignored;
    std::filesystem::remove_all(processFolder, ignored);
}

}  // namespace

void Finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    // abort() runs no atexit handlers, so the folder has to be removed here.
    RemoveProcessFolder();
    std::abort();
}

const std::string& ProcessFolder() {
    if (processFolder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "torvi-fuzz-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place. On failure processFolder is still
        // empty, so Finding has nothing to remove.
        if (::mkdtemp(pattern.data()) == nullptr) Finding("no temporary folder");
        processFolder = pattern;
        folderOwner = ::getpid();
        std::atexit(RemoveProcessFolder);
    }
    return processFolder;
}

FreshFolder::FreshFolder() {
    static unsigned inputs = 0;
    // The number only goes up (input-1, input-2), so a folder whose removal failed is not met
    // again by a later input.
    path_ = ProcessFolder() + "/input-" + std::to_string(++inputs);
    std::filesystem::create_directories(path_);
}

FreshFolder::~FreshFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void Settle(const std::string& folder) {
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(folder, hourAgo);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_directory()) std::filesystem::last_write_time(entry.path(), hourAgo);
}

std::vector<std::string> FoldersLeft() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ProcessFolder()))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorted names can be compared directly. Once BasePc
    // has run, "disk" is among them.
    std::sort(names.begin(), names.end());
    return names;
}

sim::RunResult RunProgram(const sim::Scenario& scenario, const std::function<void()>& program) {
    sim::RunResult result = harness::RunInProcess(scenario, program);
    if (!result.failure.empty()) Finding("the simulated PC stopped the program: " + result.failure);
    if (!result.exited) Finding("the program did not end through DOS");
    return result;
}

sim::RunResult RunProgramAfterLoads(const sim::Scenario& scenario, const std::function<void()>& program) {
    return RunProgram(scenario, [&program] {
        // The CPU lives on this frame, so it outlasts program(), which may call into resident
        // code.
        emu::Cpu cpu(sim::Current());
        emu::RunLoads(sim::Current(), cpu);
        program();
    });
}

std::string DosBuildImage(const std::string& file) {
    const char* folder = std::getenv("DOS_BUILD_DIR");
    // A variable that is set but empty counts as unset; the fallback is relative to the working
    // directory.
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "build-test/build-dos") + "/" + file;
    std::string image, why;
    if (!emu::ReadComFile(path, image, why)) Finding("no " + path + " (DOS_BUILD_DIR names the DOS build): " + why);
    return image;
}

bool Shows(const sim::RunResult& result, const std::string& line) {
    for (int row = 0; row < result.screenRows; ++row)
        if (harness::ScreenRow(result, row) == line) return true;
    return false;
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
