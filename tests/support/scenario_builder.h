// Building simulated PCs for tests, running programs on them, and showing
// code page 437 screens as UTF-8 when a comparison fails.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness/run.h"
#include "sim/machine_setup.h"
#include "sim/run_result.h"

namespace test {

// A host folder that goes away with the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Name() const { return path_.string(); }
    // Writes `bytes` to the file `relative` (folders made as needed).
    void Write(const std::string& relative, const std::string& bytes) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

// A PC with a hard disk C: and a CD-ROM drive E: holding a disc, both on
// fresh folders, the CD-ROM extension 2.23 with its one drive E: (door
// closed), the resident redirector watching E:, NCD=C:\NCD.
class Pc {
public:
    Pc();
    TempFolder disk;
    TempFolder disc;
    TempFolder secondDisc;  // F:'s, with SecondCdDrive
    sim::Scenario scenario;

    Pc& Tail(const std::string& utf8Tail);
    Pc& Environment(std::vector<std::string> utf8Entries);
    Pc& NoRedirector();
    // Every CD drive so far without a disc.
    Pc& EmptyCdDrive();
    // A second CD drive F: with the disc `secondDisc`; the extension then
    // reports two drives from E: on.
    Pc& SecondCdDrive();
    // The program that DOS starts, as the environment block names it.
    Pc& Program(const std::string& name);
};

// Runs `body` as the main body of a program that starts the run time and
// the tools module, as the programs do.
sim::RunResult RunInProgram(const sim::Scenario& scenario, std::function<void()> body);

// Torvi's banner as the screen shows it: an empty line, the banner line,
// the underline, an empty line.
extern const std::vector<std::string> TorviBanner;
// `first`, then `more`: the lines of a screen put together.
std::vector<std::string> Lines(std::vector<std::string> first, const std::vector<std::string>& more);

// The lines with a CR LF after each, as a text file holds them (no code
// page conversion).
std::string CrLfLines(const std::vector<std::string>& lines);

// Joins `utf8Lines` with CR LF line ends (one after each) in code page 437.
std::string Screen(const std::vector<std::string>& utf8Lines);
// The screen's rows down to the last one that is not empty, or down to the
// cursor's row, as UTF-8.
std::vector<std::string> ScreenLines(const sim::RunResult& result);
// The screen shows what printing `utf8Lines` (each ended by CR LF) on a
// cleared screen leaves: the lines in their rows (all but the last row's
// worth when they scrolled), nothing below, the cursor at the start of the
// row after them.
::testing::AssertionResult ScreenShows(const sim::RunResult& result, const std::vector<std::string>& utf8Lines);
// The bytes as UTF-8 text, control codes shown.
std::string Shown(const std::string& cp437);

}  // namespace test

// EXPECT_SCREEN(result, {"line", ...}): the screen cells, compared as code
// page 437 and shown as UTF-8.
#define EXPECT_SCREEN(result, utf8Lines) EXPECT_TRUE(test::ScreenShows(result, utf8Lines))
