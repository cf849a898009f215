// CDROMCHK.COM: starts the cdrom module as both programs do and shows what
// it found and what the drive answered, one line each, so that DOSBox's
// CD-ROM extension and the simulated PC's can be compared screen for screen:
// the drive query, the version, the state after the start, the drives it
// reports as CD drives, a device status,
// the audio disk information, a reset and a device status after it. Exit
// code 0.
//
// The same source is the host executable cdromchk (tests/dos/cdrom_check_host.cpp).
#include <stdint.h>

#include "cdrom/cdrom.h"
#include "rt/program.h"
#include "rt/text_file.h"
#include "tools/tools.h"

namespace {

using rt::LineEnd;
using rt::Output;
using rt::Write;

// `value` as `digits` hexadecimal digits and an "h".
const char* Hex(uint32_t value, uint8_t digits) {
    static char text[10];
    for (uint8_t i = 0; i < digits; ++i) text[i] = "0123456789ABCDEF"[(value >> (4 * (digits - 1 - i))) & 0xF];
    text[digits] = 'h';
    text[digits + 1] = '\0';
    return text;
}

// DeviceStatus as "  Status CODE FLAGS: text", the flags E (error), B
// (busy) and F (done) or "-" each.
void WriteStatus() {
    const cdrom::Status& s = cdrom::DeviceStatus;
    Write(Output) << "  Status " << int32_t(s.ErrorCode) << " " << (s.Error ? 'E' : '-') << (s.Busy ? 'B' : '-')
                  << (s.Done ? 'F' : '-') << ": " << cdrom::StatusText() << LineEnd;
}

void Body() {
    Write(Output) << "CDROMCHK" << LineEnd;
    uint16_t count = 0, first = 0;
    cdrom::QueryDrives(count, first);
    Write(Output) << "Laufwerke: " << int32_t(count) << ", erstes: " << int32_t(first) << LineEnd;
    Write(Output) << "Version: " << Hex(cdrom::GetExtensionVersion(), 4) << LineEnd;
    Write(Output) << "Start: CdDrive " << int32_t(cdrom::CdDrive) << ", CdDriveCount " << int32_t(cdrom::CdDriveCount)
                  << LineEnd;
    WriteStatus();
    // The drives that the extension reports as CD drives (150Bh), A: to
    // Z:; then the requests go to the first again.
    Write(Output) << "CD-Laufwerke:";
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (cdrom::SelectDrive(letter)) Write(Output) << ' ' << letter << ':';
    Write(Output) << LineEnd;
    cdrom::SelectDrive(static_cast<char>('A' + first));
    uint32_t bits = cdrom::GetDriveStatus();
    Write(Output) << "Geraetestatus: " << Hex(bits, 8) << LineEnd;
    WriteStatus();
    uint8_t lowest = 0, highest = 0;
    uint32_t leadOut = 0;
    cdrom::GetAudioDiskInfo(lowest, highest, leadOut);
    Write(Output) << "Audio: Spuren " << int32_t(lowest) << " bis " << int32_t(highest) << ", Auslauf "
                  << Hex(leadOut, 8) << LineEnd;
    WriteStatus();
    cdrom::ResetDrive();
    Write(Output) << "Reset" << LineEnd;
    WriteStatus();
    bits = cdrom::GetDriveStatus();
    Write(Output) << "Geraetestatus: " << Hex(bits, 8) << LineEnd;
    WriteStatus();
}

constexpr rt::ModuleStart Modules[] = {tools::StartTools, cdrom::DetectExtension};

}  // namespace

extern "C" void CdromCheckProgram() { rt::RunProgram(Modules, sizeof(Modules) / sizeof(Modules[0]), Body); }
