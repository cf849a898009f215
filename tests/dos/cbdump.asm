; CBDUMP.COM FILE: asks for Velmar with the installation check and writes
; the 96 bytes of its control block to FILE.
; Exit codes: 0 written; 1 no answer or FILE not written; 2 the check
; answered although BX or ES was not 0 (the hook must pass such calls on).

        cpu     8086
        org     100h

%include "control_block.inc"

        ; A look-alike call with BX = 1, then with ES = 1: not the check.
        mov     ax, InstallationCheck
        mov     bx, 1
        xor     cx, cx
        mov     es, cx
        int     21h
        cmp     ax, PresenceAnswer
        je      wrong
        mov     ax, InstallationCheck
        xor     bx, bx
        mov     cx, 1
        mov     es, cx
        int     21h
        cmp     ax, PresenceAnswer
        je      wrong

        call    file_argument
        jc      not_written
        call    create_file
        jc      not_written
        mov     [handle], bx

        mov     ax, InstallationCheck
        xor     bx, bx
        mov     es, bx
        int     21h
        cmp     ax, PresenceAnswer
        jne     not_written

        push    ds
        push    es
        pop     ds
        mov     dx, bx
        mov     bx, [cs:handle]
        mov     cx, BlockSize
        call    write_all
        pop     ds
        jc      not_written
        mov     bx, [handle]
        jmp     written

wrong:  mov     ax, 4C02h
        int     21h

%define HELPERS_DUMP
%include "helpers.inc"

handle: dw      0
