// Programs in a row, as a batch file runs them: small .COM programs that
// DOS loads before the program and runs under the emulated CPU, one that
// stays resident keeping its block, and the host build's program after
// them calling into the resident one's code.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "emu/run_com.h"
#include "harness/run.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

// A block of DOS's chain as the result lists it.
struct ChainBlock {
    unsigned segment = 0, paragraphs = 0;
    std::string owner;
};

std::vector<ChainBlock> Chain(const sim::RunResult& result) {
    std::vector<ChainBlock> chain;
    for (const std::string& line : result.memoryChain) {
        ChainBlock block;
        char owner[128] = {};
        if (std::sscanf(line.c_str(), "%xh %u %127s", &block.segment, &block.paragraphs, owner) != 3) ADD_FAILURE() << line;
        block.owner = owner;
        chain.push_back(block);
    }
    return chain;
}

// Machine code written as a string literal, zero bytes and all.
template <size_t N>
std::string Code(const char (&bytes)[N]) {
    return std::string(bytes, N - 1);
}

sim::LoadSetup Load(const std::string& name, std::string image, const std::string& tail = "") {
    return sim::LoadSetup{std::move(image), tail, "C:\\" + name, false, std::nullopt};
}

// The host build's program: it only ends.
void JustEnd() {
    pc::Registers regs{};
    regs.ax = 0x4C00;
    pc::Interrupt(0x21, regs);
}

// mov dx,0020h; mov ax,3100h; int 21h: stays with 32 paragraphs.
const std::string StaysResident = Code("\xBA\x20\x00\xB8\x00\x31\xCD\x21");
// mov ax,4C07h; int 21h.
const std::string Ends = Code("\xB8\x07\x4C\xCD\x21");
// mov es,[2Ch]; mov ah,49h; int 21h (its environment freed); mov dx,0010h;
// mov ax,3100h; int 21h.
const std::string FreesEnvironmentAndStays = Code("\x8E\x06\x2C\x00\xB4\x49\xCD\x21\xBA\x10\x00\xB8\x00\x31\xCD\x21");
// Hooks INT 21h and stays: AH = F0h answers AX = 1234h, every other call
// goes on to the vector it replaced (JMP FAR).
const std::string HooksDos = Code(
    "\xEB\x12"                  // jmp 0114h
    "\x00\x00\x00\x00"          // 0102h: the old vector
    "\x80\xFC\xF0"              // 0106h: cmp ah,F0h
    "\x75\x04"                  //        jne 010Fh
    "\xB8\x34\x12"              //        mov ax,1234h
    "\xCF"                      //        iret
    "\x2E\xFF\x2E\x02\x01"      // 010Fh: jmp far cs:[0102h]
    "\xB8\x21\x35\xCD\x21"      // 0114h: mov ax,3521h; int 21h
    "\x89\x1E\x02\x01"          //        mov [0102h],bx
    "\x8C\x06\x04\x01"          //        mov [0104h],es
    "\xBA\x06\x01"              //        mov dx,0106h
    "\xB8\x21\x25\xCD\x21"      //        mov ax,2521h; int 21h
    "\xBA\x20\x00\xB8\x00\x31\xCD\x21");  // mov dx,20h; mov ax,3100h; int 21h

TEST(ProgramLoading, EachProgramLeavesTheChainAsItEnded) {
    struct Row {
        const char* name;
        std::vector<sim::LoadSetup> loads;
        // The blocks that stay, by owner and size, in address order.
        std::vector<std::pair<std::string, unsigned>> kept;
    } rows[] = {
        {"one that ends gives everything back", {Load("ENDS.COM", Ends)}, {}},
        {"one that stays keeps its environment and the block cut as asked",
         {Load("TSR.COM", StaysResident)},
         {{"C:\\TSR.COM", 2}, {"C:\\TSR.COM", 0x20}}},
        {"one that freed its environment keeps only its block",
         {Load("FREE.COM", FreesEnvironmentAndStays)},
         {{"C:\\FREE.COM", 0x10}}},
        {"programs in a row: what ends leaves the resident ones in place",
         {Load("TSR.COM", StaysResident), Load("ENDS.COM", Ends), Load("FREE.COM", FreesEnvironmentAndStays)},
         {{"C:\\TSR.COM", 2}, {"C:\\TSR.COM", 0x20}, {"C:\\FREE.COM", 0x10}}},
    };
    for (const Row& row : rows) {
        test::Pc pc;
        pc.scenario.environment = {"A=B"};  // 3 + 3 + 12 bytes with the name: 2 paragraphs
        pc.scenario.loads = row.loads;
        sim::RunResult result = emu::RunHostProgram(pc.scenario, JustEnd);
        ASSERT_EQ(result.failure, "") << row.name;
        std::vector<ChainBlock> chain = Chain(result);
        ASSERT_FALSE(chain.empty()) << row.name;
        // The chain covers the memory from the program's prefix to the top
        // without a gap: each block behind its control block, free space
        // from where the block before ends; the program's block reaches up
        // to the first block kept.
        EXPECT_EQ(chain.front().segment, sim::layout::PrefixSegment) << row.name;
        for (size_t i = 1; i < chain.size(); ++i)
            EXPECT_EQ(chain[i].segment,
                      chain[i - 1].segment + chain[i - 1].paragraphs + (chain[i].owner == "free" ? 0 : 1))
                << row.name << " " << i;
        EXPECT_EQ(chain.back().segment + chain.back().paragraphs, pc.scenario.memoryTop) << row.name;
        std::vector<std::pair<std::string, unsigned>> kept;
        for (size_t i = 1; i < chain.size(); ++i)
            if (chain[i].owner != "free") kept.emplace_back(chain[i].owner, chain[i].paragraphs);
        EXPECT_EQ(kept, row.kept) << row.name;
    }
}

TEST(ProgramLoading, TheHostProgramsCallsReachTheResidentCodeAndThroughItDos) {
    test::Pc pc;
    pc.scenario.redirector.reset();  // the vector it replaces is DOS's own
    pc.scenario.loads = {Load("HOOK.COM", HooksDos)};
    static char missing[] = "C:\\NOFILE.XYZ";
    sim::RunResult result = emu::RunHostProgram(pc.scenario, [] {
        pc::Registers own{};
        own.ax = 0xF000;
        pc::Interrupt(0x21, own);
        harness::Note(std::to_string(own.ax));
        pc::Registers open{};
        open.ax = 0x3D00;
        open.SetDsDx(pc::AddressOf(missing));
        pc::Interrupt(0x21, open);
        harness::Note(std::to_string(open.Carry()) + " " + std::to_string(open.ax));
        pc::Registers drive{};
        drive.SetAh(0x19);
        pc::Interrupt(0x21, drive);
        harness::Note(std::to_string(drive.al()));
        JustEnd();
    });
    ASSERT_EQ(result.failure, "");
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.notes, (std::vector<std::string>{"4660", "1 2", "2"}))
        << "the resident code's own answer, then DOS's through it, with its carry flag";
    // The vector still leads into the resident program's block.
    std::vector<ChainBlock> chain = Chain(result);
    auto vector = reinterpret_cast<const uint16_t*>(result.vectorsAtEnd.data()) + 0x21 * 2;
    bool inResident = false;
    for (const ChainBlock& block : chain)
        if (block.owner == "C:\\HOOK.COM" && vector[1] >= block.segment && vector[1] < block.segment + block.paragraphs)
            inResident = true;
    EXPECT_TRUE(inResident);
}

TEST(ProgramLoading, ALoadedProgramGetsItsTailAndDosRefusesOneThatDoesNotFit) {
    // mov ah,40h; mov bx,1; mov cl,[80h]; xor ch,ch; mov dx,81h; int 21h;
    // mov ax,4C00h; int 21h: writes its command tail.
    const std::string echo = Code("\xB4\x40\xBB\x01\x00\x8A\x0E\x80\x00\x30\xED\xBA\x81\x00\xCD\x21\xB8\x00\x4C\xCD\x21");
    test::Pc pc;
    pc.scenario.loads = {Load("ECHO.COM", echo, " E: /X"), Load("ECHO.COM", echo, " second")};
    sim::RunResult result = emu::RunHostProgram(pc.scenario, JustEnd);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.standardOutput, " E: /X second");

    pc.scenario.memoryTop = sim::layout::PrefixSegment + 0x1008;  // 8 paragraphs above the program's segment
    result = emu::RunHostProgram(pc.scenario, JustEnd);
    EXPECT_NE(result.failure.find("DOS has no room"), std::string::npos) << result.failure;
}

// Started as "PROG > NUL": what it writes through 09h, 02h and handle 1
// goes nowhere, what it writes to handle 2 still shows; the program after
// it has its own standard output again.
TEST(ProgramLoading, ALoadedProgramsOutputToNulShowsOnlyItsErrorOutput) {
    const std::string writes = Code(
        "\xB4\x09\xBA\x2C\x01\xCD\x21"                   // mov ah,09h; mov dx,012Ch ("a$"); int 21h
        "\xB4\x02\xB2\x62\xCD\x21"                       // mov ah,02h; mov dl,'b'; int 21h
        "\xB4\x40\xBB\x01\x00\xB9\x01\x00\xBA\x2E\x01\xCD\x21"  // write 'c' to handle 1
        "\xB4\x40\xBB\x02\x00\xB9\x01\x00\xBA\x2F\x01\xCD\x21"  // write 'e' to handle 2
        "\xB8\x00\x4C\xCD\x21"                           // mov ax,4C00h; int 21h
        "a$ce");
    for (bool toNul : {false, true}) {
        test::Pc pc;
        sim::LoadSetup quiet = Load("WRITES.COM", writes);
        quiet.outputToNul = toNul;
        pc.scenario.loads = {quiet, Load("WRITES.COM", writes)};
        sim::RunResult result = emu::RunHostProgram(pc.scenario, JustEnd);
        ASSERT_EQ(result.failure, "");
        EXPECT_EQ(result.standardOutput, std::string(toNul ? "e" : "abce") + "abce") << (toNul ? "> NUL" : "");
    }
}

// A load that is to leave a redirector whose target is then set stops the
// run when none answers the installation check afterwards.
TEST(ProgramLoading, ATargetForALoadThatLeavesNoRedirectorStopsTheRun) {
    test::Pc pc;
    pc.NoRedirector();
    sim::LoadSetup load = Load("ENDS.COM", Ends, " E:");
    load.redirectorTarget = "C:\\NCD\\A.NCD";
    pc.scenario.loads = {load};
    sim::RunResult result = emu::RunHostProgram(pc.scenario, JustEnd);
    EXPECT_EQ(result.failure, "C:\\ENDS.COM E: left no redirector resident (exit code 7)");
}

}  // namespace

namespace {

// 4Dh twice: the exit code of the program that ended last, then 0 (DOS
// clears it when it has been read).
void NotesReturnCodes() {
    for (int i = 0; i < 2; ++i) {
        pc::Registers regs{};
        regs.ax = 0x4D00;
        pc::Interrupt(0x21, regs);
        harness::Note(std::to_string(regs.ax));
    }
    JustEnd();
}

}  // namespace

TEST(ProgramLoading, TheReturnCodeOfTheLastLoadedProgramIsReadOnce) {
    const struct {
        std::vector<sim::LoadSetup> loads;
        std::vector<std::string> notes;
    } rows[] = {
        {{}, {"0", "0"}},
        {{Load("ENDS.COM", Ends)}, {"7", "0"}},
        {{Load("ENDS.COM", Ends), Load("STAYS.COM", StaysResident)}, {"768", "0"}},  // AH 3: stayed resident
        {{Load("STAYS.COM", StaysResident), Load("ENDS.COM", Ends)}, {"7", "0"}},
    };
    for (const auto& row : rows) {
        test::Pc pc;
        pc.scenario.loads = row.loads;
        sim::RunResult result = emu::RunHostProgram(pc.scenario, NotesReturnCodes);
        ASSERT_EQ(result.failure, "");
        EXPECT_EQ(result.notes, row.notes) << row.loads.size();
    }
}
