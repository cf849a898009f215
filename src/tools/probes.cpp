#include "tools/probes.h"

#include "pc/machine.h"
#include "rt/dos.h"

namespace probes {

namespace {

constexpr uint16_t NameBufferSize = 256;
constexpr uint8_t LongestDirectoryName = NameBufferSize - 5;  // room for "\NUL" and the zero byte
constexpr uint8_t EnvironmentKeyLength = 31;
constexpr uint16_t EnvironmentSegmentOffset = 0x2C;

// The zero-terminated name handed to DOS.
char nameBuffer[NameBufferSize];

// Copies `name` into the buffer from position 0; returns the next position.
uint16_t CopyName(const ShortString& name) {
    uint16_t length = name.Length();
    __builtin_memcpy(nameBuffer, name.Data(), length);
    return length;
}

}  // namespace

bool FileExists(const ShortString& name) {
    uint16_t end = CopyName(name);
    nameBuffer[end] = '\0';
    return rt::dos::NameCall(rt::dos::AttributesFunction, pc::AddressOf(nameBuffer)) == 0;
}

bool DirExists(const ShortString& name) {
    if (name.Length() > LongestDirectoryName) return false;
    uint16_t end = CopyName(name);
    if (name.IsEmpty() || name.Last() != '\\') nameBuffer[end++] = '\\';
    for (const char* device = "NUL"; *device != '\0'; ++device) nameBuffer[end++] = *device;
    nameBuffer[end] = '\0';
    uint16_t handle = 0;
    if (rt::dos::Open(pc::AddressOf(nameBuffer), rt::dos::AccessRead, handle) != 0) return false;
    rt::dos::CloseHandle(handle);
    return true;
}

void CloseIfOpen(rt::TextFile& file) {
    if (file.Mode == rt::ModeClosed) return;
    // The error that Close keeps for a file that is not open is dropped
    // with the rest.
    rt::Close(file);
    rt::SetIoResult(0);
}

ShortString GetEnv(const ShortString& name) {
    ShortString key;
    for (uint8_t i = 0; i < name.Length() && i < EnvironmentKeyLength; ++i) {
        char c = name[i];
        key.Append(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    key.Append('=');
    // One value for every return: it is built in the caller's place, not
    // copied there.
    ShortString value;

    pc::FarPtr entry{0, pc::ReadWord(pc::FarPtr{EnvironmentSegmentOffset, pc::PrefixSegment()})};
    // The block is a row of zero-terminated entries, ended by an empty one.
    // An entry that does not end within the segment ends the walk.
    while (pc::ReadByte(entry) != 0) {
        uint8_t matched = 0;
        while (matched < key.Length()) {
            uint8_t c = pc::ReadByte(entry.Plus(matched));
            if (c == 0 || c != static_cast<uint8_t>(key[matched])) break;
            ++matched;
        }
        pc::FarPtr next = entry;
        while (pc::ReadByte(next) != 0) {
            next = next.Plus(1);
            if (next.offset == 0) return value;
        }
        if (matched == key.Length()) {
            for (pc::FarPtr at = entry.Plus(matched); at.offset < next.offset; at = at.Plus(1))
                value.Append(static_cast<char>(pc::ReadByte(at)));
            return value;
        }
        entry = next.Plus(1);
        if (entry.offset == 0) break;
    }
    return value;
}

}  // namespace probes
