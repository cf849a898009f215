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

// One INT 21h with AX, the name in DS:DX (and a second one in ES:DI, a
// buffer at DS:DX for a handle's read or write), CX and BX: "ok AX" or
// "error E".
char secondName[64];
char dataBuffer[16] = "0123456789";
std::string Call21(uint16_t ax, const char* name = nullptr, uint16_t cx = 0, uint16_t bx = 0,
                   const char* second = nullptr) {
    pc::Registers regs{};
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    if (name != nullptr) {
        std::snprintf(nameBuffer, sizeof nameBuffer, "%s", name);
        regs.SetDsDx(pc::AddressOf(nameBuffer));
        regs.si = regs.dx;  // 6C00h reads the name at DS:SI
    } else {
        regs.SetDsDx(pc::AddressOf(dataBuffer));
    }
    if (second != nullptr) {
        std::snprintf(secondName, sizeof secondName, "%s", second);
        pc::FarPtr at = pc::AddressOf(secondName);
        regs.es = at.segment;
        regs.di = at.offset;
    }
    if (ax == 0x6C00) {
        regs.bx = bx;
        regs.dx = cx;  // the action
        regs.cx = 0;
    }
    pc::Interrupt(0x21, regs);
    return regs.Carry() ? "error " + std::to_string(regs.ax) : "ok " + std::to_string(regs.ax);
}

// The handle in "ok N".
uint16_t HandleOf(const std::string& answer) { return static_cast<uint16_t>(std::stoi(answer.substr(3))); }


// The simulated DOS keeps a host folder's listing while the folder stays
// as it was, so that a CD list's thousand probes read it once; every change
// shows at the next lookup, made by the program through DOS or by the world
// outside, during the run or between two runs. The folder is dated back, as
// one that has not changed for an hour, and probed once before the change.
TEST(SimulatedDos, AKeptFolderListingShowsEveryChange) {
    auto dos = [](uint16_t ax, const char* name, const char* other = nullptr) {
        std::string answer = Call21(ax, name, 0, 0, other);
        if (ax == 0x3C00 && answer.rfind("ok", 0) == 0) rt::dos::CloseHandle(HandleOf(answer));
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

TEST(SimulatedDos, WhileTheCriticalErrorHandlerRunsDosTakesOnlyTheCallsMsDosTakesThere) {
    // The handler makes one DOS call, then fails the call that raised it.
    struct Case {
        uint16_t ax;
        bool taken;
    } cases[] = {
        {0x0200, true},  // a console call
        {0x0900, true},  // likewise
        {0x3000, true},  // the version
        {0x5900, true},  // the extended error: 21, not ready
        {0x3D00, false}, // a file call
        {0x1900, false}, // the current drive
        {0x4C00, false}, // the program's end
    };
    for (const Case& c : cases) {
        static uint16_t ax;
        ax = c.ax;
        test::Pc pc;
        pc.EmptyCdDrive();
        sim::RunResult result = harness::Run(pc.scenario, [] {
            rt::dos::SetVector(0x24, pc::HandlerEntry([](pc::Registers& regs) {
                pc::Registers call{};
                call.ax = ax;
                call.dx = static_cast<uint16_t>(pc::AddressOf(nameBuffer).offset);
                call.ds = pc::AddressOf(nameBuffer).segment;
                nameBuffer[0] = '$';
                pc::Interrupt(0x21, call);
                if (ax == 0x5900) harness::Note("extended error " + std::to_string(call.ax));
                regs.SetAl(3);
            }));
            harness::Note(std::to_string(Attributes("E:\\KEY.TXT")));
            sim::Current().Fail("end of test");
        });
        std::string busy = "DOS is busy: the critical-error handler called INT 21h AH=";
        EXPECT_EQ(result.failure.starts_with(busy), !c.taken) << std::hex << c.ax << ": " << result.failure;
        if (c.taken) {
            std::vector<std::string> notes = {"-83"};
            if (c.ax == 0x5900) notes.insert(notes.begin(), "extended error 21");
            EXPECT_EQ(result.notes, notes) << std::hex << c.ax;
        }
    }
}

TEST(SimulatedDos, WithBreakOnDosTakesACtrlCAtEachCallAndTheHandlerDecides) {
    // The program asks for its DTA (2Fh) with a key waiting; its Ctrl-C
    // handler, if any, lets DOS go on, changes the call to 19h (the
    // current drive) before DOS starts it again, or sets the carry.
    enum Handler : uint8_t { None, GoesOn, ChangesTheCall, SetsTheCarry };
    struct Case {
        const char* name;
        bool breakOn;
        sim::Keystroke key;
        Handler handler;
        std::vector<std::string> notes;
        bool exited;  // DOS ended the program
    } cases[] = {
        {"BREAK off: a file call looks for none", false, sim::Keystroke::Break(), GoesOn, {"AH=2F"}, false},
        {"a key that is no Ctrl-C", true, sim::Keystroke::Of(0x1E61), GoesOn, {"AH=2F"}, false},
        {"DOS's own handler ends the program", true, sim::Keystroke::Break(), None, {}, true},
        {"the handler lets the call go on", true, sim::Keystroke::Break(), GoesOn, {"handler", "AH=2F"}, false},
        {"Ctrl-C as a key", true, sim::Keystroke::Of(0x2E03), GoesOn, {"handler", "AH=2F"}, false},
        {"the call starts again as the handler left it", true, sim::Keystroke::Break(), ChangesTheCall,
         {"handler", "AH=19 AL=2"}, false},
        {"the carry set: DOS ends the program", true, sim::Keystroke::Break(), SetsTheCarry, {"handler"}, true},
    };
    for (const Case& c : cases) {
        static Handler handler;
        static bool breakOn;
        handler = c.handler;
        breakOn = c.breakOn;
        test::Pc pc;
        pc.scenario.keyboard.keys = {c.key};
        sim::RunResult result = harness::Run(pc.scenario, [] {
            if (handler != None)
                rt::dos::SetVector(0x23, pc::HandlerEntry([](pc::Registers& call) {
                    harness::Note("handler");
                    if (handler == ChangesTheCall) call.ax = 0x1900;
                    call.SetCarry(handler == SetsTheCarry);
                }));
            pc::Registers regs{};
            regs.ax = 0x3301;
            regs.dx = breakOn ? 1 : 0;
            pc::Interrupt(0x21, regs);
            regs.ax = 0x2F00;
            pc::Interrupt(0x21, regs);
            char note[32];
            std::snprintf(note, sizeof note, regs.ah() == 0x2F ? "AH=%02X" : "AH=%02X AL=%u", regs.ah(), regs.al());
            harness::Note(note);
            sim::Current().Fail("end of test");
        });
        EXPECT_EQ(result.notes, c.notes) << c.name;
        EXPECT_EQ(result.exited, c.exited) << c.name;
        bool taken = c.exited || c.notes.front() == "handler";
        EXPECT_EQ(result.standardOutput, taken ? "^C\r\n" : "") << c.name;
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
                                        "free 1 1 512", "free 64 65535 512", "free 1 0 2048", "free 65535 0 0",
                                        "free 64 65535 512"}));
    EXPECT_FALSE(pc.disk.Exists("A.TXT"));
    EXPECT_EQ(pc.disk.Read("B.TXT").size(), 100u);
}

// Seek (42h): to a place, to the end (the length in DX:AX), before the
// start (taken, as a 32-bit position: nothing is read or written there),
// past the end and a write there; read-write access (3D02h) writes over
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
            uint16_t error = rt::dos::Call(0x42, regs);
            note(what, error, error ? 0 : uint32_t{regs.dx} << 16 | regs.ax);
        };
        auto read = [&] {
            static char got[4];
            uint16_t error = rt::dos::Read(handle, pc::AddressOf(got), sizeof got, done);
            note("read", error, done);
        };
        rt::dos::Open(pc::AddressOf(name), rt::dos::AccessReadWrite, handle);
        seek("end", 0, true);
        seek("to 3", 3);
        write(2);
        raw("before the start", 1, 0xFFFF, 0xFFF0);  // 16 back from 5
        read();
        write(2);
        raw("from there", 1, 0, 0x0010);
        read();
        raw("AL=3", 3, 0, 0);
        seek("past the end", 12);
        write(1);
        rt::dos::CloseHandle(handle);
        seek("closed", 0);
    });
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.notes, (std::vector<std::string>{"end 0 10", "to 3 0 3", "write 0 2",
                                                      "before the start 0 4294967285", "read 0 0", "write 0 0",
                                                      "from there 0 5", "read 0 4", "AL=3 1 0", "past the end 0 12", "write 0 1", "closed 6 0"}));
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

// A read-only file (attribute 01h, set by 4301h or given to create) keeps
// the bit, and DOS refuses every call that would write it with 5: open for
// writing, create over it, extended open that replaces or writes, delete.
// It opens for reading and renames (the bit goes with it); a handle that
// was open for writing before writes on; once the bit is cleared the calls
// succeed again.
TEST(SimulatedDos, AReadOnlyFileStaysReadOnlyAndRefusesEveryWrite) {
    test::Pc pc;
    pc.disk.Write("RO.TXT", "0123456789");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        const char* name = "C:\\RO.TXT";
        uint16_t early = HandleOf(Call21(0x3D01, name));
        const std::pair<const char*, std::string> steps[] = {
            {"set read-only", Call21(0x4301, name, 0x21)},
            {"get", Call21(0x4300, name)},
            {"open for reading", Call21(0x3E00, nullptr, 0, HandleOf(Call21(0x3D00, name)))},
            {"open for writing", Call21(0x3D01, name)},
            {"open for both", Call21(0x3D02, name)},
            {"create over it", Call21(0x3C00, name)},
            {"extended open, replace", Call21(0x6C00, name, 0x12, 0)},
            {"extended open, write", Call21(0x6C00, name, 0x01, 1)},
            {"extended open, read", Call21(0x3E00, nullptr, 0, HandleOf(Call21(0x6C00, name, 0x01, 0)))},
            {"delete", Call21(0x4100, name)},
            {"the handle from before writes", Call21(0x4000, nullptr, 3, early)},
            {"rename", Call21(0x5600, name, 0, 0, "C:\\MOVED.TXT")},
            {"renamed, open for writing", Call21(0x3D01, "C:\\MOVED.TXT")},
            {"renamed, get", Call21(0x4300, "C:\\MOVED.TXT")},
            {"a folder bit", Call21(0x4301, "C:\\MOVED.TXT", 0x10)},
            {"a label bit", Call21(0x4301, "C:\\MOVED.TXT", 0x08)},
            {"cleared", Call21(0x4301, "C:\\MOVED.TXT", 0x00)},
            {"cleared, get", Call21(0x4300, "C:\\MOVED.TXT")},
            {"created read-only", Call21(0x3C00, "C:\\NEW.TXT", 0x01)},
            {"its handle writes", Call21(0x4000, nullptr, 2, 6)},
            {"created, get", Call21(0x4300, "C:\\NEW.TXT")},
            {"created, delete", Call21(0x4100, "C:\\NEW.TXT")},
            {"cleared, delete", Call21(0x4100, "C:\\MOVED.TXT")},
        };
        for (const auto& [what, answer] : steps) harness::Note(std::string(what) + ": " + answer);
    });
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.notes, (std::vector<std::string>{
                                "set read-only: ok 17153", "get: ok 33", "open for reading: ok 15872",
                                "open for writing: error 5", "open for both: error 5", "create over it: error 5",
                                "extended open, replace: error 5", "extended open, write: error 5",
                                "extended open, read: ok 15872", "delete: error 5",
                                "the handle from before writes: ok 3", "rename: ok 22016",
                                "renamed, open for writing: error 5", "renamed, get: ok 33", "a folder bit: error 5",
                                "a label bit: error 5", "cleared: ok 17153", "cleared, get: ok 0",
                                "created read-only: ok 6", "its handle writes: ok 2", "created, get: ok 33",
                                "created, delete: error 5", "cleared, delete: ok 16640"}));
    EXPECT_EQ(pc.disk.Read("NEW.TXT"), "01");
    EXPECT_FALSE(pc.disk.Exists("MOVED.TXT"));
}

// The devices by name, in any folder and with any extension: what each
// does on the simulated PC, and what 4400h says of its handle. CON writes
// to the screen as standard output does (and reads nothing, as standard
// input); NUL, AUX (no serial port) and PRN (no printer) take every write
// and read nothing; CLOCK$ reads its six-byte record, the time of day from
// the BIOS's tick count. Create new refuses a device (80: it is there).
TEST(SimulatedDos, DevicesOpenedByName) {
    test::Pc pc;
    pc.disk.Write("DIR/X.TXT", "");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        struct Device {
            const char* name;
            uint16_t writes;
        };
        for (Device device : {Device{"C:\\DIR\\CON.TXT", 3}, Device{"NUL", 3}, Device{"E:\\AUX", 3},
                              Device{"prn.txt", 3}, Device{"LPT2", 3}, Device{"COM3", 3}, Device{"CLOCK$", 0}}) {
            std::string opened = Call21(0x3D02, device.name);
            uint16_t handle = HandleOf(opened);
            pc::Registers info{};
            info.ax = 0x4400;
            info.bx = handle;
            pc::Interrupt(0x21, info);
            static char record[8];
            uint16_t done = 0;
            rt::dos::Read(handle, pc::AddressOf(record), sizeof record, done);
            std::string line = std::string(device.name) + ": " + opened.substr(0, 2) + " " +
                               std::to_string(info.dx) + " read " + std::to_string(done);
            if (done == 6) {
                // Minutes, hours, hundredths, seconds of the tick count.
                uint32_t ticks = pc::ReadWord(pc::FarPtr{0x6C, 0x40}) | uint32_t{pc::ReadWord(pc::FarPtr{0x6E, 0x40})} << 16;
                uint32_t seconds = ticks * 10000ull / 1821 / 100;
                line += record[2] == static_cast<char>(seconds / 60 % 60) &&
                                record[3] == static_cast<char>(seconds / 3600 % 24)
                            ? " at the BIOS's time"
                            : " at another time";
            }
            if (device.writes) line += " wrote " + Call21(0x4000, nullptr, device.writes, handle);
            harness::Note(line);
            Call21(0x3E00, nullptr, 0, handle);
        }
        harness::Note("5B NUL: " + Call21(0x5B00, "C:\\NUL"));
        harness::Note("3C NUL: " + Call21(0x3C00, "C:\\NUL").substr(0, 2));
    });
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{"C:\\DIR\\CON.TXT: ok 32979 read 0 wrote ok 3", "NUL: ok 32900 read 0 wrote ok 3",
                                        "E:\\AUX: ok 32960 read 0 wrote ok 3", "prn.txt: ok 32928 read 0 wrote ok 3",
                                        "LPT2: ok 32928 read 0 wrote ok 3", "COM3: ok 32960 read 0 wrote ok 3",
                                        "CLOCK$: ok 32968 read 6 at the BIOS's time", "5B NUL: error 80",
                                        "3C NUL: ok"}));
    EXPECT_EQ(result.standardOutput, "012");  // CON's three bytes
}

// Find first with attribute 08h finds only the volume label, in the root:
// a hard disk's (C_DRIVE unless the setup names one), a CD's from its
// volume, none on a CD without one. Hidden and system files show only
// when the attributes ask for them.
TEST(SimulatedDos, VolumeLabelsAndHiddenFiles) {
    test::Pc pc;
    pc.disk.Write("SUB/A.TXT", "a");
    pc.disk.Write("SEEN.TXT", "s");
    pc.disk.Write("HIDDEN.TXT", "h");
    pc.secondDisc.Write("F.TXT", "f");
    pc.SecondCdDrive();
    pc.scenario.cdDrives['E'].volume = sim::CdVolume{"VERY_LONG_VOLUME_NAME", "0000000000000000"};
    pc.scenario.labels['D'] = "backup";
    test::TempFolder second;
    pc.scenario.drives.push_back(sim::Drive{'D', second.Name(), false});
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static char dta[64];
        pc::Registers set{};
        set.SetAh(0x1A);
        set.SetDsDx(pc::AddressOf(dta));
        pc::Interrupt(0x21, set);
        Call21(0x4301, "C:\\HIDDEN.TXT", 0x02);
        auto find = [](const char* name, uint16_t attributes) {
            std::string answer = Call21(0x4E00, name, attributes);
            if (answer.rfind("ok", 0) != 0) return std::string(name) + " " + answer;
            std::string found = std::string(name) + " " + std::to_string(static_cast<uint8_t>(dta[0x15])) + " " +
                                std::string(dta + 0x1E);
            while (Call21(0x4F00).rfind("ok", 0) == 0) found += " " + std::string(dta + 0x1E);
            return found;
        };
        for (auto [name, attributes] : std::initializer_list<std::pair<const char*, uint16_t>>{
                 {"C:\\*.*", 0x08}, {"C:\\C_*.*", 0x08}, {"C:\\X*.*", 0x08}, {"C:\\SUB\\*.*", 0x08},
                 {"E:\\*.*", 0x08}, {"F:\\*.*", 0x08}, {"D:\\*.*", 0x08}, {"C:\\*.TXT", 0x00},
                 {"C:\\*.TXT", 0x02}})
            harness::Note(find(name, attributes));
    });
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.notes, (std::vector<std::string>{
                                "C:\\*.* 8 C_DRIVE", "C:\\C_*.* 8 C_DRIVE", "C:\\X*.* error 18",
                                "C:\\SUB\\*.* error 18", "E:\\*.* 8 VERY_LON.G_V", "F:\\*.* error 18",
                                "D:\\*.* 8 BACKUP", "C:\\*.TXT 32 SEEN.TXT", "C:\\*.TXT 2 HIDDEN.TXT SEEN.TXT"}));
}

// The calls about DOS and the drives: the version (5.0), the prefix
// (51h, 62h), the list of lists with its NUL device, the extended error of
// the last call that failed (a call that succeeds leaves it), the
// removable and remote checks of each kind of drive, folders made and
// removed.
TEST(SimulatedDos, AnswersAboutDosAndItsDrives) {
    test::Pc pc;
    pc.disk.Write("FULL/F.TXT", "f");
    pc.disk.Write("FILE.TXT", "f");
    test::TempFolder floppy;
    pc.scenario.drives.push_back(sim::Drive{'A', floppy.Name(), false});
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        auto registers = [](uint16_t ax, uint16_t bx = 0) {
            pc::Registers regs{};
            regs.ax = ax;
            regs.bx = bx;
            pc::Interrupt(0x21, regs);
            char line[64];
            std::snprintf(line, sizeof line, "%s%04X %04X %04X %04X", regs.Carry() ? "CF " : "", regs.ax, regs.bx,
                          regs.cx & 0xFF00, regs.dx);
            return std::string(line);
        };
        harness::Note("30 " + registers(0x3000));
        pc::Registers prefix{};
        prefix.SetAh(0x62);
        pc::Interrupt(0x21, prefix);
        harness::Note(std::string("62 ") + (prefix.bx == pc::PrefixSegment() ? "own" : "other"));
        prefix.SetAh(0x51);
        pc::Interrupt(0x21, prefix);
        harness::Note(std::string("51 ") + (prefix.bx == pc::PrefixSegment() ? "own" : "other"));
        pc::Registers list{};
        list.SetAh(0x52);
        pc::Interrupt(0x21, list);
        pc::FarPtr lol{list.bx, list.es};
        pc::FarPtr nul = lol.Plus(0x22);
        std::string nulName;
        for (uint16_t i = 0; i < 8; ++i) nulName += static_cast<char>(pc::ReadByte(nul.Plus(static_cast<uint16_t>(10 + i))));
        uint16_t first = pc::ReadWord(pc::FarPtr{static_cast<uint16_t>(list.bx - 2), list.es});
        harness::Note("52 " + nulName + " " + std::to_string(pc::ReadWord(nul.Plus(4))) + " lastdrive " +
                      std::to_string(pc::ReadByte(lol.Plus(0x21))) + " block " +
                      static_cast<char>(pc::ReadByte(pc::FarPtr{0, first})));
        harness::Note("59 before " + registers(0x5900));
        Call21(0x3D00, "C:\\NONE.TXT");
        Call21(0x4300, "C:\\FILE.TXT");
        harness::Note("59 not found " + registers(0x5900));
        Call21(0x3E00, nullptr, 0, 19);
        harness::Note("59 handle " + registers(0x5900));
        for (uint16_t drive : {0, 1, 3, 5, 12}) {
            harness::Note("4408 " + std::to_string(drive) + " " + registers(0x4408, drive));
            harness::Note("4409 " + std::to_string(drive) + " " + registers(0x4409, drive));
        }
        for (const auto& [what, ax, name] : std::initializer_list<std::tuple<const char*, uint16_t, const char*>>{
                 {"md", 0x3900, "C:\\NEW"}, {"md again", 0x3900, "C:\\NEW"}, {"md over a file", 0x3900, "C:\\FILE.TXT"},
                 {"md on the CD", 0x3900, "E:\\NEW"}, {"md in a missing folder", 0x3900, "C:\\NO\\NEW"},
                 {"cd", 0x3B00, "C:\\NEW"}, {"rd the current", 0x3A00, "C:\\NEW"}, {"rd its parent", 0x3A00, "C:\\"},
                 {"cd back", 0x3B00, "C:\\"}, {"rd", 0x3A00, "C:\\NEW"}, {"rd again", 0x3A00, "C:\\NEW"},
                 {"rd not empty", 0x3A00, "C:\\FULL"}, {"rd a file", 0x3A00, "C:\\FILE.TXT"}})
            harness::Note(std::string(what) + " " + Call21(ax, name));
    });
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{"30 0005 FF00 0000 0000", "62 own", "51 own", "52 NUL      32772 lastdrive 26 block Z",
                                        "59 before 0000 0000 0000 0000", "59 not found 0002 0803 0200 0000",
                                        "59 handle 0006 0704 0100 0000", "4408 0 0001 0000 0000 0000",
                                        "4409 0 4409 0000 0000 0802", "4408 1 0000 0001 0000 0000",
                                        "4409 1 4409 0001 0000 0802", "4408 3 0001 0003 0000 0000",
                                        "4409 3 4409 0003 0000 0802", "4408 5 CF 0001 0005 0000 0000",
                                        "4409 5 4409 0005 0000 1000", "4408 12 CF 000F 000C 0000 0000",
                                        "4409 12 CF 000F 000C 0000 0000", "md ok 14592", "md again error 5",
                                        "md over a file error 5", "md on the CD error 5", "md in a missing folder error 3",
                                        "cd ok 15104", "rd the current error 16", "rd its parent error 5", "cd back ok 15104",
                                        "rd ok 14848", "rd again error 3", "rd not empty error 5", "rd a file error 3"}));
    EXPECT_FALSE(pc.disk.Exists("NEW"));
}
