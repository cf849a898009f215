// A block of memory that a DOS call or a CD-ROM device request hands over
// (buffer, name, text, request header, transfer buffer) must lie in memory
// the program owns: its block from the prefix on, its environment, the
// blocks it allocated and has not freed. Anything else stops the run and
// names the call and the range; a block that just fits is taken.
#include <gtest/gtest.h>

#include <string>

#include "harness/run.h"
#include "rt/dos.h"
#include "rt/program.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"
#include "torvi/cd_list.h"

namespace {

// The expected failure texts print this number as BX=0005h. Handles 0 to 4 are the ones DOS gives
// a program at its start, which is why the write cases can use handle 1 without opening anything.
constexpr uint16_t Handle = 5;  // the first file the body opens
// Paragraphs past the program's 64 KiB that nothing has allocated.
constexpr uint16_t FreeSegment = 0x8000;
// The list buffer's DOS block, as Torvi takes it: 63008 bytes.
constexpr uint16_t ListParagraphs = (torvi::ListBufferSize + 15) / 16;

// Both names lie in the program's own static data, so a call given one of them passes the check on
// the name and only the block under test can stop the run.
char name[16] = "C:\\DATA.BIN";       // 70000 bytes
char shortName[16] = "C:\\SHORT.TXT";  // 10 bytes

// Runs inside the simulated program, as an argument of Dos, so the file is open before the read is
// issued. The handle is pinned to 5 because a failure text spells out the registers.
uint16_t Open(const char (&file)[16] = name) {
    uint16_t handle = 0;
    if (rt::dos::Open(pc::AddressOf(file), rt::dos::AccessRead, handle) != 0 || handle != Handle)
        sim::Current().Fail("the file did not open as handle 5");
    return handle;
}

// Stores the bytes straight into simulated memory, past DOS and its ownership check, so a case can
// also prepare memory that the program does not own. No zero is added: a caller that needs a
// terminated name appends '\0' itself.
void Put(pc::FarPtr at, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) pc::WriteByte(at.Plus(static_cast<uint16_t>(i)), bytes[i]);
}

// Issues interrupt 21h with the pointer in DS:DX and each register not given here left at zero.
// The cases count on those zeros: the full register dump expects SI, DI and ES to be 0000h, and
// the rename case gets its bad second name from ES:DI being 0000h:0000h.
pc::Registers Dos(uint16_t ax, pc::FarPtr dsDx, uint16_t bx = 0, uint16_t cx = 0) {
    pc::Registers regs{};
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.SetDsDx(dsDx);
    pc::Interrupt(0x21, regs);
    return regs;
}

// Carry set means that AX holds a DOS error code, otherwise AX is the call's result, so a read of
// 63008 bytes notes "ok 63008" and a missing file "error 2". The harness runs the program in a
// forked child, so a note is how a body gets a value back to the test.
void NoteAnswer(const pc::Registers& regs) { harness::Note((regs.Carry() ? "error " : "ok ") + std::to_string(regs.ax)); }

// A request header in the program's own data, for the cases where only the transfer buffer is in
// question. The driver's status word can be read from bytes 3 and 4 afterwards.
uint8_t header[20];

// A device status request (IOCTL input, control code 6) for E: with its
// header at `at` and `count` bytes of transfer buffer at `transfer`.
pc::Registers DeviceStatus(pc::FarPtr at, pc::FarPtr transfer, uint16_t count) {
    // Byte 0 is the header's length, byte 1 the subunit and byte 2 the command. From byte 14 on
    // come the transfer address, offset before segment, and the byte count, each low byte first.
    uint8_t bytes[20] = {20, 0, 3};
    bytes[14] = static_cast<uint8_t>(transfer.offset);
    bytes[15] = static_cast<uint8_t>(transfer.offset >> 8);
    bytes[16] = static_cast<uint8_t>(transfer.segment);
    bytes[17] = static_cast<uint8_t>(transfer.segment >> 8);
    bytes[18] = static_cast<uint8_t>(count);
    bytes[19] = static_cast<uint8_t>(count >> 8);
    Put(at, std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
    // The control code is the first byte of the transfer buffer, not a part of the header. Put
    // does not check ownership, so a bad buffer is reported by the request and not here.
    Put(transfer, "\x06");
    pc::Registers regs{};
    // AX=1510h sends a device request to the drive in CX, counted from A: as 0, which makes E: 4.
    // ES:BX points to the header.
    regs.ax = 0x1510;
    regs.cx = 4;
    regs.SetEsBx(at);
    pc::Interrupt(0x2F, regs);
    return regs;
}

// One call and its expected outcome. The body is a plain function pointer, so its lambda can
// capture nothing and has to work with constants and the globals above.
struct Case {
    const char* what;
    void (*body)();
    // The start of the failure, or "" when the call is taken (the notes
    // then say what it answered).
    const char* failure;
    // Compared only when the failure is "": the run must then leave exactly this one note.
    const char* note;
};

// Each case runs on a PC of its own, so the first block a body allocates comes out at 2000h every
// time. The failure texts rely on that address, and a body that allocates something else first
// would change it.
const Case Cases[] = {
    {"a read into the whole list buffer's block",
     [] {
         // 63008 bytes are 3938 paragraphs without a remainder, so the read ends on the block's
         // last byte. The file has 70000 bytes, enough to fill the whole buffer.
         uint16_t segment = rt::AllocateParagraphs(ListParagraphs);
         NoteAnswer(Dos(0x3F00, pc::FarPtr{0, segment}, Open(), ListParagraphs * 16));
     },
     "", "ok 63008"},
    {"a read one byte past the list buffer's block",
     [] {
         uint16_t segment = rt::AllocateParagraphs(ListParagraphs);
         // 63009 is F621h, the CX in the expected text. The last byte asked for is 20000h + F620h
         // = 2F620h, and the block ends at 2F61Fh.
         Dos(0x3F00, pc::FarPtr{0, segment}, Open(), ListParagraphs * 16 + 1);
     },
     "DOS: interrupt 21h AH=3Fh: the read buffer, 63009 bytes at 2000h:0000h (linear 20000h to 2F620h), runs 1 "
     "byte past the end of a memory block of 3938 paragraphs at 2000h:0000h with AX=3F00h BX=0005h CX=F621h DX=0000h "
     "SI=0000h DI=0000h DS=2000h ES=0000h",
     ""},
    {"a read past the block that ends in the next one",
     [] {
         // Offset 8 plus 9 bytes makes 17, one more than the paragraph holds. The second
         // allocation shows that another block of the program further up does not help: a range
         // has to fit in the block it starts in.
         uint16_t first = rt::AllocateParagraphs(1);
         rt::AllocateParagraphs(1);
         Dos(0x3F00, pc::FarPtr{8, first}, Open(), 9);
     },
     "DOS: interrupt 21h AH=3Fh: the read buffer, 9 bytes at 2000h:0008h (linear 20008h to 20010h), runs 1 byte past "
     "the end of a memory block of 1 paragraph at 2000h:0000h",
     ""},
    {"a read into memory nobody allocated",
     [] { Dos(0x3F00, pc::FarPtr{0, FreeSegment}, Open(), 0xFFFF); },
     "DOS: interrupt 21h AH=3Fh: the read buffer, 65535 bytes at 8000h:0000h (linear 80000h to 8FFFEh), lies "
     "outside the memory the program owns",
     ""},
    // The file is shorter than the block: DOS may fill all CX bytes all the
    // same.
    {"a read of a short file into a buffer that is not all the program's",
     [] {
         // The count asked for decides, not the 10 bytes the file could deliver: 100 - 16 = 84
         // bytes past the end.
         uint16_t segment = rt::AllocateParagraphs(1);
         Dos(0x3F00, pc::FarPtr{0, segment}, Open(shortName), 100);
     },
     "DOS: interrupt 21h AH=3Fh: the read buffer, 100 bytes at 2000h:0000h (linear 20000h to 20063h), runs 84 bytes "
     "past the end of a memory block of 1 paragraph at 2000h:0000h",
     ""},
    {"a write from a freed block",
     [] {
         uint16_t segment = rt::AllocateParagraphs(4);
         Put(pc::FarPtr{0, segment}, "text");
         // Function 49h frees the block whose segment is in ES. The same four bytes were the
         // program's a moment before, so the case shows that ownership ends with the free.
         pc::Registers regs{};
         regs.ax = 0x4900;
         regs.es = segment;
         pc::Interrupt(0x21, regs);
         Dos(0x4000, pc::FarPtr{0, segment}, 1, 4);
     },
     "DOS: interrupt 21h AH=40h: the write buffer, 4 bytes at 2000h:0000h (linear 20000h to 20003h), lies outside "
     "the memory the program owns",
     ""},
    {"a write of nothing from anywhere", [] { NoteAnswer(Dos(0x4000, pc::FarPtr{0, FreeSegment}, 1, 0)); }, "",
     "ok 0"},
    {"a write that runs past the end of its segment",
     [] {
         // 1010h paragraphs are 65792 bytes, more than a segment spans, so linear 2FFF8h to 30007h
         // still lies inside the block. What stops the run is the offset alone: FFF8h + 16 passes
         // FFFFh.
         uint16_t segment = rt::AllocateParagraphs(0x1010);
         Dos(0x4000, pc::FarPtr{0xFFF8, segment}, 1, 16);
     },
     "DOS: interrupt 21h AH=40h: the write buffer, 16 bytes at 2000h:FFF8h (linear 2FFF8h to 30007h), runs past the "
     "end of its segment",
     ""},
    {"a name in memory that the program does not own",
     [] {
         // The name is complete and terminated, yet the text reports 1 byte: the search for its
         // end stops at the first byte that the program does not own.
         Put(pc::FarPtr{0, FreeSegment}, std::string("C:\\DATA.BIN") + '\0');
         Dos(0x3D00, pc::FarPtr{0, FreeSegment});
     },
     "DOS: interrupt 21h AH=3Dh: the name, 1 byte at 8000h:0000h (linear 80000h to 80000h), lies outside the memory "
     "the program owns",
     ""},
    {"a name whose zero lies behind its block",
     [] {
         // The name has exactly 16 characters and fills the paragraph, so its zero could come no
         // earlier than the 17th byte. That byte is outside the block, whatever it holds.
         uint16_t segment = rt::AllocateParagraphs(1);
         rt::AllocateParagraphs(1);
         Put(pc::FarPtr{0, segment}, "C:\\ABCDEFGH.TXT.");
         Dos(0x4300, pc::FarPtr{0, segment});
     },
     "DOS: interrupt 21h AH=43h: the name, 17 bytes at 2000h:0000h (linear 20000h to 20010h), runs 1 byte past the "
     "end of a memory block of 1 paragraph at 2000h:0000h",
     ""},
    {"a name whose zero is its block's last byte",
     [] {
         uint16_t segment = rt::AllocateParagraphs(1);
         Put(pc::FarPtr{0, segment}, std::string("C:\\ABCDEFGH.TX") + '\0');
         // Error 2 is "file not found". It shows that the name was accepted and looked up, as the
         // test puts no such file on the disk.
         NoteAnswer(Dos(0x4300, pc::FarPtr{0, segment}));
     },
     "", "error 2"},
    {"the second name of a rename",
     [] { Dos(0x5600, pc::AddressOf(name)); },  // ES:DI 0000h:0000h, the vector table
     "DOS: interrupt 21h AH=56h: the name, 1 byte at 0000h:0000h (linear 00000h to 00000h), lies outside the memory "
     "the program owns",
     ""},
    {"the name of a file in the environment",
     [] {
         // The word at 2Ch of the program's prefix is the segment of its environment.
         uint16_t environment = pc::ReadWord(pc::FarPtr{0x2C, pc::PrefixSegment()});
         // The entries end in an empty one; the count word, then the name.
         auto byte = [&](uint16_t at) { return pc::ReadByte(pc::FarPtr{at, environment}); };
         // Stops on the zero that ends the last entry, with the empty entry's zero right behind
         // it. For the entries "A=B" and the empty one that is offset 3, the count word is at 5
         // and the name at 7, hence the + 4 below.
         uint16_t at = 0;
         while (byte(at) != 0 || byte(static_cast<uint16_t>(at + 1)) != 0) ++at;
         NoteAnswer(Dos(0x4300, pc::FarPtr{static_cast<uint16_t>(at + 4), environment}));
     },
     "", "ok 32"},
    {"a write from the environment and past its end",
     [] {
         uint16_t environment = pc::ReadWord(pc::FarPtr{0x2C, pc::PrefixSegment()});
         // The expected text breaks off after "runs " because the number of bytes past the end
         // depends on how large the environment is.
         Dos(0x4000, pc::FarPtr{0, environment}, 1, 0x200);
     },
     "DOS: interrupt 21h AH=40h: the write buffer, 512 bytes at 0800h:0000h (linear 08000h to 081FFh), runs ", ""},
    {"a text for 09h that runs out of its block",
     [] {
         // A text for function 09h ends at a '$'. Sixteen x's fill the paragraph without one, so
         // the search goes on to the 17th byte.
         uint16_t segment = rt::AllocateParagraphs(1);
         Put(pc::FarPtr{0, segment}, std::string(16, 'x'));
         Dos(0x0900, pc::FarPtr{0, segment});
     },
     "DOS: interrupt 21h AH=09h: the text, 17 bytes at 2000h:0000h (linear 20000h to 20010h), runs 1 byte past the "
     "end of a memory block",
     ""},
    {"a find whose DTA lies outside",
     [] {
         // Function 1Ah only sets the address and is let through. The DTA is checked when a find
         // is about to use it, so the failure names AH=4Eh.
         Dos(0x1A00, pc::FarPtr{0, FreeSegment});
         Dos(0x4E00, pc::AddressOf(name));
     },
     "DOS: interrupt 21h AH=4Eh: the DTA, 43 bytes at 8000h:0000h (linear 80000h to 8002Ah), lies outside the memory "
     "the program owns",
     ""},
    {"a find whose DTA ends with its block",
     [] {
         // Three paragraphs are 48 bytes, and 5 + 43 = 48, so the DTA ends on the block's last
         // byte.
         uint16_t segment = rt::AllocateParagraphs(3);
         Dos(0x1A00, pc::FarPtr{5, segment});
         pc::Registers regs = Dos(0x4E00, pc::AddressOf(name));
         std::string found;
         // A find leaves the name of the file at 1Eh in the DTA, ended by a zero.
         for (uint16_t i = 0; pc::ReadByte(pc::FarPtr{static_cast<uint16_t>(5 + 0x1E + i), segment}) != 0; ++i)
             found.push_back(static_cast<char>(pc::ReadByte(pc::FarPtr{static_cast<uint16_t>(5 + 0x1E + i), segment})));
         harness::Note((regs.Carry() ? "error " : "found ") + found);
     },
     "", "found DATA.BIN"},
    {"a find whose DTA is a byte longer than the rest of its block",
     [] {
         // One byte further than the case above: 6 + 43 = 49 against the block's 48.
         uint16_t segment = rt::AllocateParagraphs(3);
         Dos(0x1A00, pc::FarPtr{6, segment});
         Dos(0x4E00, pc::AddressOf(name));
     },
     "DOS: interrupt 21h AH=4Eh: the DTA, 43 bytes at 2000h:0006h (linear 20006h to 20030h), runs 1 byte past the "
     "end of a memory block of 3 paragraphs at 2000h:0000h",
     ""},
    {"a current directory into less than 64 bytes",
     [] {
         // The block has the 64 bytes that the call may fill, but starting at offset 1 leaves 63.
         // The registers are set by hand because function 47h takes its buffer in DS:SI, which Dos
         // does not set.
         uint16_t segment = rt::AllocateParagraphs(4);
         pc::Registers regs{};
         regs.ax = 0x4700;
         regs.ds = segment;
         regs.si = 1;
         pc::Interrupt(0x21, regs);
     },
     "DOS: interrupt 21h AH=47h: the directory buffer, 64 bytes at 2000h:0001h (linear 20001h to 20040h), runs 1 "
     "byte past the end of a memory block of 4 paragraphs at 2000h:0000h",
     ""},
    {"a canonical name into less than 128 bytes",
     [] {
         // The source name in DS:SI is the program's own, so only the result buffer in ES:DI can
         // fail: 10h + 128 = 144 bytes in a block of 128.
         uint16_t segment = rt::AllocateParagraphs(8);
         pc::Registers regs{};
         regs.ax = 0x6000;
         pc::FarPtr from = pc::AddressOf(name);
         regs.ds = from.segment;
         regs.si = from.offset;
         regs.es = segment;
         regs.di = 0x10;
         pc::Interrupt(0x21, regs);
     },
     "DOS: interrupt 21h AH=60h: the name buffer, 128 bytes at 2000h:0010h (linear 20010h to 2008Fh), runs 16 bytes "
     "past the end of a memory block of 8 paragraphs at 2000h:0000h",
     ""},
    {"the extension's drive letters into the last byte of a block",
     [] {
         // The extension stores one byte for each CD drive. With E: as the only one, a single byte
         // of room is enough, and the 4 noted is E: counted from A: as 0.
         uint16_t segment = rt::AllocateParagraphs(1);
         pc::Registers regs{};
         regs.ax = 0x150D;
         regs.SetEsBx(pc::FarPtr{15, segment});
         pc::Interrupt(0x2F, regs);
         harness::Note(std::to_string(pc::ReadByte(pc::FarPtr{15, segment})));
     },
     "", "4"},
    {"the extension's drive letters into memory that the program does not own",
     [] {
         pc::Registers regs{};
         regs.ax = 0x150D;
         regs.SetEsBx(pc::FarPtr{0, FreeSegment});
         pc::Interrupt(0x2F, regs);
     },
     "CD-ROM extension: interrupt 2Fh AX=150Dh: the drive letter buffer, 1 byte at 8000h:0000h (linear 80000h to "
     "80000h), lies outside the memory the program owns",
     ""},
    {"a request header in memory that the program does not own",
     [] { DeviceStatus(pc::FarPtr{0, FreeSegment}, pc::FarPtr{0x100, FreeSegment}, 5); },
     "CD-ROM extension: interrupt 2Fh AX=1510h: the request header, 1 byte at 8000h:0000h (linear 80000h to "
     "80000h), lies outside the memory the program owns",
     ""},
    {"a transfer buffer one byte longer than its block",
     [] {
         // The byte count in the request is what is measured: 17 against a block of 16, although
         // the address itself is good.
         uint16_t segment = rt::AllocateParagraphs(1);
         DeviceStatus(pc::AddressOf(header), pc::FarPtr{0, segment}, 17);
     },
     "CD-ROM extension: interrupt 2Fh AX=1510h: the transfer buffer, 17 bytes at 2000h:0000h (linear 20000h to "
     "20010h), runs 1 byte past the end of a memory block of 1 paragraph at 2000h:0000h",
     ""},
    {"a transfer buffer that fills its block",
     [] {
         uint16_t segment = rt::AllocateParagraphs(1);
         pc::Registers regs = DeviceStatus(pc::AddressOf(header), pc::FarPtr{0, segment}, 16);
         // The status word is 0100h, that is 256: the done bit is set and the error bit is not. A
         // carry would show up in the note as well.
         harness::Note(std::to_string(header[3] | header[4] << 8) + (regs.Carry() ? " carry" : ""));
     },
     "", "256"},
};

// Builds a new PC for each case, so that no block, handle or DTA of one body carries over to the
// next. A run that is stopped must not count as exited, and one whose call is taken must end
// normally.
TEST(ProgramMemory, ABlockOutsideTheProgramsMemoryStopsTheRunAndOneThatFitsIsTaken) {
    for (const Case& c : Cases) {
        test::Pc pc;
        pc.disk.Write("DATA.BIN", std::string(70000, 'd'));
        pc.disk.Write("SHORT.TXT", "0123456789");
        pc.Program("DATA.BIN");
        sim::RunResult result = test::RunInProgram(pc.scenario, c.body);
        if (*c.failure == '\0') {
            EXPECT_EQ(result.failure, "") << c.what;
            EXPECT_EQ(result.notes, std::vector<std::string>{c.note}) << c.what;
            EXPECT_TRUE(result.exited) << c.what;
        } else {
            // Only the beginning is compared, so a case may end its text before details it does
            // not want to pin, such as the registers.
            EXPECT_EQ(result.failure.substr(0, std::string(c.failure).size()), c.failure) << c.what;
            EXPECT_FALSE(result.exited) << c.what;
        }
    }
}

}  // namespace
