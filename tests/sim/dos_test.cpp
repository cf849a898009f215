// The simulated PC's DOS answers as DOS does, and stops loudly where a
// program does something that it cannot answer.
#include "rt/dos.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "harness/in_process.h"
#include "harness/run.h"
#include "rt/text_file.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

char nameBuffer[160];

// DOS function 43h (AL = 0) on `name`: the attributes, or -error.
int Attributes(const std::string& name) {
    std::snprintf(nameBuffer, sizeof nameBuffer, "%s", name.c_str());
    uint16_t attributes = 0;
    uint16_t error = rt::dos::GetAttributes(pc::AddressOf(nameBuffer), attributes);
    return error != 0 ? -error : attributes;
}

TEST(SimulatedDos, NameRules) {
    test::Pc pc;
    pc.disk.Write("Dos/Command.Com", "MZ");
    pc.disk.Write("VERZEICH/DATEI.EXT", "");
    pc.disc.Write("SUB/FILE.TXT", "x");
    struct Case {
        std::string name;
        int answer;
    } cases[] = {
        {"C:\\DOS\\COMMAND.COM", 0x20},
        {"c:\\dos\\command.com", 0x20},
        {"C:/DOS/COMMAND.COM", 0x20},
        {"C:\\DOS\\..\\DOS\\COMMAND.COM", 0x20},
        {"C:\\.\\DOS", 0x10},
        {"C:\\DOS\\\\COMMAND.COM", 0x20},
        {"C:\\VERZEICHXX\\DATEI.EXTX", 0x20},
        {"C:\\DOS.\\COMMAND.COM", 0x20},
        {"C:COMMAND.COM", -2},
        {"C:\\DOS\\COMMAND.COM.", -2},
        {"E:\\SUB\\..\\..\\SUB\\FILE.TXT", 0x21},
        {"C:\\NONE\\NUL", -3},
        {"C:\\DOS\\*.COM", -2},
        {"C:\\NONE\\COMMAND.COM", -3},
        {"C:\\DOS\\NONE.COM", -2},
        {"C:\\DOS\\COMMAND.COM\\", -3},
        {"E:\\", 0x31},
        {"E:\\SUB", 0x31},
        {"E:\\SUB\\FILE.TXT", 0x21},
        {"DOS\\COMMAND.COM", 0x20},
        {"X:\\", -3},
        // A device, in any folder and with any extension, has no entry
        // whose attributes 43h could read, on a hard disk as on the CD.
        {"C:\\DOS\\NUL", -2},
        {"C:\\NUL", -2},
        {"nul", -2},
        {"C:\\DOS\\CON", -2},
        {"C:\\DOS\\CON.TXT", -2},
        {"C:\\CLOCK$", -2},
        {"C:\\AUX", -2},
        {"C:\\PRN.EXT", -2},
        {"E:\\NUL", -2},
        {"E:\\SUB\\NUL", -2},
        {"e:\\sub\\con", -2},
        {"E:\\NONE\\NUL", -3},
        {"", -2},
        {std::string(130, 'A'), -3},
    };
    sim::RunResult result = test::RunInProgram(pc.scenario, [&] {
        for (const Case& c : cases) harness::Note(std::to_string(Attributes(c.name)));
    });
    ASSERT_EQ(result.notes.size(), std::size(cases)) << result.failure;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(result.notes[i], std::to_string(cases[i].answer)) << cases[i].name;
}

// Set attributes (4301h): a file of a hard disk takes them, a CD refuses
// (5), and a device has no entry to set them on (2), as for 4300h.
TEST(SimulatedDos, SetAttributesOnAFileTheCdAndADevice) {
    test::Pc pc;
    pc.disk.Write("DOS/COMMAND.COM", "MZ");
    pc.disc.Write("SUB/FILE.TXT", "x");
    const std::pair<const char*, int> cases[] = {
        {"C:\\DOS\\COMMAND.COM", 0}, {"C:\\DOS\\NONE.COM", -2}, {"E:\\SUB\\FILE.TXT", -5},
        {"C:\\DOS\\NUL", -2},        {"E:\\CON.TXT", -2},
    };
    sim::RunResult result = test::RunInProgram(pc.scenario, [&] {
        for (const auto& [name, answer] : cases) {
            std::snprintf(nameBuffer, sizeof nameBuffer, "%s", name);
            pc::Registers regs{};
            regs.ax = 0x4301;
            regs.cx = 0x20;
            regs.SetDsDx(pc::AddressOf(nameBuffer));
            pc::Interrupt(0x21, regs);
            harness::Note(std::to_string(regs.Carry() ? -regs.ax : 0));
        }
    });
    ASSERT_EQ(result.notes.size(), std::size(cases)) << result.failure;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(result.notes[i], std::to_string(cases[i].second)) << cases[i].first;
}

// The simulated DOS keeps a host folder's listing while the folder stays
// as it was, so that a CD list's thousand probes read it once; every change
// shows at the next lookup, made by the program through DOS or by the world
// outside, during the run or between two runs. The folder is dated back, as
// one that has not changed for an hour, and probed once before the change.
TEST(SimulatedDos, AKeptFolderListingShowsEveryChange) {
    static char otherName[32];
    auto dos = [](uint16_t ax, const char* name, const char* other = nullptr) {
        std::snprintf(nameBuffer, sizeof nameBuffer, "%s", name);
        pc::Registers regs{};
        regs.ax = ax;
        regs.SetDsDx(pc::AddressOf(nameBuffer));
        if (other != nullptr) {
            std::snprintf(otherName, sizeof otherName, "%s", other);
            pc::FarPtr to = pc::AddressOf(otherName);
            regs.es = to.segment;
            regs.di = to.offset;
        }
        pc::Interrupt(0x21, regs);
        if (ax == 0x3C00 && (regs.flags & 1) == 0) rt::dos::CloseHandle(regs.ax);
    };
    static std::filesystem::path data;
    struct Case {
        const char* how;
        bool newAtStart;
        std::function<void()> change;  // during the run, between the probes; none: between two runs
        int before, after;             // the probes' answers for NEW.TXT
    } cases[] = {
        {"created through DOS", false, [&] { dos(0x3C00, "C:\\DATA\\NEW.TXT"); }, -2, 0x20},
        {"renamed through DOS", false, [&] { dos(0x5600, "C:\\DATA\\OLD.TXT", "C:\\DATA\\NEW.TXT"); }, -2, 0x20},
        {"deleted through DOS", true, [&] { dos(0x4100, "C:\\DATA\\NEW.TXT"); }, 0x20, -2},
        {"written on the host during the run", false,
         [] {
             std::FILE* file = std::fopen((data / "NEW.TXT").c_str(), "wb");
             std::fclose(file);
         },
         -2, 0x20},
        {"written on the host between two runs", false, nullptr, -2, 0x20},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        pc.disk.Write("DATA/OLD.TXT", "old");
        if (c.newAtStart) pc.disk.Write("DATA/NEW.TXT", "new");
        data = pc.disk.Path() / "DATA";
        std::filesystem::last_write_time(data, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        static const std::function<void()>* change;
        change = c.change ? &c.change : nullptr;
        sim::RunResult result = harness::RunInProcess(pc.scenario, [] {
            harness::Note(std::to_string(Attributes("C:\\DATA\\NEW.TXT")));
            if (change == nullptr) return sim::Current().Fail("end of the first run");
            (*change)();
            harness::Note(std::to_string(Attributes("C:\\DATA\\NEW.TXT")));
            sim::Current().Fail("end of test");
        });
        if (c.change == nullptr) {
            pc.disk.Write("DATA/NEW.TXT", "new");
            sim::RunResult second = harness::RunInProcess(pc.scenario, [] {
                harness::Note(std::to_string(Attributes("C:\\DATA\\NEW.TXT")));
                sim::Current().Fail("end of test");
            });
            result.notes.insert(result.notes.end(), second.notes.begin(), second.notes.end());
        }
        std::vector<std::string> expected{std::to_string(c.before), std::to_string(c.after)};
        EXPECT_EQ(result.notes, expected) << c.how;
    }
}

TEST(SimulatedDos, PrefixAndEnvironmentLieWhereDosPutsThem) {
    test::Pc pc;
    pc.Tail(" /OFF").Environment({"A=1", "lower=x"});
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        uint16_t psp = pc::PrefixSegment();
        std::string tail;
        for (uint16_t i = 0x80; i < 0x80 + 7; ++i) tail += static_cast<char>(pc::ReadByte(pc::FarPtr{i, psp}));
        harness::Note(tail);
        uint16_t environment = pc::ReadWord(pc::FarPtr{0x2C, psp});
        std::string block;
        for (uint16_t i = 0; i < 14; ++i) block += static_cast<char>(pc::ReadByte(pc::FarPtr{i, environment}));
        harness::Note(block);
    });
    ASSERT_EQ(result.notes.size(), 2u) << result.failure;
    EXPECT_EQ(result.notes[0], std::string("\x05 /OFF\r", 7));
    EXPECT_EQ(result.notes[1], std::string("A=1\0lower=x\0\0\x01", 14));
}

TEST(SimulatedDos, ACriticalErrorWithoutTheProgramsHandlerWouldPromptAndStopsTheRun) {
    test::Pc pc;
    pc.EmptyCdDrive();
    // Without the run time nobody has installed a critical-error handler.
    sim::RunResult result = harness::Run(pc.scenario, [] { Attributes("E:\\KEY.TXT"); });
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
        static uint8_t action;
        action = c.action;
        test::Pc pc;
        pc.EmptyCdDrive();
        sim::RunResult result = harness::Run(pc.scenario, [] {
            rt::dos::SetVector(0x24, pc::HandlerEntry([](pc::Registers& regs) { regs.SetAl(action); }));
            harness::Note(std::to_string(Attributes("E:\\KEY.TXT")));
            sim::Current().Fail("end of test");
        });
        EXPECT_EQ(result.notes.empty() ? "" : result.notes[0], c.notes) << int(c.action);
        EXPECT_EQ(result.exited, c.exited) << int(c.action);
    }
}

TEST(SimulatedDos, UnhandledCallsStopTheRunWithTheirRegisters) {
    test::Pc pc;
    sim::RunResult result = harness::Run(pc.scenario, [] {
        pc::Registers regs{};
        regs.ax = 0x5D0A;
        pc::Interrupt(0x21, regs);
    });
    EXPECT_NE(result.failure.find("AX=5D0Ah"), std::string::npos) << result.failure;
    result = harness::Run(pc.scenario, [] {
        pc::Registers regs{};
        pc::Interrupt(0x13, regs);
    });
    EXPECT_NE(result.failure.find("interrupt 13h"), std::string::npos) << result.failure;
    result = harness::Run(pc.scenario, [] { pc::ReadByte(pc::FarPtr{0xF000, pc::PrefixSegment()}); });
    EXPECT_NE(result.failure.find("holds nothing"), std::string::npos) << result.failure;
    result = harness::Run(pc.scenario, [] {});
    EXPECT_NE(result.failure.find("without ending through DOS"), std::string::npos) << result.failure;
}

// A drive with its free bytes given: DOS reports them (function 36h, in
// 512-byte clusters) and a write beyond them writes what fits, without an
// error, as on a full disk; deleting or cutting a file frees its bytes.
// Drive 0 is the current drive, also after the program selected another.
TEST(SimulatedDos, ADiskWithItsFreeBytesGiven) {
    test::Pc pc;
    pc.scenario.freeBytes['C'] = 1100;
    test::TempFolder d;
    pc.scenario.drives.push_back(sim::Drive{'D', d.Name(), false});
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static const char a[] = "C:\\A.TXT", b[] = "C:\\B.TXT";
        static char data[1200];
        auto note = [](const std::string& text) { harness::Note(text); };
        auto free = [&](uint8_t drive) {
            pc::Registers regs{};
            regs.SetDl(drive);
            rt::dos::Call(0x36, regs);
            note("free " + std::to_string(regs.ax) + " " + std::to_string(regs.bx) + " " + std::to_string(regs.cx));
        };
        auto write = [&](uint16_t handle, uint16_t count) {
            uint16_t done = 0;
            uint16_t error = rt::dos::Write(handle, pc::AddressOf(data), count, done);
            note("write " + std::to_string(count) + ": " + std::to_string(error) + " " + std::to_string(done));
        };
        uint16_t handle = 0;
        free(0);
        rt::dos::Create(pc::AddressOf(a), handle);
        write(handle, 600);
        write(handle, 600);  // 500 fit
        write(handle, 1);
        rt::dos::CloseHandle(handle);
        free(3);
        rt::dos::NameCall(rt::dos::DeleteFunction, pc::AddressOf(a));
        free(3);
        rt::dos::Create(pc::AddressOf(b), handle);
        write(handle, 1100);
        rt::dos::CloseHandle(handle);
        rt::dos::Create(pc::AddressOf(b), handle);  // emptied: its 1100 bytes free again
        write(handle, 1100);
        rt::dos::CloseHandle(handle);
        rt::dos::Open(pc::AddressOf(b), 1, handle);
        write(handle, 1200);  // over its own bytes: 1100 fit
        write(handle, 0);     // cuts it at 1100: nothing freed
        rt::dos::CloseHandle(handle);
        rt::dos::Open(pc::AddressOf(b), 1, handle);
        write(handle, 100);
        write(handle, 0);  // cuts it to 100
        rt::dos::CloseHandle(handle);
        free(3);
        free(4);   // no limit
        free(5);   // a CD
        free(17);  // no such drive
        pc::Registers select{};
        select.SetAh(0x0E);
        select.SetDl(3);  // D:, whose room has no limit, becomes the current drive
        rt::dos::Call(0x0E, select);
        free(0);
    });
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{"free 1 2 512", "write 600: 0 600", "write 600: 0 500", "write 1: 0 0",
                                        "free 1 0 512", "free 1 2 512", "write 1100: 0 1100", "write 1100: 0 1100",
                                        "write 1200: 0 1100", "write 0: 0 0", "write 100: 0 100", "write 0: 0 0",
                                        "free 1 1 512", "free 64 65535 512", "free 1 0 512", "free 65535 0 0",
                                        "free 64 65535 512"}));
    EXPECT_FALSE(pc.disk.Exists("A.TXT"));
    EXPECT_EQ(pc.disk.Read("B.TXT").size(), 100u);
}

// Seek (42h): to a place, to the end (the length in DX:AX), before the
// start (refused), and a write there; read-write access (3D02h) writes over
// the bytes in place.
TEST(SimulatedDos, SeekMovesTheFilePointerThatReadsAndWritesUse) {
    test::Pc pc;
    pc.disk.Write("S.TXT", "0123456789");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static const char name[] = "C:\\S.TXT";
        static char data[4] = "ab";
        uint16_t handle = 0, done = 0;
        // Each call before its note reads what it left.
        auto note = [](const std::string& what, uint16_t error, const uint32_t& value) {
            harness::Note(what + " " + std::to_string(error) + " " + std::to_string(value));
        };
        auto seek = [&](const char* what, uint32_t to, bool fromEnd = false) {
            uint32_t at = to;
            uint16_t error = rt::dos::Seek(handle, at, fromEnd);
            note(what, error, at);
        };
        auto write = [&](uint16_t count) {
            uint16_t error = rt::dos::Write(handle, pc::AddressOf(data), count, done);
            note("write", error, done);
        };
        auto raw = [&](const char* what, uint8_t al, uint16_t cx, uint16_t dx) {
            pc::Registers regs{};
            regs.SetAl(al);
            regs.bx = handle;
            regs.cx = cx;
            regs.dx = dx;
            note(what, rt::dos::Call(0x42, regs), 0);
        };
        rt::dos::Open(pc::AddressOf(name), rt::dos::AccessReadWrite, handle);
        seek("end", 0, true);
        seek("to 3", 3);
        write(2);
        raw("before the start", 1, 0xFFFF, 0xFFF0);  // 16 back from 5
        raw("AL=3", 3, 0, 0);
        seek("past the end", 12);
        write(1);
        rt::dos::CloseHandle(handle);
        seek("closed", 0);
    });
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.notes, (std::vector<std::string>{"end 0 10", "to 3 0 3", "write 0 2", "before the start 25 0",
                                                      "AL=3 1 0", "past the end 0 12", "write 0 1", "closed 6 0"}));
    std::string file = pc.disk.Read("S.TXT");
    EXPECT_EQ(file.substr(0, 10), "012ab56789");
    EXPECT_EQ(file.size(), 13u);
    EXPECT_EQ(file[12], 'a');
}

TEST(SimulatedDos, HandlesRunOutAfterFifteenFiles) {
    test::Pc pc;
    pc.disk.Write("F.TXT", "f");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static const char name[] = "C:\\F.TXT";
        uint16_t handle = 0, error = 0;
        int opened = 0;
        while ((error = rt::dos::Open(pc::AddressOf(name), 0, handle)) == 0) ++opened;
        harness::Note(std::to_string(opened) + " " + std::to_string(error));
        harness::Note(std::to_string(rt::dos::CloseHandle(99)));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"15 4", "6"}));
}

TEST(SimulatedDos, KeepsAtMost126TailCharactersAndTheCr) {
    for (size_t length : {126u, 127u, 200u}) {
        test::Pc pc;
        pc.Tail(" " + std::string(length - 1, 'x'));
        sim::RunResult result = harness::Run(pc.scenario, [] {
            uint16_t psp = pc::PrefixSegment();
            harness::Note(std::to_string(pc::ReadByte(pc::FarPtr{0x80, psp})));
            harness::Note(std::to_string(pc::ReadByte(pc::FarPtr{0x81 + 126, psp})));
            sim::Current().Fail("end of test");
        });
        EXPECT_EQ(result.notes, (std::vector<std::string>{"126", "13"})) << length;
    }
}

}  // namespace
