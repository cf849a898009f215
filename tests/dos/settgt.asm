; SETTGT.COM [/N] TEXT: writes TEXT, the rest of the command line behind
; the blanks, into the target of the control block that the installation
; check returns, as Torvi does: with interrupts off, then a zero byte.
; With /N no zero byte follows (65 characters then fill the whole field,
; a target that the redirector must cut at 64). An empty TEXT leaves an
; empty target.
; Exit codes: 0 written; 1 nothing answers the check; 2 TEXT too long
; (more than 64 characters, more than 65 with /N).

        cpu     8086
        org     100h

%include "control_block.inc"

FIELD_SIZE      equ     65

        mov     si, 81h
        call    skip_blanks
        cmp     al, '/'
        jne     .text
        mov     al, [si + 1]
        and     al, 0DFh
        cmp     al, 'N'
        jne     .text
        mov     al, [si + 2]
        cmp     al, ' '
        je      .no_zero
        cmp     al, 9
        je      .no_zero
        cmp     al, 0Dh
        jne     .text
.no_zero:
        mov     byte [zero], 0
        add     si, 2
        call    skip_blanks
.text:  ; TEXT runs from SI to the CR.
        mov     di, si
        mov     cx, 0
.length:
        cmp     byte [di], 0Dh
        je      .measured
        inc     di
        inc     cx
        jmp     .length
.measured:
        mov     dx, FIELD_SIZE - 1
        cmp     byte [zero], 0
        jne     .limit
        inc     dx
.limit: cmp     cx, dx
        ja      too_long

        mov     ax, InstallationCheck
        xor     bx, bx
        mov     es, bx
        int     21h
        cmp     ax, PresenceAnswer
        jne     absent
        lea     di, [bx + TargetOffset]
        cld
        cli
        rep     movsb
        cmp     byte [zero], 0
        je      .done
        mov     byte [es:di], 0
.done:  sti
        mov     ax, 4C00h
        int     21h

absent: mov     ax, 4C01h
        int     21h
too_long:
        mov     ax, 4C02h
        int     21h

%include "helpers.inc"

zero:   db      1
