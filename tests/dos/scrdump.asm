; SCRDUMP.COM FILE: writes the text screen to FILE, 4002 bytes:
;   4000 bytes of character, attribute pairs of the 80x25 screen of the
;   active page (B000h in mode 7, B800h otherwise, from the page start
;   offset at 40:4Eh), then the cursor of that page: column, row (40:50h).
; Exit code 0 when written, 1 otherwise.

        cpu     8086
        org     100h

        call    file_argument
        jc      not_written
        call    create_file
        jc      not_written

        mov     ax, 40h
        mov     es, ax
        mov     cx, 0B800h
        cmp     byte [es:49h], 7        ; video mode
        jne     .colour
        mov     cx, 0B000h
.colour:
        mov     al, [es:62h]            ; active page
        xor     ah, ah
        shl     ax, 1
        add     ax, 50h
        mov     di, ax
        mov     ax, [es:di]             ; cursor: column, row
        mov     [cursor], ax
        mov     dx, [es:4Eh]            ; page start offset

        push    ds
        mov     ds, cx
        mov     cx, 4000
        call    write_all
        pop     ds
        jc      not_written

        mov     dx, cursor
        mov     cx, 2
        call    write_all
        jc      not_written
        jmp     written

%define HELPERS_DUMP
%include "helpers.inc"

cursor: dw      0
