; FLAGCALL.COM FILE NAME: opens NAME (3D00h) twice, first with every flag
; that a program may set before a call set (carry, parity, auxiliary,
; zero, sign, interrupt, direction, overflow), then with all of them clear,
; closes it each time it opened, and writes to FILE the flags that each
; call came back with, those bits of them, as two hex words and CR LF:
; "XXXX XXXX". A DOS call keeps the caller's flags but the carry, which
; says whether it failed.
; Exit codes: 0 written; 1 FILE not written or no NAME.

        cpu     8086
        org     100h

CALLER_FLAGS    equ     0ED5h

        call    file_argument
        jc      not_written
        mov     [out_name], dx
        call    skip_blanks
        cmp     al, 0Dh
        je      not_written
        mov     [name], si
        call    end_word
        mov     di, text
        mov     ax, CALLER_FLAGS
        call    open_under
        mov     al, ' '
        stosb
        xor     ax, ax
        call    open_under
        mov     ax, 0A0Dh
        stosw
        mov     dx, [out_name]
        call    create_file
        jc      not_written
        mov     dx, text
        mov     cx, di
        sub     cx, dx
        call    write_all
        jc      not_written
        jmp     written

; In: AX = the flags for the call. Appends the flags it came back with, the
; bits of CALLER_FLAGS, at DI in hex.
open_under:
        push    ax
        mov     dx, [name]
        mov     ax, 3D00h
        popf
        int     21h
        pushf
        cld                             ; CF stays
        sti
        pop     dx
        jc      .hex
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.hex:   and     dx, CALLER_FLAGS
        mov     cx, 4
.digit: push    cx
        mov     cl, 4
        rol     dx, cl
        pop     cx
        mov     al, dl
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '0' - 10
.put:   stosb
        loop    .digit
        ret

%define HELPERS_DUMP
%include "helpers.inc"

out_name:       dw      0
name:           dw      0
text:           times 12 db 0
