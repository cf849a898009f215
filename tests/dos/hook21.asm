; HOOK21.COM [FILE | @SEG]: stays resident with a hook on INT 21h that
; passes every call on, as any program does that a user loads after
; Velmar. With an argument it also answers Velmar's installation check
; (AX = 20CDh, BX = 0, ES = 0) with AX = 4D56h, as a foreign program or a
; damaged one would:
;   FILE   ES:BX at a copy of the 96 bytes read from FILE
;   @SEG   ES:BX = SEG:0000, SEG in hex (B800 screen memory, F000 the ROM)
; Exit codes: 0 resident; 1 nothing resident (bad argument, FILE not read
; or shorter than 96 bytes).

        cpu     8086
        org     100h

%include "control_block.inc"

        jmp     start

old21:          dd      0
answer:         dw      0, 0            ; offset, segment; segment 0: no answer
block:          times BlockSize db 0

hook:   cmp     ax, InstallationCheck
        jne     .chain
        cmp     word [cs:answer + 2], 0
        je      .chain
        or      bx, bx
        jne     .chain
        push    ax
        mov     ax, es
        or      ax, ax
        pop     ax
        jne     .chain
        mov     ax, PresenceAnswer
        les     bx, [cs:answer]
        iret
.chain: jmp     far [cs:old21]

resident_end:
RESIDENT_PARAGRAPHS equ (resident_end - $$ + 100h + 15) / 16

start:  mov     si, 81h
        call    skip_blanks
        cmp     al, 0Dh
        je      .hook
        cmp     al, '@'
        je      .segment
        ; FILE: its first 96 bytes.
        call    file_argument
        mov     ax, 3D00h
        int     21h
        jc      refused
        mov     bx, ax
        mov     dx, block
        mov     cx, BlockSize
        mov     ah, 3Fh
        int     21h
        jc      refused
        cmp     ax, BlockSize
        jne     refused
        mov     ah, 3Eh
        int     21h
        mov     word [answer], block
        mov     [answer + 2], cs
        jmp     .hook
.segment:
        inc     si
        xor     dx, dx
        mov     cx, 4
.digit: lodsb
        sub     al, '0'
        cmp     al, 9
        jbe     .add
        and     al, 0DFh            ; 'a'-'0' and 'A'-'0' alike
        sub     al, 'A' - '0'
        cmp     al, 5
        ja      refused
        add     al, 10
.add:   push    cx
        mov     cl, 4
        shl     dx, cl
        pop     cx
        or      dl, al
        loop    .digit
        or      dx, dx
        jz      refused
        mov     [answer + 2], dx

.hook:  mov     al, 21h
        mov     dx, hook
        mov     di, old21
        jmp     stay_resident

refused:
        mov     ax, 4C01h
        int     21h

%define HELPERS_WORDS
%define HELPERS_RESIDENT
%include "helpers.inc"
