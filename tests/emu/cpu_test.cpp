// The emulated CPU on the simulated PC, with small real-mode programs: what
// reaches the machine from the CPU (interrupts, memory, ports, the
// interrupt flag) and how host code runs the program's own handlers.
#include "emu/cpu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "emu/run_com.h"
#include "harness/result.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

// A .COM image, assembled by hand: bytes at offsets of the program's
// segment (the image starts at 100h).
class Image {
public:
    Image& At(uint16_t offset, std::initializer_list<uint8_t> bytes) {
        Place(offset, std::string(bytes.begin(), bytes.end()));
        return *this;
    }
    Image& Text(uint16_t offset, const std::string& text) {
        Place(offset, text + '\0');
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    void Place(uint16_t offset, const std::string& bytes) {
        size_t at = offset - 0x100u;
        if (bytes_.size() < at + bytes.size()) bytes_.resize(at + bytes.size(), '\x90');
        bytes_.replace(at, bytes.size(), bytes);
    }
    std::string bytes_;
};

sim::RunResult RunImage(const sim::Scenario& scenario, const Image& image) {
    test::TempFolder folder;
    folder.Write("TEST.COM", image.Bytes());
    return emu::RunCom(scenario, (folder.Path() / "TEST.COM").string());
}

TEST(Cpu, ServiceAnswersInTheRegistersAndTheCarryFlag) {
    test::Pc pc;
    Image program;
    program
        .At(0x100,
            {
                0xB8, 0x00, 0x3D,  // mov ax,3D00h       open for reading
                0xBA, 0x20, 0x01,  // mov dx,0120h       the name
                0xCD, 0x21,        // int 21h
                0xB4, 0x4C,        // mov ah,4Ch         AL: the error code
                0x73, 0x02,        // jnc +2
                0xCD, 0x21,        // int 21h            carry: exit with the error
                0xB0, 0x63,        // mov al,63h         no carry: exit with 99
                0xCD, 0x21,        // int 21h
            })
        .Text(0x120, "C:\\NOFILE.XYZ");
    sim::RunResult result = RunImage(pc.scenario, program);
    ASSERT_EQ(result.failure, "");
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 2) << "file not found, with the carry flag set";
    std::vector<sim::LogEntry> opens = harness::Calls(result, 0x21, 0x3D);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].in.DsDx(), (pc::FarPtr{0x0120, sim::layout::PrefixSegment}));
    EXPECT_TRUE(opens[0].out.Carry());
}

TEST(Cpu, InterruptIntoTheProgramsOwnHandlerIsTakenByTheCpuWithInterruptsOff) {
    test::Pc pc;
    Image program;
    program
        .At(0x100,
            {
                0xB8, 0x60, 0x25,  // mov ax,2560h       set vector 60h
                0xBA, 0x20, 0x01,  // mov dx,0120h       to the handler
                0xCD, 0x21,        // int 21h
                0xFB,              // sti
                0xB3, 0x05,        // mov bl,5
                0xCD, 0x60,        // int 60h
                0x9C,              // pushf              IF back after IRET?
                0x5A,              // pop dx
                0x80, 0xE6, 0x02,  // and dh,2
                0x00, 0xF0,        // add al,dh
                0xB4, 0x4C,        // mov ah,4Ch
                0xCD, 0x21,        // int 21h
            })
        .At(0x120, {
                       0x9C,              // pushf
                       0x58,              // pop ax
                       0x80, 0xE4, 0x02,  // and ah,2           the interrupt flag
                       0x88, 0xE0,        // mov al,ah
                       0x00, 0xD8,        // add al,bl
                       0xCF,              // iret
                   });
    sim::RunResult result = RunImage(pc.scenario, program);
    ASSERT_EQ(result.failure, "");
    // 5 from BL, 0 for IF inside the handler, 2 for IF after its IRET.
    EXPECT_EQ(result.exitCode, 7);
    std::vector<sim::LogEntry> calls = harness::Calls(result, 0x60);
    ASSERT_EQ(calls.size(), 1u) << "the program's own interrupt is logged";
    EXPECT_EQ(calls[0].in.bl(), 5);
    EXPECT_NE(calls[0].detail.find("1000h:0120h"), std::string::npos) << calls[0].detail;
}

// The DOS build's pc::Interrupt patches the number into its INT
// instruction before it runs it.
TEST(Cpu, RunsTheInterruptNumberThatTheCodeWroteIntoItself) {
    test::Pc pc;
    Image program;
    program
        .At(0x100,
            {
                0xB8, 0x60, 0x25,        // mov ax,2560h
                0xBA, 0x40, 0x01,        // mov dx,0140h
                0xCD, 0x21,              // int 21h
                0xB8, 0x61, 0x25,        // mov ax,2561h
                0xBA, 0x44, 0x01,        // mov dx,0144h
                0xCD, 0x21,              // int 21h
                0x30, 0xDB,              // xor bl,bl
                0xB1, 0x60,              // mov cl,60h
                0x88, 0x0E, 0x1B, 0x01,  // mov [011Bh],cl    the number of the INT below
                0xEB, 0x00,              // jmp $+2
                0xCD, 0x00,              // int (patched)
                0xFE, 0xC1,              // inc cl
                0x80, 0xF9, 0x62,        // cmp cl,62h
                0x75, 0xF1,              // jne the patch
                0x88, 0xD8,              // mov al,bl
                0xB4, 0x4C,              // mov ah,4Ch
                0xCD, 0x21,              // int 21h
            })
        .At(0x140, {0xFE, 0xC3, 0xCF})         // inc bl; iret
        .At(0x144, {0x80, 0xC3, 0x10, 0xCF});  // add bl,10h; iret
    sim::RunResult result = RunImage(pc.scenario, program);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.exitCode, 0x11) << "INT 60h, then INT 61h";
    EXPECT_EQ(harness::Calls(result, 0x60).size(), 1u);
    EXPECT_EQ(harness::Calls(result, 0x61).size(), 1u);
}

TEST(Cpu, DosRaisesTheProgramsCriticalErrorHandlerOnItsOwnStack) {
    test::Pc pc;
    pc.EmptyCdDrive();
    Image program;
    program
        .At(0x100,
            {
                0xB8, 0x24, 0x25,                          // mov ax,2524h
                0xBA, 0x30, 0x01,                          // mov dx,0130h
                0xCD, 0x21,                                // int 21h
                0xB8, 0x00, 0x3D,                          // mov ax,3D00h
                0xBA, 0x40, 0x01,                          // mov dx,0140h   E:\X on the empty drive
                0xCD, 0x21,                                // int 21h
                0x2E, 0x81, 0x3E, 0x50, 0x01, 0x60, 0x00,  // cmp word cs:[0150h],0060h
                0x74, 0x02,                                // je +2
                0xB0, 0x01,                                // mov al,1       another stack: 1
                0xB4, 0x4C,                                // mov ah,4Ch     AL: the error
                0xCD, 0x21,                                // int 21h
            })
        .At(0x130,
            {
                0x8C, 0xD3,                    // mov bx,ss
                0x2E, 0x89, 0x1E, 0x50, 0x01,  // mov cs:[0150h],bx
                0xB0, 0x03,                    // mov al,3       fail the call
                0xCF,                          // iret
            })
        .Text(0x140, "E:\\X");
    sim::RunResult result = RunImage(pc.scenario, program);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.exitCode, 83) << "the call failed on the handler's answer, with the handler on DOS's stack";
    int critical = 0;
    for (const sim::LogEntry& entry : result.log)
        if (entry.kind == sim::LogEntry::Kind::CriticalError) {
            ++critical;
            EXPECT_EQ(entry.in.al(), 4) << "drive E:";
            EXPECT_EQ(entry.out.al(), 3) << "the handler's answer";
            EXPECT_EQ(entry.out.di, 2) << "the rest of the registers come back from the CPU";
        }
    EXPECT_EQ(critical, 1);
}

// The keyboard BIOS calls INT 1Bh between two instructions of whatever
// runs: here from inside a read of the tick count, in the middle of the
// program's poll. The interrupted code goes on as if nothing happened.
TEST(Cpu, HostCodeCallsAHandlerInTheMiddleOfAnInstructionAndTheProgramGoesOn) {
    test::Pc pc;
    pc.scenario.events.push_back(sim::Event::AtTick(2, "Ctrl-Break", [](sim::Machine& machine) {
        pc::Registers regs{};
        machine.InvokeVector(0x1B, regs);
    }));
    Image program;
    program
        .At(0x100,
            {
                0xB8, 0x1B, 0x25,                    // mov ax,251Bh
                0xBA, 0x30, 0x01,                    // mov dx,0130h
                0xCD, 0x21,                          // int 21h
                0x31, 0xC0,                          // xor ax,ax
                0x8E, 0xD8,                          // mov ds,ax
                0x66, 0xA1, 0x6C, 0x04,              // mov eax,[046Ch]    poll
                0x2E, 0x80, 0x3E, 0x50, 0x01, 0x00,  // cmp byte cs:[0150h],0
                0x74, 0xF4,                          // je the poll
                0x8C, 0xD8,                          // mov ax,ds          still 0?
                0x2E, 0x02, 0x26, 0x50, 0x01,        // add ah,cs:[0150h]
                0x88, 0xE0,                          // mov al,ah
                0xB4, 0x4C,                          // mov ah,4Ch
                0xCD, 0x21,                          // int 21h
            })
        .At(0x130, {
                       0x0E,                    // push cs
                       0x1F,                    // pop ds             the handler's own DS
                       0xFE, 0x06, 0x50, 0x01,  // inc byte [0150h]
                       0xCF,                    // iret
                   });
    sim::RunResult result = RunImage(pc.scenario, program);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.exitCode, 1) << "the handler ran once, the interrupted code has its DS back";
    EXPECT_EQ(result.ticks, 2u) << "the poll ended at the tick of the event";
}

TEST(Cpu, ReadsOfTheTickCountArePollsThatLetTimePass) {
    test::Pc pc;
    pc.scenario.events.push_back(sim::Event::AtTick(3, "mark", [](sim::Machine& machine) { machine.Poke(0x0500, 7); }));
    Image program;
    program.At(0x100, {
                          0x31, 0xC0,                          // xor ax,ax
                          0x8E, 0xD8,                          // mov ds,ax
                          0x66, 0xA1, 0x6C, 0x04,              // mov eax,[046Ch]
                          0x66, 0x3D, 0x05, 0x00, 0x00, 0x00,  // cmp eax,5
                          0x72, 0xF4,                          // jb the read
                          0xA0, 0x00, 0x05,                    // mov al,[0500h]     the event's mark
                          0xB4, 0x4C,                          // mov ah,4Ch
                          0xCD, 0x21,                          // int 21h
                      });
    sim::RunResult result = RunImage(pc.scenario, program);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_EQ(result.ticks, 5u);
}

TEST(Cpu, WritesIntoVideoMemoryShowOnTheScreenAndFireTextEvents) {
    test::Pc pc;
    pc.scenario.events.push_back(
        sim::Event::OnText("HI", "text shown", [](sim::Machine& machine) { machine.Poke(0x0500, 9); }));
    Image program;
    program.At(0x100, {
                          0xB8, 0x00, 0x20,                          // mov ax,2000h      the cleared screen
                          0xCD, 0x21,                                // int 21h           is looked at
                          0xB8, 0x00, 0xB8,                          // mov ax,B800h
                          0x8E, 0xC0,                                // mov es,ax
                          0x26, 0xC7, 0x06, 0xA0, 0x00, 0x48, 0x1F,  // mov word es:[00A0h],1F48h   'H' in row 1
                          0x26, 0xC6, 0x06, 0xA2, 0x00, 0x49,        // mov byte es:[00A2h],'I'
                          0xB8, 0x00, 0x20,                          // mov ax,2000h      time passes
                          0xCD, 0x21,                                // int 21h
                          0x31, 0xC0,                                // xor ax,ax
                          0x8E, 0xD8,                                // mov ds,ax
                          0xA0, 0x00, 0x05,                          // mov al,[0500h]
                          0xB4, 0x4C,                                // mov ah,4Ch
                          0xCD, 0x21,                                // int 21h
                      });
    sim::RunResult result = RunImage(pc.scenario, program);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(harness::ScreenRow(result, 1), "HI");
    EXPECT_EQ(static_cast<uint8_t>(result.screen[160 + 1]), 0x1F);
    EXPECT_EQ(result.exitCode, 9) << "the text event fired";
}

TEST(Cpu, WritesIntoTheRedirectorsBlockAreLoggedWithTheInterruptFlag) {
    test::Pc pc;
    Image program;
    program.At(0x100, {
                          0xB8, 0x00, 0x07,                                // mov ax,0700h
                          0x8E, 0xC0,                                      // mov es,ax
                          0xFA,                                            // cli
                          0x26, 0xC6, 0x06, 0x25, 0x01, 0x41,              // mov byte es:[0125h],'A'
                          0xFB,                                            // sti
                          0x66, 0x26, 0xC7, 0x06, 0x26, 0x01, 0x42, 0x3A,  // mov dword es:[0126h],
                          0x5C, 0x00,                                      //   'B', ':', '\', 0
                          0xB8, 0x00, 0x4C,                                // mov ax,4C00h
                          0xCD, 0x21,                                      // int 21h
                      });
    sim::RunResult result = RunImage(pc.scenario, program);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.target, "AB:\\");
    std::vector<sim::LogEntry> writes;
    for (const sim::LogEntry& entry : result.log)
        if (entry.kind == sim::LogEntry::Kind::BlockWrite) writes.push_back(entry);
    ASSERT_EQ(writes.size(), 5u) << "one entry per byte";
    EXPECT_EQ(writes[0].in.bx, 5);
    EXPECT_EQ(writes[0].in.ax, 'A');
    EXPECT_FALSE(writes[0].interruptsEnabled);
    const char rest[] = "B:\\";
    for (size_t i = 1; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].in.bx, 5 + i);
        EXPECT_EQ(writes[i].in.ax, static_cast<uint8_t>(rest[i - 1]));
        EXPECT_TRUE(writes[i].interruptsEnabled);
    }
}

// A device the test gives the PC: answers a read with the last byte
// written plus one.
class EchoDevice : public sim::PortDevice {
public:
    uint8_t In(uint16_t) override { return static_cast<uint8_t>(last_ + 1); }
    void Out(uint16_t, uint8_t value) override { last_ = value; }

private:
    uint8_t last_ = 0;
};

TEST(Cpu, InAndOutReachTheMachinesPortDevices) {
    static EchoDevice echo;
    test::Pc pc;
    pc.scenario.events.push_back(
        sim::Event::AtTick(0, "echo device", [](sim::Machine& machine) { machine.ClaimPorts(0x99, 0x99, echo); }));
    Image program;
    program.At(0x100, {
                          0xB8, 0x00, 0x20,  // mov ax,2000h      the event comes
                          0xCD, 0x21,        // int 21h
                          0xB0, 0x41,        // mov al,41h
                          0xFA,              // cli
                          0xE6, 0x99,        // out 99h,al
                          0xFB,              // sti
                          0xE4, 0x99,        // in al,99h
                          0xB4, 0x4C,        // mov ah,4Ch
                          0xCD, 0x21,        // int 21h
                      });
    sim::RunResult result = RunImage(pc.scenario, program);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.exitCode, 0x42);
    std::vector<sim::LogEntry> writes = harness::PortAccesses(result, sim::LogEntry::Kind::PortWrite, 0x99);
    std::vector<sim::LogEntry> reads = harness::PortAccesses(result, sim::LogEntry::Kind::PortRead, 0x99);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(writes[0].value, 0x41);
    EXPECT_FALSE(writes[0].interruptsEnabled);
    EXPECT_EQ(reads[0].value, 0x42);
    EXPECT_TRUE(reads[0].interruptsEnabled);
}

TEST(Cpu, StopsTheRunOnAFaultOfTheProgramAndSaysWhere) {
    struct Case {
        const char* name;
        std::initializer_list<uint8_t> code;
        const char* says;
    } cases[] = {
        {"divide error", {0x31, 0xC9, 0xF7, 0xF1}, "exception 00h at 1000h:0102h"},
        {"unknown instruction", {0x90, 0x0F, 0xFF}, "instruction it does not know"},
        // A far jump to a ROM entry is a chain to its service, which
        // answers as to an INT.
        {"jump to DOS's ROM entry", {0xEA, 0x84, 0x00, 0x00, 0xF0}, "unhandled function of interrupt 21h with AX=0000h"},
        {"return from the program", {0xC3}, "unhandled interrupt 20h"},
        {"halt", {0xF4}, "HLT"},
    };
    for (const Case& c : cases) {
        test::Pc pc;
        Image program;
        program.At(0x100, c.code);
        sim::RunResult result = RunImage(pc.scenario, program);
        EXPECT_FALSE(result.exited) << c.name;
        EXPECT_NE(result.failure.find(c.says), std::string::npos) << c.name << ": " << result.failure;
    }
}

TEST(Cpu, DosLoadsTheProgramWithItsPrefixAndStackAsOnAPc) {
    struct Case {
        uint16_t memoryTop;
        uint16_t stackPointer;
    } cases[] = {{0xA000, 0xFFFE}, {0x1800, 0x7FFE}};
    for (const Case& c : cases) {
        test::Pc pc;
        pc.scenario.memoryTop = c.memoryTop;
        Image program;
        // Exits with 0 when SP, the block's end in the prefix and the zero
        // word on the stack are as DOS leaves them.
        program.At(0x100, {
                              0xB0,
                              0x00,  // mov al,0
                              0x81,
                              0xFC,  // cmp sp,
                              static_cast<uint8_t>(c.stackPointer),
                              static_cast<uint8_t>(c.stackPointer >> 8),
                              0x74,
                              0x02,  // je +2
                              0xB0,
                              0x01,  // mov al,1
                              0x8B,
                              0x1E,
                              0x02,
                              0x00,  // mov bx,[0002h]
                              0x81,
                              0xFB,  // cmp bx,
                              static_cast<uint8_t>(c.memoryTop),
                              static_cast<uint8_t>(c.memoryTop >> 8),
                              0x74,
                              0x02,  // je +2
                              0xB0,
                              0x02,  // mov al,2
                              0x5B,  // pop bx
                              0x85,
                              0xDB,  // test bx,bx
                              0x74,
                              0x02,  // je +2
                              0xB0,
                              0x03,  // mov al,3
                              0xB4,
                              0x4C,  // mov ah,4Ch
                              0xCD,
                              0x21,  // int 21h
                          });
        sim::RunResult result = RunImage(pc.scenario, program);
        ASSERT_EQ(result.failure, "");
        EXPECT_EQ(result.exitCode, 0) << std::hex << c.memoryTop;
    }
}

// A loop that makes no call lets no time pass by its acts; once it has run
// far longer than any real work does, its instructions take time, and the
// run stops at the limit of simulated time as any run that never ends.
TEST(Cpu, AnEndlessLoopWithoutCallsStopsAtTheLimitOfSimulatedTime) {
    test::Pc pc;
    pc.scenario.clock.limitTicks = 100;
    Image program;
    program.At(0x100, {0xEB, 0xFE});  // jmp $
    sim::RunResult result = RunImage(pc.scenario, program);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.failure, "the run has lasted 100 ticks (5 seconds) of simulated time without ending");
    EXPECT_EQ(result.ticks, 100u);
}

TEST(Cpu, AProgramThatDoesNotFitItsBlockIsNotLoaded) {
    test::Pc pc;
    pc.scenario.memoryTop = 0x1010;  // 256 bytes: the prefix alone
    Image program;
    program.At(0x100, {0xB8, 0x00, 0x4C, 0xCD, 0x21});
    sim::RunResult result = RunImage(pc.scenario, program);
    EXPECT_FALSE(result.exited);
    EXPECT_NE(result.failure.find("cannot load"), std::string::npos) << result.failure;
    EXPECT_NE(emu::RunCom(pc.scenario, "/no/such/file.com").failure.find("cannot read"), std::string::npos);
}

// DOS checks the blocks that a call of the CPU's program hands over as it
// does for the host build: the program's block ends where its resize put it.
TEST(Cpu, ABufferPastTheEndOfTheProgramsBlockStopsTheRun) {
    test::Pc pc;
    Image program;
    program
        .At(0x100,
            {
                0xB4, 0x4A,        // mov ah,4Ah         keep 512 bytes: the prefix, then 100h to 1FFh
                0xBB, 0x20, 0x00,  // mov bx,0020h
                0xCD, 0x21,        // int 21h
                0xBC, 0xF0, 0x01,  // mov sp,01F0h       the stack within them
                0xB4, 0x40,        // mov ah,40h         the block's last 4 bytes to standard output
                0xBB, 0x01, 0x00,  // mov bx,1
                0xB9, 0x04, 0x00,  // mov cx,4
                0xBA, 0xFC, 0x01,  // mov dx,01FCh
                0xCD, 0x21,        // int 21h
                0xB4, 0x40,        // mov ah,40h         one byte more
                0x41,              // inc cx
                0xCD, 0x21,        // int 21h
                0xB8, 0x00, 0x4C,  // mov ax,4C00h
                0xCD, 0x21,        // int 21h
            })
        .At(0x1FC, {'l', 'a', 's', 't'});
    sim::RunResult result = RunImage(pc.scenario, program);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.standardOutput, "last") << "the buffer that just fits";
    EXPECT_EQ(result.failure.substr(0, result.failure.find(" with ")),
              "DOS: interrupt 21h AH=40h: the write buffer, 5 bytes at 1000h:01FCh (linear 101FCh to 10200h), runs 1 "
              "byte past the end of the program's block of 32 paragraphs at 1000h:0000h");
}

// A .COM file is read no further than a .COM can be long: a longer one,
// or a device that never ends, is refused without reading it all; a
// folder is refused as DOS refuses it.
TEST(Cpu, WhatIsNoComFileIsRefusedBeforeTheRun) {
    test::TempFolder folder;
    folder.Write("LONGEST.COM", std::string(emu::MaxComSize, '\x90'));
    folder.Write("LONGER.COM", std::string(emu::MaxComSize + 1, '\x90'));
    ASSERT_EQ(::mkfifo((folder.Path() / "FIFO.COM").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder.Path() / "ZERO.COM");
    struct Case {
        std::string file;
        bool read;
        const char* why;
    } cases[] = {
        {(folder.Path() / "LONGEST.COM").string(), true, ""},
        {(folder.Path() / "LONGER.COM").string(), false, "longer than 65278 bytes"},
        {"/dev/zero", false, "not a regular file"},
        {(folder.Path() / "FIFO.COM").string(), false, "not a regular file"},  // would wait for a writer
        {(folder.Path() / "ZERO.COM").string(), false, "not a regular file"},  // a link to an endless device
        {folder.Path().string(), false, "Is a directory"},
        {(folder.Path() / "MISSING.COM").string(), false, "No such file"},
    };
    for (const Case& c : cases) {
        std::string image, why;
        EXPECT_EQ(emu::ReadComFile(c.file, image, why), c.read) << c.file;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.file << ": " << why;
        if (c.read) {
            EXPECT_EQ(image.size(), emu::MaxComSize) << c.file;
        }
    }
}

// The longest .COM runs: its last byte lies just below the stack's zero
// word at FFFEh, which DOS puts there and a RET would take.
TEST(Cpu, TheLongestComFileRunsWithItsLastByteBelowTheStack) {
    test::TempFolder folder;
    std::string image(emu::MaxComSize, '\x90');
    const char exitWithTheLastByte[] = {'\xA0', '\xFD', '\xFF', '\xB4', '\x4C', '\xCD', '\x21'};  // mov al,[FFFDh]; 4Ch
    image.replace(0, sizeof exitWithTheLastByte, exitWithTheLastByte, sizeof exitWithTheLastByte);
    image.back() = '\x2A';
    folder.Write("LONGEST.COM", image);
    test::Pc pc;
    sim::RunResult result = emu::RunCom(pc.scenario, (folder.Path() / "LONGEST.COM").string());
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.exitCode, 0x2A) << "the image's last byte, at FFFDh";
}

}  // namespace
