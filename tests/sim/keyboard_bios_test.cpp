// The simulated PC's keyboard BIOS: its buffer, the keys typed into it,
// Ctrl-Break and the services of each BIOS generation.
#include <gtest/gtest.h>

#include "harness/key_names.h"
#include "harness/run.h"
#include "pc/machine.h"
#include "sim/machine.h"
#include "support/bios_calls.h"
#include "support/console_program.h"
#include "support/scenario_builder.h"

namespace {

using test::Hex4;
using test::Int;

// Fifteen of the twenty keys fit at first; the other five have to wait, and none may be lost or
// reordered, until the reads make room.
TEST(SimulatedKeyboard, TheBufferHoldsFifteenKeysAndTypedKeysFollowAsPlacesFree) {
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("abcdefghijklmnopqrst");  // 20
    sim::RunResult result = harness::Run(pc.scenario, [] {
        std::string read;
        for (int i = 0; i < 20; ++i) read += static_cast<char>(Int(0x16, 0x1000).al());
        harness::Note(read);
        std::string stored;
        // All twenty keys have been read, so the buffer starts empty here: fifteen stores return
        // AL = 0 and the sixteenth returns 1, because the buffer is full.
        for (int i = 0; i < 16; ++i) stored += std::to_string(Int(0x16, 0x0500, 0, 0x1C0D).al());
        harness::Note(stored);
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"abcdefghijklmnopqrst", "0000000000000001"}));
}

TEST(SimulatedKeyboard, CtrlBreakEmptiesTheBufferCallsInt1BhAndStoresAZeroWord) {
    test::Pc pc;
    pc.scenario.keyboard.keys = test::Keys("x");
    sim::RunResult result = harness::Run(pc.scenario, [] {
        // Function 01h only looks, so x stays in the buffer and the break has something to empty.
        Int(0x16, 0x0100);  // the typed x arrives
        static int handled;
        harness::Note("before: " + std::to_string(handled));
        sim::Current().Keyboard().Type(sim::Keystroke::Break());  // the BIOS's own handler: a plain return
        // Reading 0000 instead of the x shows that the buffer was emptied before the zero word
        // went in. The byte at 0040:0071 has bit 7 set, the BIOS's mark that a break occurred.
        harness::Note(Hex4(Int(0x16, 0x1000).ax) + " " + Hex4(pc::ReadByte(pc::FarPtr{0x71, 0x40})));
        sim::Current().SetVector(0x1B, pc::HandlerEntry([](pc::Registers&) { ++handled; }));
        sim::Current().Keyboard().Type(sim::Keystroke::Break());
        harness::Note("after: " + std::to_string(handled));
        // The zero flag has to be tested as well as AX: a stored zero word and an empty buffer
        // could both show 0000, but only the empty buffer sets the flag.
        pc::Registers check = Int(0x16, 0x1100);
        harness::Note(std::string((check.flags & pc::ZeroFlag) ? "empty" : "waiting ") + Hex4(check.ax));
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"before: 0", "0000 0080", "after: 1", "waiting 0000"}))
        << result.failure;
}

// Grey-Up is 48E0 to the enhanced read and 4800 to the standard one. F11 (8500) is dropped by the
// standard read, so five keys give four words. The character typed as Alt-224 also has E0 as its
// low byte, but its high byte is zero and it must stay 00E0.
TEST(SimulatedKeyboard, TheStandardFunctionsTranslateGreyKeysAndDropEnhancedOnes) {
    struct Case {
        bool enhancedRead;
        std::vector<std::string> words;
    } cases[] = {
        {true, {"48E0", "4800", "00E0", "8500", "1C0D"}},
        {false, {"4800", "4800", "00E0", "1C0D"}},
    };
    for (const auto& c : cases) {
        // The program is a lambda without captures, so it gets the case's values through statics,
        // set anew before each run.
        static uint16_t read;
        static size_t count;
        read = c.enhancedRead ? 0x1000 : 0x0000;
        count = c.words.size();
        test::Pc pc;
        pc.scenario.keyboard.keys = test::Keys("{Grey-Up}{Up}{Alt-224}{F11}{Enter}");
        sim::RunResult result = harness::Run(pc.scenario, [] {
            for (size_t i = 0; i < count; ++i) {
                // The check is one function above its read: 0100h for 0000h, 1100h for 1000h. A
                // differing word is added to the note, so the comparison below also proves that
                // both calls translate alike.
                pc::Registers check = Int(0x16, static_cast<uint16_t>(read + 0x0100));
                pc::Registers key = Int(0x16, read);
                harness::Note(Hex4(key.ax) + (check.ax == key.ax ? "" : " (check saw " + Hex4(check.ax) + ")"));
            }
            sim::Current().Terminate(0);
        });
        EXPECT_EQ(result.notes, c.words) << c.enhancedRead;
    }
}

TEST(SimulatedKeyboard, AnOlderBiosLacksTheEnhancedServices) {
    test::Pc pc;
    pc.scenario.keyboard.enhanced = false;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        // Both calls return AX unchanged. For 0500h that leaves AL = 0, the same value as a
        // successful store.
        harness::Note(Hex4(Int(0x16, 0x1200).ax) + " " + Hex4(Int(0x16, 0x0500, 0, 0x1C0D).ax));
        // This read ends the run with a failure, so no Terminate follows.
        Int(0x16, 0x1000);
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"1200 0500"});
    EXPECT_NE(result.failure.find("without enhanced services"), std::string::npos) << result.failure;
}

TEST(SimulatedKeyboard, InsTogglesTheInsertStateAsItIsTyped) {
    test::Pc pc;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        std::string states;
        for (const char* key : {"{Ins}", "a", "{Grey-Ins}", "{Ins}"}) {
            for (const sim::Keystroke& k : test::Keys(key)) sim::Current().Keyboard().Type(k);
            // Bit 7 of the shift state is Insert. Ins sets it, a leaves it, Grey-Ins clears it and
            // Ins sets it again, all without a key being read.
            states += Hex4(Int(0x16, 0x0200).al()).substr(2) + " ";
        }
        harness::Note(states);
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.notes, std::vector<std::string>{"80 80 00 80 "});
}

TEST(SimulatedKeyboard, EveryLookAtTheKeyboardTakesTime) {
    test::Pc pc;
    pc.scenario.clock.perPoll = 0x1000;
    // With interrupts costing nothing, only the polls move the clock: 32 * 0x1000 = 0x20000, two
    // ticks of 0x10000.
    pc.scenario.clock.perInterrupt = 0;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        for (int i = 0; i < 32; ++i) Int(0x16, 0x0100);
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.ticks, 2u) << "32 polls of 4096 clocks";
}

TEST(SimulatedKeyboard, KeysComeAtATickOrWhenATextShows) {
    test::Pc pc;
    pc.scenario.events = {
        sim::Event::AtTick(4, "first key", test::Keys("1")),
        sim::Event::OnText("Taste?", "second key", test::Keys("2")),
    };
    sim::RunResult result = harness::Run(pc.scenario, [] {
        pc::Registers key = Int(0x16, 0x0000);  // waits
        harness::Note(std::string(1, static_cast<char>(key.al())) + " at tick " +
                      std::to_string(sim::Current().Time().TicksSinceStart()));
        // The text goes out one character per BIOS call, so it is complete on the screen only
        // after the last one.
        for (char c : std::string("Taste?")) Int(0x10, static_cast<uint16_t>(0x0E00 | c));
        key = Int(0x16, 0x0000);
        harness::Note(std::string(1, static_cast<char>(key.al())));
        sim::Current().Terminate(0);
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"1 at tick 4", "2"}));
}

TEST(SimulatedKeyboard, AProgramWaitingForAKeyNobodyTypesStopsTheRun) {
    test::Pc pc;
    // Half a tick per poll gets the wait to its limit quickly; 5460 ticks are about five minutes
    // at 18.2 a second.
    pc.scenario.clock.perPoll = 0x8000;
    sim::RunResult result = harness::Run(pc.scenario, [] { Int(0x16, 0x0000); });
    EXPECT_NE(result.failure.find("waited 5460 ticks for a key"), std::string::npos) << result.failure;
    EXPECT_GE(result.ticks, 5460u);
    EXPECT_LE(result.ticks, 5462u);
}

}  // namespace
