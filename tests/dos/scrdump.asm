; SCRDUMP.COM FILE: writes the text screen to FILE, 4002 bytes:
;   4000 bytes of character, attribute pairs of the 80x25 screen of the
;   active page (B000h in mode 7, B800h otherwise, from the page start
;   offset at 40:4Eh), then the cursor of that page: column, row (40:50h).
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
        lea     dx, [si - 1]            ; the name ends at a blank or CR
.name:  lodsb
        cmp     al, ' '
        je      .end
        cmp     al, 9
        je      .end
        cmp     al, 0Dh
        jne     .name
.end:   mov     byte [si - 1], 0

        mov     ah, 3Ch                 ; create
        xor     cx, cx
        int     21h
        jc      fail
        mov     bx, ax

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
        mov     ah, 40h
        int     21h
        pop     ds
        jc      fail
        cmp     ax, 4000
        jne     fail

        mov     dx, cursor
        mov     cx, 2
        mov     ah, 40h
        int     21h
        jc      fail
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h

fail:   mov     ax, 4C01h
        int     21h

cursor: dw      0
