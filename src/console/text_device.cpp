// The console text device behind standard input and output: output into
// video memory or through the video BIOS, and the line editor of input.
// Positions are absolute 0-based screen cells of page 0.
#include "console/console_internal.h"

namespace console {

using namespace detail;

namespace detail {

Position Here;
rt::DeviceRoutine LineInput = nullptr;

namespace {

constexpr uint8_t Bell = 0x07, Backspace = 0x08, LineFeed = 0x0A, CarriageReturn = 0x0D;

// BEL, BS, LF and CR act on Here; true when `c` is one of them. The bell
// leaves the position.
bool Control(uint8_t c) {
    if (c == Bell) {
        Video(0x0E00 | Bell);
    } else if (c == Backspace) {
        if (Here.column != Console.WindowLeft) --Here.column;
    } else if (c == LineFeed) {
        NextLine();
    } else if (c == CarriageReturn) {
        Here.column = Console.WindowLeft;
    } else {
        return false;
    }
    return true;
}

// Here as the cursor word of the BIOS (column low, row high) and back.
uint16_t HereWord() {
    uint16_t word;
    __builtin_memcpy(&word, &Here, sizeof word);
    return word;
}

void SetHere(uint16_t word) { __builtin_memcpy(&Here, &word, sizeof word); }

uint16_t CrtcPort() { return pc::ReadWord(BiosData(CrtcAddressPort)); }

// Gives the bus time between two accesses to the CRT controller; a memory
// read takes about as long as the short jump that PC code uses for it.
void IoDelay() { pc::ReadByte(BiosData(VideoMode)); }

}  // namespace

void NextLine() {
    if (++Here.row <= Console.WindowBottom) return;
    Here.row = Console.WindowBottom;
    Scroll(0x06, 1, WindowTopLeft(), WindowBottomRight());
}

void PutCharBios(uint8_t c) {
    SetHere(CursorPosition());
    if (!Control(c)) {
        Video(static_cast<uint16_t>(0x0900 | c), Console.TextAttribute, 1);
        if (++Here.column > Console.WindowRight) {
            Here.column = Console.WindowLeft;
            NextLine();
        }
    }
    SetCursorPosition(HereWord());
}

void PutNewLine() {
    PutCharBios(CarriageReturn);
    PutCharBios(LineFeed);
}

void FlushRun(const uint8_t* text, uint16_t length) {
    if (length == 0) return;
    // Page 0, whatever the page offset at 4Eh says.
    uint16_t segment = pc::ReadByte(BiosData(VideoMode)) == MonochromeMode ? 0xB000 : 0xB800;
    uint16_t cell = static_cast<uint16_t>(Here.row * pc::ReadWord(BiosData(ColumnCount)) + Here.column - length);
    pc::FarPtr to{static_cast<uint16_t>(cell * 2), segment};
    uint16_t status = static_cast<uint16_t>(CrtcPort() + 6);
    for (uint16_t i = 0; i < length; ++i) {
        uint16_t word = static_cast<uint16_t>(text[i] | (Console.TextAttribute << 8));
        pc::FarPtr at = to.Plus(static_cast<uint16_t>(i * 2));
        if (!Console.RetraceWait) {
            pc::WriteWord(at, word);
            continue;
        }
        // Into the cell only while the beam returns, which keeps a CGA
        // from showing snow.
        while (pc::InPort(status) & 1) {
        }
        pc::DisableInterrupts();
        while (!(pc::InPort(status) & 1)) {
        }
        pc::WriteWord(at, word);
        pc::EnableInterrupts();
    }
}

void PutTextDirect(const uint8_t* text, uint16_t length) {
    uint16_t position = pc::ReadWord(BiosData(CursorOfPage0));
    SetHere(position);
    uint16_t runStart = 0;
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t c = text[i];
        const uint8_t* run = text + runStart;
        if (c == Bell || c == Backspace || c == LineFeed || c == CarriageReturn) {
            FlushRun(run, static_cast<uint16_t>(i - runStart));
            Control(c);
        } else if (++Here.column > Console.WindowRight) {
            // The run, this character included, goes in before the scroll.
            FlushRun(run, static_cast<uint16_t>(i + 1 - runStart));
            Here.column = Console.WindowLeft;
            NextLine();
        } else {
            continue;  // the character joined the run
        }
        runStart = static_cast<uint16_t>(i + 1);
    }
    FlushRun(text + runStart, static_cast<uint16_t>(length - runStart));
    pc::WriteWord(BiosData(CursorOfPage0), HereWord());
    // The hardware cursor, once per transfer: the cell index's high byte
    // into register 0Eh, its low byte into 0Fh.
    uint16_t cell = static_cast<uint16_t>(Here.row * pc::ReadWord(BiosData(ColumnCount)) + Here.column);
    uint16_t port = CrtcPort();
    for (uint8_t index = 0x0E; index <= 0x0F; ++index, cell = static_cast<uint16_t>(cell << 8)) {
        pc::OutPort(port, index);
        IoDelay();
        pc::OutPort(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(cell >> 8));
        IoDelay();
    }
}

}  // namespace detail

// Out of line: the console binds both standard files through it.
[[gnu::noinline]] void AssignConsole(rt::TextFile& file) {
    file.Mode = rt::ModeClosed;
    file.BufferSize = rt::OwnBufferSize;
    file.BufferPtr = pc::AddressOf(file.OwnBuffer);
    file.OpenRoutine = ConsoleOpen;
    file.Name[0] = '\0';
}

uint16_t ConsoleOpen(rt::TextFile& file) {
    if (file.Mode == rt::ModeInput) {
        file.TransferRoutine = LineInput != nullptr ? LineInput : ConsoleInputEnded;
        file.FlushRoutine = ConsoleIgnore;
    } else {
        // Appending to the screen is writing to it.
        file.Mode = rt::ModeOutput;
        file.TransferRoutine = file.FlushRoutine = ConsoleWrite;
    }
    file.CloseRoutine = ConsoleIgnore;
    return 0;
}

// The console's streams keep their characters in the record's own buffer,
// where AssignConsole pointed them, so the device reads it directly.
uint16_t ConsoleWrite(rt::TextFile& file) {
    uint16_t count = file.BufferPos;
    file.BufferPos = 0;
    if (count != 0) {
        if (Console.WriteToVideoMemory) {
            PutTextDirect(file.OwnBuffer, count);
        } else {
            for (uint16_t i = 0; i < count; ++i) PutCharBios(file.OwnBuffer[i]);
        }
    }
    HandlePendingBreak();
    return 0;
}

uint16_t ConsoleIgnore(rt::TextFile&) { return 0; }

uint16_t ConsoleInputEnded(rt::TextFile& file) {
    file.BufferPos = 0;
    file.BufferEnd = 0;
    return 0;
}

namespace {

// Line input's state: the buffer, the characters of the new line and the
// end of the template.
uint8_t* lineBuffer;
uint16_t lineLength, templateEnd;

bool EraseOne() {
    if (lineLength == 0) return false;
    PutCharBios(Backspace);
    PutCharBios(' ');
    PutCharBios(Backspace);
    --lineLength;
    return true;
}

bool CopyOne() {
    if (lineLength >= templateEnd) return false;
    uint8_t c = lineBuffer[lineLength];
    if (c < 0x20) return false;
    PutCharBios(c);
    ++lineLength;
    return true;
}

void Store(uint8_t c) { lineBuffer[lineLength++] = c; }

}  // namespace

// One line from the keyboard into the buffer, echoed through the BIOS. The
// buffer still holds the previous line: up to where the run time's reading
// stood, it is the template that Ctrl-D and Ctrl-F copy back, and what BS
// erased can be copied back too.
uint16_t ConsoleReadLine(rt::TextFile& file) {
    lineBuffer = file.OwnBuffer;
    lineLength = 0;
    templateEnd = file.BufferPos;
    for (;;) {
        Console.PendingScanCode = 0;
        uint8_t c = ReadLineKey();
        if (c == Backspace || c == 0x13) {  // BS, Ctrl-S
            EraseOne();
        } else if (c == 0x1B || c == 0x01) {  // Esc, Ctrl-A
            while (EraseOne()) {
            }
        } else if (c == 0x04) {  // Ctrl-D
            CopyOne();
        } else if (c == 0x06) {  // Ctrl-F
            while (CopyOne()) {
            }
        } else if (c == rt::CtrlZ) {
            if (Console.EofKeyEnabled) {
                Store(c);
                break;
            }
        } else if (c == CarriageReturn) {
            PutNewLine();
            Store(CarriageReturn);
            Store(LineFeed);
            break;
        } else if (c >= 0x20 && lineLength < file.BufferSize - 2) {
            Store(c);
            PutCharBios(c);
            if (lineLength > templateEnd) templateEnd = lineLength;
        }
    }
    file.BufferPos = 0;
    file.BufferEnd = lineLength;
    return 0;
}

}  // namespace console
