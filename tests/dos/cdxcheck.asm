; CDXCHECK.COM FILE: asks the CD-ROM extension (INT 2Fh, AH = 15h) what it
; offers and writes its answers to FILE, five little-endian words:
;   AX = 1500h (installation check, BX = 0 on entry): BX drives, CX first drive
;   AX = 150Ch (version):                             BX (0 when nothing answers)
;   AX = 150Bh, CX = first drive (drive check):       AX (0: not a CD drive), BX (ADADh)
; The drive check is skipped (both words 0) when no drive was reported.
; Exit code 0 when written, 1 otherwise.

        cpu     8086
        org     100h

        call    file_argument
        jc      not_written
        push    dx

        mov     ax, 1500h
        xor     bx, bx
        xor     cx, cx
        int     2Fh
        mov     [answers], bx
        mov     [answers + 2], cx

        mov     ax, 150Ch
        xor     bx, bx
        int     2Fh
        mov     [answers + 4], bx

        cmp     word [answers], 0
        je      .write
        mov     ax, 150Bh
        xor     bx, bx
        mov     cx, [answers + 2]
        int     2Fh
        mov     [answers + 6], ax
        mov     [answers + 8], bx

.write: pop     dx
        call    create_file
        jc      not_written
        mov     dx, answers
        mov     cx, 10
        call    write_all
        jc      not_written
        jmp     written

%define HELPERS_DUMP
%include "helpers.inc"

answers:    times 5 dw 0
