#include "rt/text_file.h"

#include "rt/dos.h"

namespace rt {

TextFile Input;
TextFile Output;

namespace {

uint16_t pendingIoResult = 0;

void KeepError(uint16_t code) {
    if (code != 0 && pendingIoResult == 0) pendingIoResult = code;
}

bool IsStandardStream(const TextFile& file) { return file.Name[0] == '\0'; }

// DOS's error for a name it cannot take as a path.
constexpr uint16_t ErrorPathNotFound = 3;

// The transfer routine of an input file whose read failed or came short:
// it stays ended without asking DOS again, so that a later read neither
// splits the line that a failure cut nor yields lines from further on.
uint16_t FileEnded(TextFile& file) {
    file.BufferPos = 0;
    file.BufferEnd = 0;
    return 0;
}

// The DOS file device. A standard stream (empty name) uses handle 0 or 1 and
// is pushed out at the end of every write statement; a disk file is written
// only when its buffer is full or the file is closed.
uint16_t FileRead(TextFile& file) {
    uint16_t count = 0;
    uint16_t error = dos::Read(file.Handle, file.BufferPtr, file.BufferSize, count);
    file.BufferPos = 0;
    file.BufferEnd = error == 0 ? count : 0;
    // A disk file gives less than was asked for only at its end, so no
    // second read is needed to find it; a device (a standard stream) gives
    // a line a read and may have more.
    if (error != 0 || (count < file.BufferSize && !IsStandardStream(file))) file.TransferRoutine = FileEnded;
    return error;
}

uint16_t FileWrite(TextFile& file) {
    uint16_t count = file.BufferPos;
    file.BufferPos = 0;
    if (count == 0) return 0;
    uint16_t written = 0;
    uint16_t error = dos::Write(file.Handle, file.BufferPtr, count, written);
    if (error == 0 && written != count) error = ErrorDiskWrite;
    return error;
}

uint16_t FileIgnore(TextFile&) { return 0; }

// The open routine of a record whose name did not fit: cutting the name
// could open another file, so the open fails as DOS fails an invalid path.
uint16_t RefusedName(TextFile&) { return ErrorPathNotFound; }

uint16_t FileClose(TextFile& file) {
    if (IsStandardStream(file)) return 0;
    return dos::CloseHandle(file.Handle);
}

uint16_t OpenFile(TextFile& file, bool onlyNew) {
    if (IsStandardStream(file)) {
        file.Handle = file.Mode == ModeInput ? dos::StandardInput : dos::StandardOutput;
    } else {
        pc::FarPtr name = pc::AddressOf(file.Name);
        dos::Function function = file.Mode == ModeInput ? dos::OpenFunction
                                 : onlyNew              ? dos::CreateNewFunction
                                                        : dos::CreateFunction;
        uint16_t error = dos::OpenHandle(function, name, dos::AccessRead, file.Handle);
        if (error != 0) return error;
    }
    if (file.Mode == ModeInput) {
        file.TransferRoutine = FileRead;
        file.FlushRoutine = FileIgnore;
    } else {
        file.TransferRoutine = FileWrite;
        file.FlushRoutine = IsStandardStream(file) ? FileWrite : FileIgnore;
    }
    file.CloseRoutine = FileClose;
    return 0;
}

uint16_t FileOpen(TextFile& file) { return OpenFile(file, false); }
uint16_t FileOpenNew(TextFile& file) { return OpenFile(file, true); }

void OpenAs(TextFile& file, uint16_t mode) {
    if (file.Mode == 0) {
        KeepError(ErrorFileNotOpen);  // never bound to a name
        return;
    }
    if (IsOpen(file)) Close(file);
    file.Mode = mode;
    file.BufferPos = 0;
    file.BufferEnd = 0;
    uint16_t error = file.OpenRoutine(file);
    if (error != 0) {
        file.Mode = ModeClosed;
        KeepError(error);
    }
}

// Out of line: a reader asks it at the end test and at each line.
[[gnu::noinline]] bool ReadyForInput(TextFile& file) {
    if (file.Mode == ModeInput) return true;
    KeepError(IsOpen(file) ? ErrorNotOpenForInput : ErrorFileNotOpen);
    return false;
}

bool ReadyForOutput(TextFile& file) {
    if (file.Mode == ModeOutput || file.Mode == ModeInOut) return true;
    KeepError(IsOpen(file) ? ErrorNotOpenForOutput : ErrorFileNotOpen);
    return false;
}

// The next character without taking it; false at the physical end.
bool PeekChar(TextFile& file, char& c) {
    if (file.BufferPos >= file.BufferEnd) {
        KeepError(file.TransferRoutine(file));
        if (file.BufferPos >= file.BufferEnd) return false;
    }
    c = static_cast<char>(pc::ReadByte(file.BufferPtr.Plus(file.BufferPos)));
    return true;
}

}  // namespace

void Assign(TextFile& file, const ShortString& name) {
    file.Handle = 0;
    file.Mode = ModeClosed;
    file.BufferSize = OwnBufferSize;
    file.BufferPos = 0;
    file.BufferEnd = 0;
    file.BufferPtr = pc::AddressOf(file.OwnBuffer);
    file.OpenRoutine = FileOpen;
    file.TransferRoutine = nullptr;
    file.FlushRoutine = nullptr;
    file.CloseRoutine = nullptr;
    file.Name[0] = '\0';
    if (name.Length() >= NameCapacity) {
        file.OpenRoutine = RefusedName;
        return;
    }
    for (uint8_t i = 0; i < name.Length(); ++i) file.Name[i] = name[i];
    file.Name[name.Length()] = '\0';
}

void SetTextBuffer(TextFile& file, pc::FarPtr buffer, uint16_t size) {
    file.BufferPtr = buffer;
    file.BufferSize = size;
    file.BufferPos = 0;
    file.BufferEnd = 0;
}

bool IsOpen(const TextFile& file) {
    return file.Mode == ModeInput || file.Mode == ModeOutput || file.Mode == ModeInOut;
}

void Reset(TextFile& file) { OpenAs(file, ModeInput); }
void Rewrite(TextFile& file) { OpenAs(file, ModeOutput); }

void RewriteNew(TextFile& file) {
    DeviceRoutine open = file.OpenRoutine;
    if (open == FileOpen) file.OpenRoutine = FileOpenNew;
    OpenAs(file, ModeOutput);
    file.OpenRoutine = open;
}

void Close(TextFile& file) {
    if (!IsOpen(file)) {
        KeepError(ErrorFileNotOpen);
        return;
    }
    if (file.Mode != ModeInput) KeepError(file.TransferRoutine(file));
    KeepError(file.CloseRoutine(file));
    file.Mode = ModeClosed;
}

void Erase(TextFile& file) { KeepError(dos::NameCall(dos::DeleteFunction, pc::AddressOf(file.Name))); }

bool AtEnd(TextFile& file) {
    if (!ReadyForInput(file)) return true;
    char c;
    return !PeekChar(file, c) || c == CtrlZ;
}

void ReadLine(TextFile& file, ShortString& line) {
    line.Clear();
    if (!ReadyForInput(file)) return;
    char c = '\0';
    bool more;
    while ((more = PeekChar(file, c)) && c != '\r' && c != '\n' && c != CtrlZ) {
        line.Append(c);  // past 255 characters the rest of the line is skipped
        ++file.BufferPos;
    }
    if (!more || c == CtrlZ) return;  // the physical end, or a Ctrl-Z that stays next
    ++file.BufferPos;
    // A file from another system ends its lines in a lone LF; after a CR one
    // LF belongs to the same line end.
    if (c == '\r' && PeekChar(file, c) && c == '\n') ++file.BufferPos;
}

void WriteChar(TextFile& file, char c) {
    if (!ReadyForOutput(file)) return;
    pc::WriteByte(file.BufferPtr.Plus(file.BufferPos), static_cast<uint8_t>(c));
    if (++file.BufferPos >= file.BufferSize) KeepError(file.TransferRoutine(file));
}

void WriteText(TextFile& file, const char* text) {
    while (*text != '\0') WriteChar(file, *text++);
}

void WriteText(TextFile& file, const ShortString& text) {
    for (uint8_t i = 0; i < text.Length(); ++i) WriteChar(file, text[i]);
}

void WriteDecimal(TextFile& file, int32_t value) {
    char digits[11];
    uint8_t count = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) WriteChar(file, '-');
    while (count > 0) WriteChar(file, digits[--count]);
}

void WriteLineEnd(TextFile& file) {
    WriteChar(file, '\r');
    WriteChar(file, '\n');
}

void EndWrite(TextFile& file) {
    if (ReadyForOutput(file)) KeepError(file.FlushRoutine(file));
}

void WriteOutputText(const char* text) { WriteText(Output, text); }
void WriteOutputText(const ShortString& text) { WriteText(Output, text); }
void WriteOutputChar(char c) { WriteChar(Output, c); }
void WriteOutputLineEnd() { WriteLineEnd(Output); }
void EndOutputWrite() { EndWrite(Output); }

uint16_t IoResult() {
    uint16_t result = pendingIoResult;
    pendingIoResult = 0;
    return result;
}

void SetIoResult(uint16_t code) { pendingIoResult = code; }

}  // namespace rt
