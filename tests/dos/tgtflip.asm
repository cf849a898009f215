; TGTFLIP.COM A B: writes target A into the control block that the
; installation check returns, stays resident and, at every timer tick (INT
; 1Ch), writes the other one of A and B, as Torvi writes a target:
; interrupts off, the characters, a zero byte. So a program's accesses to
; the tree file meet a target that keeps being rewritten under them.
; Exit codes: 0 resident; 1 nothing resident (no answer to the check, or
; not two words of at most 64 characters).

        cpu     8086
        org     100h

%include "control_block.inc"

TARGET_SIZE     equ     65

        jmp     start

old1c:          dd      0
target:         dd      0               ; the block's target field
flip:           db      0
first:          times TARGET_SIZE db 0
second:         times TARGET_SIZE db 0

tick:   call    write_next
        jmp     far [cs:old1c]

; Writes the other target into the block. Keeps every register.
write_next:
        push    ax
        push    si
        push    di
        push    ds
        push    es
        pushf
        cld
        push    cs
        pop     ds
        mov     si, first
        xor     byte [flip], 1
        jnz     .write
        mov     si, second
.write: les     di, [target]
        cli
.copy:  lodsb
        stosb
        or      al, al
        jnz     .copy
        popf
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     ax
        ret

resident_end:
RESIDENT_PARAGRAPHS equ (resident_end - $$ + 100h + 15) / 16

start:  mov     si, 81h
        mov     di, first
        call    copy_word
        jc      refused
        mov     di, second
        call    copy_word
        jc      refused

        mov     ax, InstallationCheck
        xor     bx, bx
        mov     es, bx
        int     21h
        cmp     ax, PresenceAnswer
        jne     refused
        add     bx, 5
        mov     [target], bx
        mov     [target + 2], es
        call    write_next              ; A from now on, B at the next tick

        mov     al, 1Ch
        mov     dx, tick
        mov     di, old1c
        jmp     stay_resident

refused:
        mov     ax, 4C01h
        int     21h

; The next word of the tail at SI into DI, with a zero byte. CF set when
; there is none or it is longer than 64 characters.
copy_word:
        call    skip_blanks
        cmp     al, 0Dh
        je      .none
        mov     cx, TARGET_SIZE     ; 64 characters and what ends them
.copy:  lodsb
        cmp     al, ' '
        je      .end
        cmp     al, 9
        je      .end
        cmp     al, 0Dh
        je      .last
        stosb
        loop    .copy
.none:  stc
        ret
.last:  dec     si                      ; the CR ends the next word too
.end:   mov     byte [di], 0
        clc
        ret

%define HELPERS_RESIDENT
%include "helpers.inc"
