// Revision 3.00's single-line field editor: a text of up to 255
// characters edited in a field of a given width at the cursor, with
// scrolling, insert or overwrite typing (the keyboard BIOS's insert
// state), word-wise moves, the initial text on PgUp and PgDn, and a
// caller's acceptance test on Enter.
#pragma once

#include <stdint.h>

#include "console/console.h"

namespace console {

// Decides on Enter whether the edit ends; it may change the text. `a` and
// `b` are the caller's own values, handed on unchanged.
using AcceptFunction = bool (*)(ShortString& result, uint16_t a, uint16_t b);

// Edit reaches the other three operations only through the table of
// virtual operations, so a derived type can draw the field, find its
// origin or place the cursor in its own way. The slots are in this order.
class FieldEditor {
public:
    constexpr FieldEditor() = default;

    // Edits `initial` in a field of `width` cells that starts at the
    // cursor; returns the text once `accept` said yes.
    virtual ShortString Edit(ShortString initial, uint8_t width, AcceptFunction accept, uint16_t a, uint16_t b);
    // Draws `text` cut or padded to `width` at x, y and puts the cursor
    // `cursorColumn` cells right of x. `active` is off for the last drawing.
    virtual void ShowField(uint16_t x, uint16_t y, const ShortString& text, uint8_t cursorColumn, uint8_t width,
                           bool active);
    // The cursor's window-relative, 1-based position.
    virtual void GetFieldOrigin(uint16_t& x, uint16_t& y);
    virtual void PlaceCursor(uint16_t x, uint16_t y);
};

// The module's one instance. It needs no run-time construction: its link
// to the table of virtual operations is in place when the program is
// loaded, and nothing is torn down at the end.
extern FieldEditor FieldEditorInstance;

}  // namespace console
