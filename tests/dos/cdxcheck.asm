; CDXCHECK.COM FILE: asks the CD-ROM extension (INT 2Fh, AH = 15h) what it
; offers and writes its answers to FILE, five little-endian words:
;   AX = 1500h (installation check, BX = 0 on entry): BX drives, CX first drive
;   AX = 150Ch (version):                             BX (0 when nothing answers)
;   AX = 150Bh, CX = first drive (drive check):       AX (0: not a CD drive), BX (ADADh)
; The drive check is skipped (both words 0) when no drive was reported.
; Exit code 0 when written, 1 otherwise.

        cpu     8086
        org     100h

        mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        cmp     al, 9
        je      .skip
        cmp     al, 0Dh
        je      fail
        lea     dx, [si - 1]
.name:  lodsb
        cmp     al, ' '
        je      .end
        cmp     al, 9
        je      .end
        cmp     al, 0Dh
        jne     .name
.end:   mov     byte [si - 1], 0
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
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      fail
        mov     bx, ax
        mov     dx, answers
        mov     cx, 10
        mov     ah, 40h
        int     21h
        jc      fail
        cmp     ax, 10
        jne     fail
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h

fail:   mov     ax, 4C01h
        int     21h

answers:    times 5 dw 0
