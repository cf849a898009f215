; VELMAR.COM: the resident redirector of the tree file.
;
;   VELMAR X:   loads it for drive X: (any case, the colon may be left out)
;               and stays resident; the target starts as X:\TREEINFO.NCD.
;               A drive that DOS does not have is refused; one that the
;               CD-ROM extension does not report as a CD drive (INT 2Fh
;               150Bh) is taken, with a warning line
;   VELMAR      shows the watched drive and the current target
;   VELMAR /U   removes it from memory, unless a program loaded after it
;               has hooked INT 21h (it would then chain into freed memory)
;   VELMAR /?   shows how to call it; any other switch ("/X", "-U", "/U E:")
;               shows the same text and is refused
;
; Exit codes: 0 loaded, status or help shown, removed; 1 refused (already
; installed, not a drive letter A-Z, a drive DOS does not have, an unknown
; switch, not removed); 2 status or removal asked but no Velmar loaded.
;
; The resident part (the control block and the INT 21h hook) is
; resident.asm, included below at its place in the image; this file is
; the loader around it: the command line, the checks, hooking INT 21h and
; staying resident, the status, the removal and the messages.
;
; Messages are German in code page 437 (81h u-umlaut, 84h a-umlaut).
;
; Build: nasm -f bin -o VELMAR.COM velmar.asm (run in the output folder:
; the map file velmar.map gives RESIDENT_PARAGRAPHS for the size report).

        cpu     8086
        org     100h

[map symbols velmar.map]

; The installation check and the control block's layout, generated from
; src/redirector/control_block.h by the build (InstallationCheck,
; PresenceAnswer, HeaderOffset, DriveLetterOffset, TargetOffset,
; LowerNameOffset, UpperNameOffset, BlockSize, TargetCapacity,
; TreeFileNameSize, OwnTreeProbeName, HeaderMark, LowerTreeFileName,
; UpperTreeFileName, TreeFileStemLength).
%include "control_block.inc"

; The resident part's image in this file (its labels count from 0 in it),
; and the memory block it gets: the image and the scratch behind it.
; R(label): a label of the resident part as a number, its offset in the
; block.
%define R(label) (label - control_block)
; The prefix's command tail, whose 128 bytes take the loader's canonical
; name once the tail is read (the resident part's scratch lies in its own
; block, not here).
COMMAND_TAIL    equ     80h
RESIDENT_PARAGRAPHS equ (R(resident_end) + CANONICAL_SIZE + 15) / 16
; The loader keeps itself, the image and a stack of its own while it
; looks for the resident part's block.
LOADER_TOP      equ     image + R(resident_end) + 256
LOADER_PARAGRAPHS equ   (image - init + 100h + R(resident_end) + 256 + 15) / 16

init:
        mov     sp, LOADER_TOP
        mov     si, COMMAND_TAIL + 1    ; behind its length byte
        call    skip_blanks
        cmp     al, 0Dh
        je      status
        cmp     al, '/'
        je      switch
        cmp     al, '-'
        je      usage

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

        ; DOS must have the drive: it refuses the canonical name of "X:\"
        ; for a drive that it does not have, and reads no disc for it.
        mov     [drive_root], dl
        push    dx
        mov     si, drive_root
        mov     di, COMMAND_TAIL        ; read by now: 128 bytes for the answer
        mov     ah, 60h
        int     21h
        pop     dx
        jc      no_drive

        call    find_velmar
        jc      already

        ; Fill in the control block and the old vector in the image.
        push    cs                      ; the check may have left ES anywhere
        pop     es
        mov     [image + R(cb_drive)], dl
        mov     di, image + R(cb_target)
        mov     [di], dl
        mov     word [di + 1], ':\'
        add     di, 3
        mov     si, image + R(cb_upper)
        mov     cx, TreeFileNameSize
        cld
        rep     movsb
        mov     ax, 3521h
        int     21h
        mov     [image + R(old_int21)], bx
        mov     [image + R(old_int21) + 2], es

        ; The resident part into a block of its own, which owns itself and
        ; bears the program's name (DOS 4 and later show it).
        call    allocate
        mov     dx, msg_no_memory
        jc      not_removed
        mov     es, ax
        xor     di, di
        mov     si, image
        mov     cx, R(resident_end)
        rep     movsb
        dec     ax
        mov     es, ax                  ; its memory control block
        inc     ax
        mov     [es:1], ax
        mov     di, 8
        mov     si, block_name
        mov     cl, 8
        rep     movsb

        ; Hook INT 21h.
        push    ax
        push    ds
        mov     ds, ax
        mov     dx, R(int21_hook)
        mov     ax, 2521h
        int     21h
        pop     ds

        mov     dx, msg_loaded
        call    print
        pop     es
        xor     bx, bx                  ; the control block
        call    print_block

        ; A drive that the CD-ROM extension does not call a CD drive (or no
        ; extension at all: BX stays 0) gets a warning; it is watched all
        ; the same.
        mov     ax, 150Bh
        xor     bx, bx
        mov     cl, [image + R(cb_drive)]
        sub     cl, 'A'
        xor     ch, ch
        int     2Fh
        cmp     bx, 0ADADh
        jne     .warn
        or      ax, ax
        jnz     .done
.warn:  mov     dx, msg_warning
        call    print
        mov     dl, [image + R(cb_drive)]
        call    print_char
        mov     dx, msg_no_cd
        call    print
        ; The loader ends as any program: DOS frees its prefix and its
        ; environment and closes its handles (a redirected output,
        ; VELMAR E: > FILE, is complete when the prompt returns).
.done:  mov     ax, 4C00h
        int     21h

; Out: AX = the segment of a new block of RESIDENT_PARAGRAPHS, CF set when
; there is none. In upper memory when DOS's chain links the upper memory
; blocks in (LOADHIGH links them for the program it loads); otherwise, or
; when none is free, at the top of conventional memory, so that the
; memory below (this program's own, once it ends) stays in one piece. The
; allocation strategy and the link state are put back.
allocate:
        push    cs
        pop     es
        mov     bx, LOADER_PARAGRAPHS   ; first keep only the loader
        mov     ah, 4Ah
        int     21h
        mov     ax, 5800h
        int     21h
        mov     [old_strategy], ax
        mov     ax, 5802h
        int     21h
        jc      .low                    ; a DOS without upper memory blocks
        mov     [old_link], al
        mov     bx, 41h                 ; best fit, upper memory only
        cmp     al, 1
        je      .try
.low:   mov     ax, 5803h               ; upper memory out of the chain
        xor     bx, bx
        int     21h
        mov     bx, 2                   ; last fit
.try:   push    bx
        mov     ax, 5801h
        int     21h
        mov     bx, RESIDENT_PARAGRAPHS
        mov     ah, 48h
        int     21h
        pop     bx
        jnc     .done
        cmp     bl, 2
        jne     .low
        stc
.done:  pushf
        push    ax
        mov     ax, 5803h
        mov     bl, [old_link]
        xor     bh, bh
        int     21h
        mov     ax, 5801h
        mov     bx, [old_strategy]
        int     21h
        pop     ax
        popf
        ret

status:
        call    find_velmar
        jnc     not_loaded
        mov     dx, msg_watching
        call    print
        call    print_block
        mov     ax, 4C00h
        int     21h

; "/U" or "/?", then nothing; any other switch gets the usage text.
switch:
        mov     dh, [si + 1]
        cmp     dh, 0Dh
        je      usage
        add     si, 2
        push    dx
        call    skip_blanks
        pop     dx
        cmp     al, 0Dh
        jne     usage
        cmp     dh, '?'
        je      help
        and     dh, 0DFh
        cmp     dh, 'U'
        jne     usage

        ; VELMAR /U: the copy that answers must be this build (the same
        ; block offset and resident code), and INT 21h must still lead to
        ; its hook.
        call    find_velmar
        jnc     not_loaded
        mov     dx, msg_other_build
        cmp     bx, R(control_block)
        jne     not_removed
        mov     si, image + R(resident_code)
        mov     di, R(resident_code)
        mov     cx, resident_code_end - resident_code
        cld
        repe    cmpsb
        jne     not_removed
        mov     dx, es                  ; the resident block
        push    es
        mov     ax, 3521h
        int     21h
        mov     ax, es
        pop     es
        cmp     bx, R(int21_hook)
        jne     .hooked
        cmp     ax, dx
        je      .remove
.hooked:
        mov     dx, msg_hooked
        jmp     not_removed
.remove:
        ; Put back the vector it replaced, then free its block.
        push    ds
        lds     dx, [es:R(old_int21)]
        mov     ax, 2521h
        int     21h
        pop     ds
        mov     ah, 49h
        int     21h
        mov     dx, msg_not_freed
        jc      not_removed
        mov     dx, msg_removed
        call    print
        mov     ax, 4C00h
        int     21h

not_removed:
        call    print
        mov     ax, 4C01h
        int     21h

help:   mov     dx, msg_help
        call    print
        mov     ax, 4C00h
        int     21h

usage:  mov     dx, msg_help
        jmp     not_removed

no_drive:
        push    dx
        mov     dx, msg_drive
        call    print
        pop     dx
        call    print_char
        mov     dx, msg_missing
        jmp     not_removed

not_loaded:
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

; The installation check, and the answer checked as Torvi checks it: the
; header not zero, the drive letter a letter, both names byte for byte.
; Out: CF = 1 and ES:BX = the control block of a Velmar; CF = 0 when
; nothing answers or the answer is not a Velmar's (another program's, or
; a damaged block). Keeps DX.
find_velmar:
        mov     ax, InstallationCheck
        xor     bx, bx
        mov     es, bx
        int     21h
        cmp     ax, PresenceAnswer
        jne     .no
        mov     al, [es:bx + HeaderOffset]      ; byte by byte: never a word
        or      al, [es:bx + HeaderOffset + 1]  ; across the segment's end
        or      al, [es:bx + HeaderOffset + 2]
        or      al, [es:bx + HeaderOffset + 3]
        jz      .no
        mov     al, [es:bx + DriveLetterOffset]
        and     al, 0DFh
        cmp     al, 'A'
        jb      .no
        cmp     al, 'Z'
        ja      .no
        cld
        mov     si, image + R(cb_lower)
        lea     di, [bx + LowerNameOffset]
        mov     cx, TreeFileNameSize
        repe    cmpsb
        jne     .no
        mov     si, image + R(cb_upper)
        lea     di, [bx + UpperNameOffset]
        mov     cx, TreeFileNameSize
        repe    cmpsb
        jne     .no
        stc
        ret
.no:    clc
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

; In: ES:BX = control block. Prints "X:, Ziel: <target>" and a line end;
; at most 64 characters of the target.
print_block:
        mov     dl, [es:bx + DriveLetterOffset]
        call    print_char
        mov     dx, msg_target
        call    print
        lea     si, [bx + TargetOffset]
        mov     cx, TargetCapacity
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
drive_root:     db      'X:\', 0
msg_drive:      db      'Laufwerk $'
msg_missing:    db      ': ist nicht vorhanden.', 13, 10, '$'
msg_warning:    db      'Warnung: Laufwerk $'
msg_no_cd:      db      ': ist kein CD-ROM-Laufwerk.', 13, 10, '$'
msg_removed:    db      'Velmar entfernt.', 13, 10, '$'
msg_hooked:     db      'Velmar nicht entfernt: ein sp', 84h, 'ter geladenes Programm h', 84h, 'ngt an INT 21h.', 13, 10, '$'
msg_other_build: db     'Velmar nicht entfernt: eine andere Version ist geladen.', 13, 10, '$'
msg_not_freed:  db      'Velmar abgeh', 84h, 'ngt, sein Speicher aber nicht freigegeben.', 13, 10, '$'
msg_no_memory:  db      'Velmar nicht geladen: zu wenig Speicher.', 13, 10, '$'
block_name:     db      'VELMAR', 0, 0
old_strategy:   dw      0
old_link:       db      0
msg_help:       db      'Velmar leitet X:\TREEINFO.NCD auf das eingestellte Ziel um.', 13, 10
                db      '  VELMAR X:   l', 84h, 'dt Velmar f', 81h, 'r Laufwerk X:', 13, 10
                db      '  VELMAR      zeigt Laufwerk und Ziel', 13, 10
                db      '  VELMAR /U   entfernt Velmar aus dem Speicher', 13, 10, '$'

; ---------------------------------------------------------------------------
; The resident part, copied into its block by the loader.

        align   16
image:

section resident align=16 follows=.text vstart=0
%include "resident.asm"
