; HOG.COM N: stays resident holding all free memory but N KiB, which it
; leaves as one free block at the top of conventional memory (N from 1 to
; 600, decimal). So the next program gets a block of about N KiB, less its
; environment block and two memory control blocks.
;
; It shrinks its own block to the prefix and this code, then allocates
; every free block, largest first (INT 21h 48h with BX = FFFFh gives the
; size of the largest), until none is left, and gives back the top N KiB of
; the block that follows its own (the rest of conventional memory): that
; block is shrunk to leave N x 64 paragraphs free behind it. The blocks
; stay its own when it ends with INT 21h 31h.
; Exit code: 0 resident; 1 (nothing resident) for a bad N or when less
; than N KiB are free.

        cpu     8086
        org     100h

FAIL_CODE       equ     1

        mov     sp, stack_top
        ; N, decimal, behind blanks.
        mov     si, 81h
        call    skip_blanks
        inc     si                      ; AL = its first byte
        xor     bx, bx                  ; N
        mov     cx, 0                   ; digits
.digit: sub     al, '0'
        cmp     al, 9
        ja      .number_end
        mov     ah, 0
        xchg    ax, bx
        mov     dx, 10
        mul     dx
        add     bx, ax
        inc     cx
        cmp     bx, 600
        ja      bad_number
        lodsb
        jmp     .digit
.number_end:
        add     al, '0'
        cmp     al, 0Dh
        je      .number_done
        cmp     al, ' '
        jne     bad_number
.number_done:
        jcxz    bad_number
        or      bx, bx
        jz      bad_number
        mov     cl, 6                   ; KiB to paragraphs
        shl     bx, cl
        mov     [keep_free], bx

        ; Only the prefix and this code.
        call    own_block
        mov     ax, cs
        add     ax, OWN_PARAGRAPHS + 1  ; behind our block and its successor's MCB
        mov     [neighbour], ax

.take:  mov     bx, 0FFFFh
        mov     ah, 48h
        int     21h                     ; fails; BX = the largest free block
        or      bx, bx
        jz      .taken
        mov     ah, 48h
        int     21h
        jc      .taken
        cmp     ax, [neighbour]
        jne     .take
        mov     [neighbour_size], bx
        jmp     .take
.taken:
        ; Shrink the block behind ours so that N KiB are free behind it.
        mov     dx, msg_short
        mov     bx, [neighbour_size]
        sub     bx, [keep_free]
        jbe     fail
        dec     bx                      ; the free block's MCB
        jz      fail
        mov     es, [neighbour]
        mov     ah, 4Ah
        int     21h
        mov     dx, msg_memory
        jc      fail

        mov     dx, OWN_PARAGRAPHS
        mov     ax, 3100h
        int     21h

bad_number:
        mov     dx, msg_usage
        jmp     fail

%define HELPERS_FAIL
%include "helpers.inc"

msg_usage:  db      "HOG: Aufruf: HOG N (KiB, 1 bis 600)", 13, 10, "$"
msg_memory: db      "HOG: Speicherfehler", 13, 10, "$"
msg_short:  db      "HOG: weniger frei als verlangt", 13, 10, "$"

keep_free:      dw      0
neighbour:      dw      0
neighbour_size: dw      0

            align   2
            times 128 db 0
stack_top:
