// The simulated PC answers as a DOS PC would, and stops loudly where a
// program does something that it cannot answer.
#include <gtest/gtest.h>

#include "rt/dos.h"
#include "rt/text_file.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

// Names are copied here so that pc::AddressOf gets one fixed buffer at file scope. The longest
// case, 130 letters and the terminating zero, fits; snprintf would cut a name at 159 characters.
char nameBuffer[160];

// DOS function 43h (AL = 0) on `name`: the attributes, or -error.
int Attributes(const std::string& name) {
    std::snprintf(nameBuffer, sizeof nameBuffer, "%s", name.c_str());
    uint16_t attributes = 0;
    uint16_t error = rt::dos::GetAttributes(pc::AddressOf(nameBuffer), attributes);
    // The sign keeps the two kinds of answer apart in one int: error 2 comes back as -2,
    // attributes 20h as 32. A plain 0 is a success with no attribute set, as for NUL.
    return error != 0 ? -error : attributes;
}

TEST(SimulatedDos, NameRules) {
    test::Pc pc;
    pc.disk.Write("Dos/Command.Com", "MZ");
    pc.disc.Write("SUB/FILE.TXT", "x");
    // A negative answer is a DOS error: 2 for file not found, 3 for path not found. The others add
    // up attribute bits: 01h read-only, 10h directory, 20h archive, so 31h is a read-only
    // directory with the archive bit.
    struct Case {
        std::string name;
        int answer;
    } cases[] = {
        {"C:\\DOS\\COMMAND.COM", 0x20},
        {"c:\\dos\\command.com", 0x20},
        {"C:/DOS/COMMAND.COM", 0x20},
        {"C:\\DOS\\..\\DOS\\COMMAND.COM", 0x20},
        {"C:\\.\\DOS", 0x10},
        {"C:\\DOS\\\\COMMAND.COM", -3},
        {"C:\\NONE\\COMMAND.COM", -3},
        {"C:\\DOS\\NONE.COM", -2},
        {"C:\\DOS\\COMMAND.COM\\", -3},
        {"E:\\", 0x31},
        {"E:\\SUB", 0x31},
        {"E:\\SUB\\FILE.TXT", 0x21},
        {"DOS\\COMMAND.COM", 0x20},
        {"X:\\", -3},
        {"C:\\DOS\\NUL", 0},
        {"", -2},
        {std::string(130, 'A'), -3},
    };
    sim::RunResult result = test::RunInProgram(pc.scenario, [&] {
        for (const Case& c : cases) sim::Note(std::to_string(Attributes(c.name)));
    });
    // A run that stops early leaves fewer notes than cases. This has to end the test before the
    // loop below indexes the missing ones.
    ASSERT_EQ(result.notes.size(), std::size(cases)) << result.failure;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(result.notes[i], std::to_string(cases[i].answer)) << cases[i].name;
}

TEST(SimulatedDos, PrefixAndEnvironmentLieWhereDosPutsThem) {
    test::Pc pc;
    pc.Tail(" /OFF").Environment({"A=1", "lower=x"});
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        uint16_t psp = pc::PrefixSegment();
        std::string tail;
        // The tail at 80h is a length byte, the text and a carriage return that the length leaves
        // out: 1 + 5 + 1 = 7 bytes for " /OFF".
        for (uint16_t i = 0x80; i < 0x80 + 7; ++i) tail += static_cast<char>(pc::ReadByte(pc::FarPtr{i, psp}));
        sim::Note(tail);
        // The word at 2Ch of the prefix is the segment of the environment, which starts there at
        // offset 0.
        uint16_t environment = pc::ReadWord(pc::FarPtr{0x2C, psp});
        std::string block;
        for (uint16_t i = 0; i < 14; ++i) block += static_cast<char>(pc::ReadByte(pc::FarPtr{i, environment}));
        sim::Note(block);
    });
    ASSERT_EQ(result.notes.size(), 2u) << result.failure;
    EXPECT_EQ(result.notes[0], std::string("\x05 /OFF\r", 7));
    // "A=1" and "lower=x" with their zeros take 4 + 8 bytes, the zero that ends the list is the
    // 13th, and the 14th is the low byte of the count word after it. The length is given because
    // the text contains zeros.
    EXPECT_EQ(result.notes[1], std::string("A=1\0lower=x\0\0\x01", 14));
}

TEST(SimulatedDos, ACriticalErrorWithoutTheProgramsHandlerWouldPromptAndStopsTheRun) {
    test::Pc pc;
    pc.EmptyCdDrive();
    // Without the run time nobody has installed a critical-error handler.
    sim::RunResult result = sim::Run(pc.scenario, [] { Attributes("E:\\KEY.TXT"); });
    EXPECT_NE(result.failure.find("Abort, Retry, Fail"), std::string::npos) << result.failure;
}

TEST(SimulatedDos, TheCriticalErrorHandlerDecides) {
    struct Case {
        uint8_t action;
        const char* notes;
        bool exited;
    } cases[] = {
        {3, "-83", false},  // fail: the call fails with error 83
        {0, "-83", false},  // ignore is taken as fail
        {2, "", true},      // abort ends the program
    };
    for (const Case& c : cases) {
        // The lambdas below capture nothing, so the action reaches the handler through a static.
        // It is assigned separately because an initializer would run for the first case only.
        static uint8_t action;
        action = c.action;
        test::Pc pc;
        pc.EmptyCdDrive();
        sim::RunResult result = sim::Run(pc.scenario, [] {
            rt::dos::SetVector(0x24, pc::HandlerEntry([](pc::Registers& regs) { regs.SetAl(action); }));
            sim::Note(std::to_string(Attributes("E:\\KEY.TXT")));
            // Fail ends the runs that get past the call, so they have a note and have not exited.
            // With abort, neither the note nor this line is reached.
            sim::Current().Fail("end of test");
        });
        EXPECT_EQ(result.notes.empty() ? "" : result.notes[0], c.notes) << int(c.action);
        EXPECT_EQ(result.exited, c.exited) << int(c.action);
    }
}

TEST(SimulatedDos, UnhandledCallsStopTheRunWithTheirRegisters) {
    test::Pc pc;
    sim::RunResult result = sim::Run(pc.scenario, [] {
        pc::Registers regs{};
        regs.ax = 0x5D0A;
        pc::Interrupt(0x21, regs);
    });
    EXPECT_NE(result.failure.find("AX=5D0Ah"), std::string::npos) << result.failure;
    result = sim::Run(pc.scenario, [] {
        pc::Registers regs{};
        pc::Interrupt(0x13, regs);
    });
    EXPECT_NE(result.failure.find("interrupt 13h"), std::string::npos) << result.failure;
    result = sim::Run(pc.scenario, [] { pc::ReadByte(pc::FarPtr{0xF000, pc::PrefixSegment()}); });
    EXPECT_NE(result.failure.find("holds nothing"), std::string::npos) << result.failure;
    // A body that just returns is reported too; a program has to terminate through DOS.
    result = sim::Run(pc.scenario, [] {});
    EXPECT_NE(result.failure.find("without ending through DOS"), std::string::npos) << result.failure;
}

TEST(SimulatedDos, HandlesRunOutAfterFifteenFiles) {
    test::Pc pc;
    pc.disk.Write("F.TXT", "f");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static const char name[] = "C:\\F.TXT";
        uint16_t handle = 0, error = 0;
        int opened = 0;
        while ((error = rt::dos::Open(pc::AddressOf(name), 0, handle)) == 0) ++opened;
        // DOS gives a program 20 handles and five are taken by the standard devices, so 15 opens
        // succeed and the next fails with error 4, too many open files.
        sim::Note(std::to_string(opened) + " " + std::to_string(error));
        // Handle 99 was never opened, hence error 6, invalid handle.
        sim::Note(std::to_string(rt::dos::CloseHandle(99)));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"15 4", "6"}));
}

}  // namespace

namespace {

TEST(SimulatedScreen, StandardOutputAppearsAsTheBiosTeletypeWritesIt) {
    test::Pc pc;
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        for (int i = 1; i <= 26; ++i) rt::Write(rt::Output) << "Zeile " << int32_t(i) << rt::LineEnd;
        rt::Write(rt::Output) << std::string(85, '#').c_str()
                              << "\rAB\x08"
                                 "C\x07";
    });
    // 26 lines and a wrapped one scrolled the first three away.
    EXPECT_EQ(result.ScreenRow(0), "Zeile 4");
    EXPECT_EQ(result.ScreenRow(22), "Zeile 26");
    EXPECT_EQ(result.ScreenRow(23), std::string(80, '#'));
    EXPECT_EQ(result.ScreenRow(24), "AC###");
    EXPECT_EQ(result.cursorColumn, 2);
    EXPECT_EQ(result.cursorRow, 24);
    // 80 columns by 25 rows at two bytes a cell make 4000; the odd bytes are the attributes.
    ASSERT_EQ(result.screen.size(), 4000u);
    for (size_t at = 1; at < result.screen.size(); at += 2) ASSERT_EQ(result.screen[at], 0x07) << at;
}

}  // namespace
