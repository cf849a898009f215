; KEYS.COM W W ...: stores keystrokes in the keyboard buffer through INT 16h
; function 05h, in order. Each W is a hexadecimal word scan:character, for
; example 1C0D for Enter, 011B for Esc, 3B00 for F1, 1E61 for 'a'. The
; buffer holds 15 keys.
; Exit code 0 when every key was stored; 1 for a word that is not hex or
; when the buffer was full (the keys before it stay stored).

        cpu     8086
        org     100h

        mov     si, 81h
next:   call    skip_blanks
        cmp     al, 0Dh
        je      done
        inc     si                      ; AL = the first digit
        xor     cx, cx                  ; the word
        xor     bx, bx                  ; digits seen
.digit:
        cmp     al, '0'
        jb      fail
        cmp     al, '9'
        jbe     .decimal
        and     al, 0DFh
        cmp     al, 'A'
        jb      fail
        cmp     al, 'F'
        ja      fail
        sub     al, 'A' - 10
        jmp     .add
.decimal:
        sub     al, '0'
.add:   inc     bx
        cmp     bx, 4
        ja      fail
        push    ax
        mov     ax, cx
        mov     cl, 4
        shl     ax, cl
        mov     cx, ax
        pop     ax
        or      cl, al
        lodsb
        cmp     al, ' '
        je      .store
        cmp     al, 9
        je      .store
        cmp     al, 0Dh
        jne     .digit
.store: dec     si                      ; see the separator again
        mov     ah, 05h
        int     16h
        or      al, al
        jne     fail                    ; AL = 1: buffer full
        jmp     next

done:   mov     ax, 4C00h
        int     21h
fail:   mov     ax, 4C01h
        int     21h

%include "helpers.inc"
