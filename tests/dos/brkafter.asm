; BRKAFTER.COM N: stays resident and, N timer ticks later (INT 1Ch, N from
; 1 to 65535, decimal), presses Ctrl-Break once, as the BIOS keyboard
; handler does when the key comes: it empties the keyboard buffer, sets the
; break flag (bit 7 of 40:71h), calls INT 1Bh and then stores the zero word
; in the buffer. A program that waits without reading keys or writing
; (LIDRA while the door opens, TORVI /CHANGE and /EJECT likewise) sees the
; break only through its own INT 1Bh handler; DOSBox itself never raises
; one. After that it only passes the ticks on.
; Exit codes: 0 resident; 1 nothing resident (N missing, not a number, or
; out of range).

        cpu     8086
        org     100h

BIOS_DATA       equ     40h
BUFFER_HEAD     equ     1Ah
BUFFER_TAIL     equ     1Ch
BREAK_FLAG      equ     71h
BUFFER_START    equ     80h             ; AT BIOS: the buffer's bounds
BUFFER_END      equ     82h
DEFAULT_START   equ     1Eh             ; a BIOS without them
DEFAULT_END     equ     3Eh

        jmp     start

old1c:          dd      0
countdown:      dw      0               ; ticks still to go; 0 once done

tick:   cmp     word [cs:countdown], 0
        je      .chain
        dec     word [cs:countdown]
        jnz     .chain
        call    ctrl_break
.chain: jmp     far [cs:old1c]

; Ctrl-Break as the keyboard handler gives it. Keeps every register.
ctrl_break:
        push    ax
        push    bx
        push    ds
        mov     ax, BIOS_DATA
        mov     ds, ax
        call    buffer_start
        mov     [BUFFER_HEAD], bx
        mov     [BUFFER_TAIL], bx
        or      byte [BREAK_FLAG], 80h
        int     1Bh
        ; Then the zero word at the tail, as the handler left it.
        mov     ax, BIOS_DATA
        mov     ds, ax
        mov     bx, [BUFFER_TAIL]
        mov     word [bx], 0
        add     bx, 2
        mov     ax, [BUFFER_END]
        or      ax, ax
        jnz     .end
        mov     ax, DEFAULT_END
.end:   cmp     bx, ax
        jb      .stored
        call    buffer_start
.stored:
        mov     [BUFFER_TAIL], bx
        pop     ds
        pop     bx
        pop     ax
        ret

; BX = the buffer's first word (DS = 40h).
buffer_start:
        mov     bx, [BUFFER_START]
        or      bx, bx
        jnz     .done
        mov     bx, DEFAULT_START
.done:  ret

resident_end:
RESIDENT_PARAGRAPHS equ (resident_end - $$ + 100h + 15) / 16

start:  mov     si, 81h
        call    skip_blanks
        call    decimal
        jc      refused
        call    skip_blanks
        cmp     al, 0Dh                 ; nothing behind N
        jne     refused
        mov     [countdown], dx

        mov     al, 1Ch
        mov     dx, tick
        mov     di, old1c
        jmp     stay_resident

refused:
        mov     ax, 4C01h
        int     21h

; The decimal number at SI, 1 to 65535, into DX; SI behind its last digit.
; CF set when there is no digit, the number is 0, or it does not fit.
decimal:
        xor     dx, dx
        xor     cx, cx                  ; digits read
.digit: mov     al, [si]
        sub     al, '0'
        cmp     al, 9
        ja      .end
        inc     si
        inc     cx
        xor     ah, ah
        mov     bx, ax
        mov     ax, 10
        mul     dx                      ; DX:AX = 10 x the number so far
        jc      .bad                    ; past 16 bits (CF with DX > 0)
        add     ax, bx
        jc      .bad
        mov     dx, ax
        jmp     .digit
.end:   jcxz    .bad
        or      dx, dx
        jz      .bad
        mov     al, [si]
        clc
        ret
.bad:   stc
        ret

%define HELPERS_RESIDENT
%include "helpers.inc"
