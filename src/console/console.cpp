// The console's state, start-up and termination, the cursor shape, the
// screen geometry and the delay calibration.
#include "console/console.h"

#include <stddef.h>

#include "console/console_internal.h"
#include "rt/dos.h"

namespace console {

using namespace detail;

ConsoleState Console;

namespace detail {

pc::Registers Bios;

pc::Registers& Video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    Bios.ax = ax;
    Bios.bx = bx;
    Bios.cx = cx;
    Bios.dx = dx;
    pc::Interrupt(0x10, Bios);
    return Bios;
}

pc::Registers& Video(uint16_t ax) { return Video(ax, 0); }

pc::Registers& Keyboard(uint8_t function) {
    Bios.ax = static_cast<uint16_t>(function << 8);
    pc::Interrupt(0x16, Bios);
    return Bios;
}

uint16_t CursorPosition() { return Video(0x0300).dx; }

void SetCursorPosition(uint16_t position) { Video(0x0200, 0, 0, position); }

// Each corner is one word in the record, column in the low byte (both
// builds run on a little-endian PC): read as the word it is.
static_assert(offsetof(ConsoleState, WindowTop) == offsetof(ConsoleState, WindowLeft) + 1);
static_assert(offsetof(ConsoleState, WindowBottom) == offsetof(ConsoleState, WindowRight) + 1);

uint16_t WindowTopLeft() {
    uint16_t corner;
    __builtin_memcpy(&corner, &Console.WindowLeft, sizeof corner);
    return corner;
}

uint16_t WindowBottomRight() {
    uint16_t corner;
    __builtin_memcpy(&corner, &Console.WindowRight, sizeof corner);
    return corner;
}

void Scroll(uint8_t function, uint8_t lines, uint16_t topLeft, uint16_t bottomRight) {
    Video(static_cast<uint16_t>((function << 8) | lines), static_cast<uint16_t>(Console.TextAttribute << 8), topLeft,
          bottomRight);
}

void MeasureScreen() {
    uint16_t modeAndColumns = Video(0x0F00).ax;
    // Output goes to page 0 and the BIOS scrolls the active page: a program
    // started on another page makes page 0 the one shown, so that the user
    // sees what it writes.
    if (Bios.bh() != 0) Video(0x0500);
    uint8_t lastRow = Video(0x1130).dl();
    // An adapter without the font-information service (MDA, CGA) leaves DL
    // at 0 and has 25 rows; only a CGA's colour text modes need the
    // retrace wait against snow.
    Console.RetraceWait = lastRow == 0 && static_cast<uint8_t>(modeAndColumns) <= 3;
    if (lastRow == 0) lastRow = 24;
    Console.WindowLeft = Console.WindowTop = 0;
    Console.WindowRight = Console.ScreenLastColumn = static_cast<uint8_t>((modeAndColumns >> 8) - 1);
    Console.WindowBottom = Console.ScreenLastRow = lastRow;
    Console.WriteToVideoMemory = true;
}

void TestEnhancedKeyboard() {
    // A BIOS without the enhanced services leaves AX as it was.
    if (Keyboard(0x12).ax != 0x1200) Console.KeyboardFunctionBase = 0x10;
}

uint32_t CountDown(uint32_t counter, pc::FarPtr watched, uint8_t value) {
    while (counter-- != 0)
        if (pc::ReadByte(watched) != value) break;
    return counter;
}

void Calibrate() {
    pc::FarPtr tick = BiosData(TickCount);
    uint8_t start = pc::ReadByte(tick);
    uint8_t edge;
    while ((edge = pc::ReadByte(tick)) == start) {
    }
    // -28 counted down over one tick and complemented: the passes + 27, so
    // that the division by 55 rounds to the nearest millisecond.
    uint32_t passes = ~CountDown(0xFFFFFFE4u, tick, edge);
    uint32_t perMillisecond = passes / 55;
    // A machine that runs 55 x 65536 - 27 passes or more in one tick: the
    // largest count that the 16 bits hold.
    Console.LoopsPerMillisecond = perMillisecond > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(perMillisecond);
}

void DoNothing() {}

}  // namespace detail

void InitConsole(const Revision& revision, rt::DeviceRoutine lineInput) {
    Console.ActiveRevision = &revision;
    LineInput = lineInput;
    Console.MapGreyKeys = true;
    Console.IdleSlices = true;
    Console.RestoreCursorAtExit = true;
    Console.RestorePrintScreenAtExit = true;
    if (revision.BeforeGeometry) revision.BeforeGeometry();
    MeasureScreen();
    Console.NormalAttribute = Console.TextAttribute = Video(0x0800).ah() & 0x7F;
    Console.EofKeyEnabled = false;
    Console.PendingScanCode = 0;
    Console.BreakPending = false;
    Console.BreakEnabled = true;
    Calibrate();
    // The run time saved INT 1Bh at its start and puts it back at the end.
    rt::dos::SetVector(0x1B, pc::HandlerEntry(BreakHandler));
    AssignConsole(rt::Input);
    rt::Reset(rt::Input);
    AssignConsole(rt::Output);
    rt::Rewrite(rt::Output);
    Console.StartupCursorShape = CursorShapeOf(revision);
    Console.IdleProcedure = DoNothing;
    if (revision.AfterIdle) revision.AfterIdle();
    Console.SavedExitProcedure = rt::ExitProcedure;
    rt::ExitProcedure = ConsoleExitHandler;
}

void ConsoleExitHandler() { Console.ActiveRevision->AtExit(); }

namespace {

// 3.08 reads the BIOS data area, 3.00 asks INT 10h 0Fh (mode in AL, page in BH).
[[gnu::always_inline]] inline uint8_t Current(const Revision& revision, uint16_t biosData, bool page) {
    if (revision.PageAndModeFromBiosData) return pc::ReadByte(BiosData(biosData));
    Video(0x0F00);
    return page ? Bios.bh() : Bios.al();
}

}  // namespace

namespace detail {

uint16_t CursorShapeOf(const Revision& revision) {
    return Video(0x0300, static_cast<uint16_t>(Current(revision, ActivePage, true) << 8)).cx;
}

void SetCursorShape(const Revision& revision, uint16_t shape) {
    Video(static_cast<uint16_t>(0x0100 | Current(revision, VideoMode, false)), 0, shape);
}

}  // namespace detail

uint16_t GetCursorShape() { return CursorShapeOf(*Console.ActiveRevision); }

void RestoreCursorShape() { SetCursorShape(*Console.ActiveRevision, Console.StartupCursorShape); }

}  // namespace console
