// CONOPS.COM: the console operations that neither program calls (3.00's
// mode, line, window, cursor and colour operations, the delay, the
// speaker and the field editor) run as 16-bit code, so that DOSBox's
// screen and the simulated PC's can be compared cell by cell, character
// and attribute (tests/dos/test_console.py). The field editor's keys come
// typed ahead. Exit code 0.
//
// The same source is the host executable conops (console_ops_host.cpp),
// and the real binary runs against it on the simulated PC
// (tests/emu/real_binary_test.cpp).
#include <stdint.h>

#include "console/console.h"
#include "console/field_editor.h"
#include "pc/machine.h"
#include "rt/program.h"
#include "rt/text_file.h"
#include "tools/tools.h"

namespace {

using rt::LineEnd;
using rt::Output;
using rt::Write;

// The second Enter of the run is refused, so that editing goes on after it.
uint8_t enters;
bool Accept(rt::ShortString&, uint16_t, uint16_t) { return ++enters != 2; }

// Row 1: each colour operation on a word of its own.
void Colours() {
    console::SetForeground(14 + 128);
    Write(Output) << "gelb ";
    console::SetBackground(1);
    Write(Output) << "blau ";
    console::DimText();
    Write(Output) << "dunkel ";
    console::BrightText();
    Write(Output) << "hell ";
    console::SetForeground(0x1C);
    Write(Output) << "blink";
    console::NormalText();
    Write(Output) << " normal" << LineEnd;
}

// Columns 11 to 30, rows 4 to 9: cleared in cyan, filled until it
// scrolls, a line that wraps, a line inserted and one deleted, the cursor
// moved and read back; invalid windows and moves change nothing.
void Window() {
    console::SetWindow(11, 4, 30, 9);
    console::SetBackground(3);
    console::ClearWindow();
    for (int32_t line = 1; line <= 7; ++line) Write(Output) << "Zeile " << line << LineEnd;
    Write(Output) << "Ein Text, der umbricht";
    console::MoveCursor(3, 2);
    console::SetBackground(4);
    console::InsertLine();
    Write(Output) << "neu";
    console::MoveCursor(1, 4);
    console::DeleteLine();
    console::MoveCursor(21, 1);
    console::MoveCursor(0, 3);
    console::SetWindow(0, 1, 10, 10);
    console::SetWindow(1, 1, 81, 25);
    uint8_t column = console::CursorColumn(), row = console::CursorRow();
    Write(Output) << "S" << int32_t(column) << "Z" << int32_t(row);
    console::MoveCursor(15, 6);
    console::ClearToLineEnd();
    console::MoveCursor(1, 6);
    console::InsertLine();
    console::NormalText();
    console::SetWindow(1, 1, 80, 25);
}

void Sound() {
    console::DelayMs(0);
    console::DelayMs(20);
    console::SpeakerOn(1000);
    int32_t on = pc::InPort(0x61) & 3;
    console::SpeakerOn(440);
    console::SpeakerOn(18);
    console::SpeakerOff();
    int32_t off = pc::InPort(0x61) & 3;
    Write(Output) << "Pause, Ton " << on << " " << off << LineEnd;
}

void Edit(const char* initial, uint8_t width) {
    Write(Output) << "Feld: ";
    rt::ShortString result = console::FieldEditorInstance.Edit(rt::ShortString(initial), width, Accept, 1, 2);
    Write(Output) << LineEnd << "= " << result << "|" << LineEnd;
}

void Body() {
    console::SetTextMode(3);
    Write(Output) << "CONOPS" << LineEnd;
    Colours();
    Window();
    console::MoveCursor(1, 12);
    Sound();
    Edit("eins zwei drei", 8);
    Edit("Hallo", 10);
}

constexpr rt::ModuleStart Modules[] = {tools::StartTools, [] { console::InitConsole(console::Revision300); }};

}  // namespace

extern "C" void ConsoleOpsProgram() { rt::RunProgram(Modules, sizeof(Modules) / sizeof(Modules[0]), Body); }
