; CBDUMP.COM FILE: asks for Velmar with the installation check and writes
; the 96 bytes of its control block to FILE.
; Exit codes: 0 written; 1 no answer or FILE not written; 2 the check
; answered although BX or ES was not 0 (the hook must pass such calls on).

        cpu     8086
        org     100h

        ; A look-alike call with BX = 1, then with ES = 1: not the check.
        mov     ax, 20CDh
        mov     bx, 1
        xor     cx, cx
        mov     es, cx
        int     21h
        cmp     ax, 4D56h
        je      wrong
        mov     ax, 20CDh
        xor     bx, bx
        mov     cx, 1
        mov     es, cx
        int     21h
        cmp     ax, 4D56h
        je      wrong

        mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        cmp     al, 0Dh
        je      fail
        lea     dx, [si - 1]
.name:  lodsb
        cmp     al, ' '
        je      .end
        cmp     al, 0Dh
        jne     .name
.end:   mov     byte [si - 1], 0

        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      fail
        mov     [handle], ax

        mov     ax, 20CDh
        xor     bx, bx
        mov     es, bx
        int     21h
        cmp     ax, 4D56h
        jne     fail

        push    ds
        push    es
        pop     ds
        mov     dx, bx
        mov     bx, [cs:handle]
        mov     cx, 96
        mov     ah, 40h
        int     21h
        pop     ds
        jc      fail
        cmp     ax, 96
        jne     fail
        mov     bx, [handle]
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h

fail:   mov     ax, 4C01h
        int     21h
wrong:  mov     ax, 4C02h
        int     21h

handle: dw      0
