// Buffered text files with device routines.
//
// A text file is a record that holds its buffer position, a far pointer to
// its buffer and four device routines (open, transfer, flush, close). The
// run time moves characters between the program and the buffer and calls the
// routines when the buffer is full or empty (transfer), at the end of every
// write statement (flush), and on open and close. The file device below talks
// to DOS; the console installs a device of its own for standard input and
// output.
//
// File operations make no automatic checks: a failure is kept as the pending
// I/O result (the first one wins) until IoResult() reads it.
#pragma once

#include <stdint.h>

#include "pc/machine.h"
#include "rt/short_string.h"

namespace rt {

// The mode markers of a text file record.
inline constexpr uint16_t ModeClosed = 0xD7B0;
inline constexpr uint16_t ModeInput = 0xD7B1;
inline constexpr uint16_t ModeOutput = 0xD7B2;
inline constexpr uint16_t ModeInOut = 0xD7B3;

// Run-time error codes kept as the pending I/O result besides DOS's own.
inline constexpr uint16_t ErrorDiskWrite = 101;
inline constexpr uint16_t ErrorFileNotOpen = 103;
inline constexpr uint16_t ErrorNotOpenForInput = 104;
inline constexpr uint16_t ErrorNotOpenForOutput = 105;

inline constexpr char CtrlZ = 0x1A;

struct TextFile;
// A device routine: takes the record, returns 0 or an error code.
using DeviceRoutine = uint16_t (*)(TextFile& file);

inline constexpr uint16_t OwnBufferSize = 128;
inline constexpr uint8_t NameCapacity = 80;

struct TextFile {
    uint16_t Handle;
    uint16_t Mode;  // 0 for a record that was never bound to a name
    uint16_t BufferSize;
    uint16_t BufferPos;  // output: characters waiting; input: next to read
    uint16_t BufferEnd;  // input: valid characters in the buffer
    pc::FarPtr BufferPtr;
    DeviceRoutine OpenRoutine;
    DeviceRoutine TransferRoutine;
    DeviceRoutine FlushRoutine;
    DeviceRoutine CloseRoutine;
    char Name[NameCapacity];  // zero-terminated; empty: the standard handle
    uint8_t OwnBuffer[OwnBufferSize];
};

// Binds `file` to `name` and to the DOS file device, closed, with its own
// 128-byte buffer. An empty name stands for standard input or output. A
// name of NameCapacity characters or more does not fit and is refused:
// opening the file then fails with DOS error 3 (path not found).
void Assign(TextFile& file, const ShortString& name);
// Gives `file` a buffer of the caller's (a far buffer in both builds).
void SetTextBuffer(TextFile& file, pc::FarPtr buffer, uint16_t size);

// Opening: any open file is closed first. On failure the file stays closed
// and the error is pending.
void Reset(TextFile& file);    // for reading
void Rewrite(TextFile& file);  // created or emptied, for writing
// Created for writing only when no file of that name exists yet; an
// existing file is left as it is and the open fails (DOS error 80).
void RewriteNew(TextFile& file);
void Close(TextFile& file);
// Deletes the file that `file` is bound to; it must be closed (DOS would
// delete an open file under its handle). A failure is kept pending.
void Erase(TextFile& file);

bool IsOpen(const TextFile& file);

// Input. AtEnd is true at the physical end and in front of a Ctrl-Z. A
// failed read leaves its error pending and the file ended until it is
// opened again.
bool AtEnd(TextFile& file);
// Reads one line: up to CR, CR LF or a lone LF, a Ctrl-Z or the physical
// end. Of a longer line the first 255
// characters are kept and the rest is skipped.
void ReadLine(TextFile& file, ShortString& line);

// Output. Characters go into the buffer; EndWrite is the end of a write
// statement and calls the flush routine.
void WriteChar(TextFile& file, char c);
void WriteText(TextFile& file, const char* text);
void WriteText(TextFile& file, const ShortString& text);
void WriteDecimal(TextFile& file, int32_t value);
void WriteLineEnd(TextFile& file);
void EndWrite(TextFile& file);

// The pending I/O result: IoResult returns it and clears it.
uint16_t IoResult();
void SetIoResult(uint16_t code);

// The standard text files.
extern TextFile Input;
extern TextFile Output;

struct LineEndTag {};
inline constexpr LineEndTag LineEnd{};

// The same on Output, which most statements write: a call passes no file.
void WriteOutputText(const char* text);
void WriteOutputText(const ShortString& text);
void WriteOutputChar(char c);
void WriteOutputLineEnd();
void EndOutputWrite();

// One write statement: `Write(Output) << "Text " << number << LineEnd;`
// The flush routine runs when the statement ends. A statement on Output
// calls Output's own entries (the file is known where the statement is
// written, so the choice costs nothing).
class WriteStatement {
public:
    explicit WriteStatement(TextFile& file) : file_(file) {}
    WriteStatement(const WriteStatement&) = delete;
    WriteStatement& operator=(const WriteStatement&) = delete;
    // The program may end inside EndWrite (a break that the console acts on
    // while it writes). That end never returns here; where a run's end
    // unwinds the program's frames (a run inside a test's own process) it
    // passes through this destructor, which must therefore not be noexcept.
    [[gnu::always_inline]] ~WriteStatement() noexcept(false) {
        if (OnOutput()) {
            EndOutputWrite();
        } else {
            EndWrite(file_);
        }
    }

    [[gnu::always_inline]] WriteStatement& operator<<(const char* text) {
        if (OnOutput()) {
            WriteOutputText(text);
        } else {
            WriteText(file_, text);
        }
        return *this;
    }
    [[gnu::always_inline]] WriteStatement& operator<<(const ShortString& text) {
        if (OnOutput()) {
            WriteOutputText(text);
        } else {
            WriteText(file_, text);
        }
        return *this;
    }
    [[gnu::always_inline]] WriteStatement& operator<<(char c) {
        if (OnOutput()) {
            WriteOutputChar(c);
        } else {
            WriteChar(file_, c);
        }
        return *this;
    }
    WriteStatement& operator<<(int32_t value) {
        WriteDecimal(file_, value);
        return *this;
    }
    [[gnu::always_inline]] WriteStatement& operator<<(LineEndTag) {
        if (OnOutput()) {
            WriteOutputLineEnd();
        } else {
            WriteLineEnd(file_);
        }
        return *this;
    }

private:
    bool OnOutput() const { return &file_ == &Output; }

    TextFile& file_;
};

inline WriteStatement Write(TextFile& file) { return WriteStatement(file); }

}  // namespace rt
