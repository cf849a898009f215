// The redirector's control block: finding it, checking it, writing the target.
#include "redirector/redirector.h"

#include <gtest/gtest.h>

#include "harness/run.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

using redirector::ShortString;

// Runs `body` with a redirector set up by `setup` (none when empty).
sim::RunResult WithBlock(const std::optional<sim::RedirectorSetup>& setup, std::function<void()> body) {
    test::Pc pc;
    pc.scenario.redirector = setup;
    return test::RunInProgram(pc.scenario, std::move(body));
}

// Leaves three notes in a fixed order that the tests index by position: whether a block was found,
// the drive letter, the target text.
void NoteFindings() {
    harness::Note(redirector::FindRedirector() ? "found" : "none");
    // The note is one character long even without a redirector: the drive is then a zero byte, so
    // the tests expect a string holding that byte and not an empty string.
    harness::Note(std::string(1, redirector::RedirectedDrive()));
    ShortString target = redirector::ReadTarget();
    harness::Note(std::string(target.Data(), target.Length()));
}

// Each case starts from a healthy block and changes one thing. The header counts as missing when
// its first four bytes are zero; with three zero bytes and a fourth that is not, the block is
// still found. The drive letter cases test both sides of each range: 64 and 91 next to 'A' to 'Z',
// 96 and 123 next to 'a' to 'z'.
TEST(FindRedirector, ChecksEveryFieldOfTheBlock) {
    struct Case {
        const char* what;
        std::function<void(sim::RedirectorSetup&)> damage;
        bool found;
    } cases[] = {
        {"healthy", [](sim::RedirectorSetup&) {}, true},
        {"other presence answer", [](sim::RedirectorSetup& s) { s.presenceAnswer = 0x4D57; }, false},
        {"header zero", [](sim::RedirectorSetup& s) { std::fill_n(&s.block[0], 4, 0); }, false},
        {"header with one byte set", [](sim::RedirectorSetup& s) { std::fill_n(&s.block[0], 3, 0); }, true},
        {"drive A", [](sim::RedirectorSetup& s) { s.block[4] = 'A'; }, true},
        {"drive Z", [](sim::RedirectorSetup& s) { s.block[4] = 'Z'; }, true},
        {"drive a", [](sim::RedirectorSetup& s) { s.block[4] = 'a'; }, true},
        {"drive z", [](sim::RedirectorSetup& s) { s.block[4] = 'z'; }, true},
        {"drive @", [](sim::RedirectorSetup& s) { s.block[4] = 64; }, false},
        {"drive [", [](sim::RedirectorSetup& s) { s.block[4] = 91; }, false},
        {"drive `", [](sim::RedirectorSetup& s) { s.block[4] = 96; }, false},
        {"drive {", [](sim::RedirectorSetup& s) { s.block[4] = 123; }, false},
        {"lower name one letter off", [](sim::RedirectorSetup& s) { s.block[70] = 'T'; }, false},
        {"lower name without zero", [](sim::RedirectorSetup& s) { s.block[82] = ' '; }, false},
        {"upper name one letter off", [](sim::RedirectorSetup& s) { s.block[94] = 'd'; }, false},
        {"upper name without zero", [](sim::RedirectorSetup& s) { s.block[95] = 'X'; }, false},
        {"block across the 1 MiB wrap",
         [](sim::RedirectorSetup& s) {
             // Offset first, then segment: FFFF:0000 is linear address 0xFFFF0, 16 bytes below 1
             // MiB. Bytes 0 to 15 of the block lie below the boundary and the rest beyond it, so
             // reading the target, from byte 5 on, crosses it.
             s.blockAddress = pc::FarPtr{0x0000, 0xFFFF};
         },
         true},
    };
    for (const Case& c : cases) {
        sim::RedirectorSetup setup = sim::RedirectorSetup::Watching('E', "C:\\NCD\\CD1.NCD");
        c.damage(setup);
        sim::RunResult result = WithBlock(setup, NoteFindings);
        ASSERT_EQ(result.notes.size(), 3u) << c.what << ": " << result.failure;
        if (c.found) {
            EXPECT_EQ(result.notes[0], "found") << c.what;
            // The letter comes back as stored: a block with 'a' reports 'a', not 'A'.
            EXPECT_EQ(result.notes[1], std::string(1, static_cast<char>(setup.block[4]))) << c.what;
            EXPECT_EQ(result.notes[2], "C:\\NCD\\CD1.NCD") << c.what;
        } else {
            EXPECT_EQ(result.notes, (std::vector<std::string>{"none", std::string(1, '\0'), ""})) << c.what;
        }
    }
}

TEST(FindRedirector, NoneLoadedAndTheCheckRequest) {
    sim::RunResult result = WithBlock(std::nullopt, NoteFindings);
    EXPECT_EQ(result.notes, (std::vector<std::string>{"none", std::string(1, '\0'), ""}));
    std::vector<sim::LogEntry> checks = harness::Calls(result, 0x21, 0x20);
    // FindRedirector, RedirectedDrive and ReadTarget each ask once; no answer is kept from one
    // call to the next.
    ASSERT_EQ(checks.size(), 3u) << "every operation makes its own check";
    for (const sim::LogEntry& check : checks) {
        EXPECT_EQ(check.in.ax, 0x20CD);
        EXPECT_EQ(check.in.bx, 0);
        EXPECT_EQ(check.in.es, 0);
        EXPECT_TRUE(check.interruptsEnabled);
    }
}

TEST(SetTarget, WritesTheTextWithInterruptsDisabledAndUpTo64Characters) {
    struct Case {
        std::string text;
        bool accepted;
        // The text in the block after the call. For 65 characters it is still the old one; an
        // empty text is accepted and stored as the watched drive's own tree file.
        std::string target;
    } cases[] = {
        {"C:\\NCD\\BEISPIEL.NCD", true, "C:\\NCD\\BEISPIEL.NCD"},
        {"c:\\klein\\x.ncd", true, "c:\\klein\\x.ncd"},
        {std::string(64, 'T'), true, std::string(64, 'T')},
        {std::string(65, 'T'), false, "C:\\OLD.NCD"},
        {"", true, "E:\\TREEINFO.NCD"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        sim::RunResult result = WithBlock(sim::RedirectorSetup::Watching('E', "C:\\OLD.NCD"), [text] {
            harness::Note(redirector::SetTarget(text.c_str()) ? "set" : "refused");
        });
        ASSERT_EQ(result.notes.size(), 1u) << result.failure;
        EXPECT_EQ(result.notes[0], c.accepted ? "set" : "refused") << c.text;
        EXPECT_EQ(result.target, c.target) << c.text;
        size_t writes = 0;
        for (const sim::LogEntry& entry : result.log) {
            if (entry.kind != sim::LogEntry::Kind::BlockWrite) continue;
            ++writes;
            EXPECT_FALSE(entry.interruptsEnabled) << "block written at " << entry.detail << " with interrupts enabled";
            // BX of a BlockWrite entry is the offset in the block. Byte 4 is the drive and byte 70
            // belongs to the lower-case name, so a target of 64 characters and its zero byte fill
            // exactly 5 to 69.
            EXPECT_GE(entry.in.bx, 5) << "only the target is written";
            EXPECT_LT(entry.in.bx, 70) << "only the target is written";
        }
        // Counted from the stored target, not from the text passed in: the empty text writes the
        // 15 characters of E:\TREEINFO.NCD and a zero byte, 16 writes. A refused text must leave
        // the block untouched.
        size_t expectedWrites = c.accepted ? c.target.size() + 1 : 0;
        EXPECT_EQ(writes, expectedWrites) << "the text and one zero byte: " << c.text;
    }
}

TEST(SetTarget, LeavesInterruptsEnabledAfterwards) {
    sim::RunResult result = WithBlock(sim::RedirectorSetup::Watching('E'), [] {
        redirector::SetTarget("C:\\X.NCD");
        harness::Note(sim::Current().InterruptsEnabled() ? "enabled" : "disabled");
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"enabled"});
}

TEST(ReadTarget, StopsAfter64CharactersWithoutAZeroByte) {
    sim::RedirectorSetup setup = sim::RedirectorSetup::Watching('E', std::string(64, 'L'));
    // The 64 letters fill bytes 5 to 68. With byte 69 overwritten, a search for the zero byte
    // alone would run on into the names behind the target, so the length limit has to stop it.
    setup.block[69] = 'M';  // the 65th byte, normally the zero byte
    sim::RunResult result = WithBlock(setup, NoteFindings);
    ASSERT_EQ(result.notes.size(), 3u);
    EXPECT_EQ(result.notes[2], std::string(64, 'L'));
}

TEST(SetTarget, FailsWithoutABlock) {
    sim::RunResult result =
        WithBlock(std::nullopt, [] { harness::Note(redirector::SetTarget("C:\\X") ? "set" : "refused"); });
    EXPECT_EQ(result.notes, std::vector<std::string>{"refused"});
}

}  // namespace
