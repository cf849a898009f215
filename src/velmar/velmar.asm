; VELMAR.COM: the resident redirector of the tree file.
;
;   VELMAR X:   loads it for drive X: (any case, the colon may be left out)
;               and stays resident; the target starts as X:\TREEINFO.NCD
;   VELMAR      shows the watched drive and the current target
;
; Exit codes: 0 loaded or status shown; 1 refused (already installed, or
; the drive is not a letter A-Z); 2 status asked but not loaded.
;
; Resident part: the program segment prefix, the control block and the
; INT 21h hook. The hook answers the installation check
;     AX = 20CDh, BX = 0, ES = 0  ->  AX = 4D56h, ES:BX = control block
; and passes every other call on to the previous INT 21h handler.
;
; Messages are German in code page 437 (81h is u-umlaut).
;
; Build: nasm -f bin -o VELMAR.COM velmar.asm (run in the output folder:
; the map file velmar.map gives RESIDENT_PARAGRAPHS for the size report).

        cpu     8086
        org     100h

[map symbols velmar.map]

CHECK_AX        equ     20CDh
PRESENT_AX      equ     4D56h           ; 'VM'
TARGET_SIZE     equ     65

start:
        jmp     init

; ---------------------------------------------------------------------------
; Resident part.

        align   2
; The control block, 96 bytes; its layout is shared with the programs.
control_block:
cb_header:      db      'VLMR'                  ; +0, 4: Velmar's own mark
cb_drive:       db      0                       ; +4, 1: drive letter, upper case
cb_target:      times TARGET_SIZE db 0          ; +5, 65: full path, zero-terminated
cb_lower:       db      'treeinfo.ncd', 0       ; +70, 13
cb_upper:       db      'TREEINFO.NCD', 0       ; +83, 13
control_block_end:

%if control_block_end - control_block != 96
%error control block must be 96 bytes
%endif
%if cb_target - control_block != 5 || cb_lower - control_block != 70 || cb_upper - control_block != 83
%error control block field offsets
%endif

old_int21:      dd      0

int21_hook:
        cmp     ax, CHECK_AX
        jne     .chain
        or      bx, bx
        jne     .chain
        push    ax
        mov     ax, es
        or      ax, ax
        pop     ax
        jne     .chain
        mov     ax, PRESENT_AX
        push    cs
        pop     es
        mov     bx, control_block
        iret
.chain:
        ; The redirection of the tree file (open and attribute calls on
        ; exactly X:\TREEINFO.NCD or x:\treeinfo.ncd, sent to the target
        ; instead) belongs here, before the call is passed on.
        jmp     far [cs:old_int21]

resident_end:

RESIDENT_PARAGRAPHS equ (resident_end - $$ + 100h + 15) / 16

; ---------------------------------------------------------------------------
; Transient part: runs once and is given back to DOS.

init:
        mov     si, 81h                 ; command tail
        call    skip_blanks
        cmp     al, 0Dh
        je      status

        ; The argument: one letter, an optional colon, then nothing.
        and     al, 0DFh                ; upper case (non-letters stay non-letters)
        cmp     al, 'A'
        jb      bad_drive
        cmp     al, 'Z'
        ja      bad_drive
        mov     dl, al
        inc     si
        cmp     byte [si], ':'
        jne     .no_colon
        inc     si
.no_colon:
        push    dx
        call    skip_blanks
        pop     dx
        cmp     al, 0Dh
        jne     bad_drive

        call    installed
        jc      already

        ; Fill in the control block.
        mov     [cb_drive], dl
        mov     di, cb_target
        mov     [di], dl
        mov     word [di + 1], ':\'
        add     di, 3
        push    cs                      ; the check left ES = 0
        pop     es
        mov     si, cb_upper
        mov     cx, 13
        cld
        rep     movsb

        ; Hook INT 21h.
        mov     ax, 3521h
        int     21h
        mov     [old_int21], bx
        mov     [old_int21 + 2], es
        mov     dx, int21_hook
        mov     ax, 2521h
        int     21h

        ; Give back the environment block.
        mov     es, [2Ch]
        mov     ah, 49h
        int     21h
        mov     word [2Ch], 0

        mov     dx, msg_loaded
        call    print
        push    cs
        pop     es
        mov     bx, control_block
        call    print_block
        mov     dx, RESIDENT_PARAGRAPHS
        mov     ax, 3100h
        int     21h

status:
        call    installed
        jnc     .not_loaded
        mov     dx, msg_watching
        call    print
        call    print_block
        mov     ax, 4C00h
        int     21h
.not_loaded:
        mov     dx, msg_not_loaded
        call    print
        mov     ax, 4C02h
        int     21h

already:
        mov     dx, msg_already
        call    print
        mov     ax, 4C01h
        int     21h

bad_drive:
        mov     dx, msg_bad_drive
        call    print
        mov     ax, 4C01h
        int     21h

; Installation check. Out: CF = 1 and ES:BX = control block when a Velmar
; answers; CF = 0 otherwise.
installed:
        mov     ax, CHECK_AX
        xor     bx, bx
        mov     es, bx
        int     21h
        cmp     ax, PRESENT_AX
        jne     .no
        stc
        ret
.no:
        clc
        ret

; In: SI in the command tail. Out: SI at the first non-blank, AL = it.
skip_blanks:
        lodsb
        cmp     al, ' '
        je      skip_blanks
        cmp     al, 9
        je      skip_blanks
        dec     si
        ret

; In: DS:DX = '$'-terminated text.
print:
        mov     ah, 09h
        int     21h
        ret

; In: ES:BX = control block. Prints "X:, Ziel: <target>" and a line end.
print_block:
        mov     dl, [es:bx + 4]
        call    print_char
        mov     dx, msg_target
        call    print
        lea     si, [bx + 5]
        mov     cx, TARGET_SIZE - 1
.next:
        mov     dl, [es:si]
        or      dl, dl
        je      .done
        call    print_char
        inc     si
        loop    .next
.done:
        mov     dx, msg_newline
        jmp     print

; In: DL = character.
print_char:
        mov     ah, 02h
        int     21h
        ret

msg_loaded:     db      'Velmar geladen f', 81h, 'r Laufwerk $'
msg_watching:   db      'Velmar ', 81h, 'berwacht Laufwerk $'
msg_target:     db      ':, Ziel: $'
msg_newline:    db      13, 10, '$'
msg_not_loaded: db      'Velmar ist nicht geladen.', 13, 10, '$'
msg_already:    db      'Velmar ist bereits installiert.', 13, 10, '$'
msg_bad_drive:  db      'Ung', 81h, 'ltige Laufwerksangabe. Aufruf: VELMAR X:', 13, 10, '$'
