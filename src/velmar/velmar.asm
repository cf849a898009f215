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
; Resident part: the program segment prefix, the control block and the
; INT 21h hook. The hook answers the installation check
;     AX = 20CDh, BX = 0, ES = 0  ->  AX = 4D56h, ES:BX = control block
; and turns every call on the tree file in the root of the watched drive
; into the same call on the file that the block's target names at that
; moment: open (3Dh), extended open (6Ch), create (3Ch, 5Bh), get and set
; attributes (4300h, 4301h), delete (41h), find first (4Eh) and rename
; (56h, either name). The tree file is every name that DOS resolves to it:
; a name whose last part begins with TREEINFO in any case (the cheap test
; that lets every other call pass at once) is given to DOS's canonical name
; function (60h, through the previous handler), and its answer is compared
; in both forms that DOS gives on a drive of the CD-ROM extension:
; "X:\TREEINFO.NCD" (DOSBox) and "\\X.\A.\TREEINFO.NCD" (MS-DOS; any name
; between the two backslashes). So "X:TREEINFO.NCD", "X:/treeinfo.ncd",
; "X:\SUB\..\TREEINFO.NCD" and "TREEINFO.NCD" while X:\ is current are all
; the tree file. One spelling passes unchanged: a last part "TrEeInFo.nCd"
; exactly, with which Torvi asks whether the CD carries a tree file of its
; own. So does every call while the target is empty or names the drive's
; own tree file. The target is copied with interrupts off, at most 64
; characters, so a target that is being rewritten is never seen half-way
; and one without its zero byte is cut at 64. The call then goes to the
; previous handler with the name replaced; its results come back, the
; caller's registers otherwise unchanged. A missing target fails as DOS
; fails it. A redirected find first that succeeds shows "TREEINFO.NCD" as
; the name found (in the DTA), as does a find next that goes on with its
; search in the same DTA.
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

; The flags a DOS call returns: carry, parity, auxiliary, zero, sign,
; overflow. The caller keeps its own interrupt, trap and direction flags.
RESULT_FLAGS    equ     08D5h
HANDLES         equ     20              ; the handle table in the prefix
; Where DOS writes a canonical name, and then the target that a call goes
; on with: the prefix's command tail, 128 bytes that nothing uses once
; Velmar is resident (every program gets a DTA of its own).
CANONICAL       equ     80h
CANONICAL_SIZE  equ     128
redirected      equ     CANONICAL
DTA_NAME        equ     1Eh             ; the name found, in a find's DTA

start:
        jmp     init

; ---------------------------------------------------------------------------
; Resident part.

        align   2
; The control block, shared with the programs.
control_block:
cb_header:      db      HeaderMark              ; Velmar's own mark, never zero
cb_drive:       db      0                       ; drive letter, upper case
cb_target:      times TargetCapacity + 1 db 0   ; full path, zero-terminated
cb_lower:       db      LowerTreeFileName, 0
cb_upper:       db      UpperTreeFileName, 0
control_block_end:

%if control_block_end - control_block != BlockSize
%error control block size
%endif
%if cb_header - control_block != HeaderOffset || cb_drive - control_block != DriveLetterOffset
%error control block field offsets
%endif
%if cb_target - control_block != TargetOffset || cb_lower - control_block != LowerNameOffset || cb_upper - control_block != UpperNameOffset
%error control block field offsets
%endif
%if cb_upper - cb_lower != TreeFileNameSize || control_block_end - cb_upper != TreeFileNameSize
%error tree file name size
%endif

; The code from here to resident_code_end is compared by VELMAR /U with its
; own, to be sure that the copy it removes is this build.
resident_code:

; The INT 21h hook. It runs with interrupts off (as INT left them) until the
; previous handler takes the call, so the few bytes it keeps below
; (`which`, `redirected`, the canonical name) serve one call at a time; the
; DOS calls it makes on the way (60h, 2Fh) go to the previous handler.
int21_hook:
        cmp     ax, InstallationCheck
        je      answer_check
        cmp     ah, 3Dh
        je      by_dx
        cmp     ah, 4Eh
        je      find_first
        cmp     ah, 4Fh
        je      find_next
        cmp     ah, 3Ch
        je      by_dx
        cmp     ah, 5Bh
        je      by_dx
        cmp     ah, 41h
        je      by_dx
        cmp     ah, 56h
        je      by_dx_di
        cmp     ah, 6Ch
        je      by_si
        cmp     ah, 43h
        jne     chain
        cmp     al, 1
        jbe     by_dx
chain:  jmp     far [cs:old_int21]
answer_check:
        or      bx, bx
        jne     chain
        push    ax
        mov     ax, es
        or      ax, ax
        pop     ax
        jne     chain
        mov     ax, PresenceAnswer
        push    cs
        pop     es
        mov     bx, control_block
        iret

; Find first: a new search in the DTA, so the mark of a redirected one is
; gone; bit 3 of `which` has the name found renamed once it succeeds.
find_first:
        mov     word [cs:find_dta + 2], 0
        mov     byte [cs:which], 8
        jmp     by_dx.name

; The name at DS:DX (3Ch, 3Dh, 41h, 43h, 4Eh, 5Bh).
by_dx:  mov     byte [cs:which], 0
.name:  call    dx_name
        jmp     redirect

; The name at DS:SI (6Ch).
by_si:  call    tree_name
        mov     byte [cs:which], 4
        je      redirect
        jmp     chain

; Rename: the old name at DS:DX, the new one at ES:DI.
by_dx_di:
        mov     byte [cs:which], 0
        call    dx_name
        push    ds
        push    si
        push    es
        pop     ds
        mov     si, di
        call    tree_name
        pop     si
        pop     ds
        jne     redirect
        or      byte [cs:which], 2
        ; fall through

; Bits 0 to 2 of `which` say the names to replace: bit 0 DS:DX, bit 1
; ES:DI, bit 2 DS:SI. With none, or a target that leaves the call alone,
; the call passes unchanged.
redirect:
        test    byte [cs:which], 7
        jz      chain
        call    load_target
        je      chain
        push    ds
        push    dx
        push    es
        push    di
        push    si
        test    byte [cs:which], 1
        jz      .di
        push    cs
        pop     ds
        mov     dx, redirected
.di:    test    byte [cs:which], 2
        jz      .si
        push    cs
        pop     es
        mov     di, redirected
.si:    test    byte [cs:which], 4
        jz      .call
        push    cs
        pop     ds
        mov     si, redirected
.call:  pushf
        call    far [cs:old_int21]
        pop     si
        pop     di
        pop     es
        pop     dx
        pop     ds
        jc      result
        pushf
        test    byte [cs:which], 8
        jz      .flags
        call    found_first
.flags: popf
        ; The result flags into the caller's flags on the stack: IP, CS,
        ; FLAGS above BP.
result: push    bp
        mov     bp, sp
        push    ax
        pushf
        pop     ax
        and     ax, RESULT_FLAGS
        and     word [bp + 6], ~RESULT_FLAGS & 0FFFFh
        or      [bp + 6], ax
        pop     ax
        pop     bp
        iret

; Find next: while a redirected search may run, the call is made here, so
; that the name it finds in the marked DTA can be renamed.
find_next:
        cmp     word [cs:find_dta + 2], 0
        je      chain
        pushf
        call    far [cs:old_int21]
        jc      result
        pushf
        call    found_next
        popf
        jmp     result

; After a find that succeeded: the name found (in the DTA) becomes the tree
; file's. found_first also marks the DTA as the one in which a redirected
; search runs; found_next renames only in the marked DTA. Keeps every
; register but the flags.
found_next:
        push    cx
        mov     cl, 1
        jmp     found
found_first:
        push    cx
        mov     cl, 0
found:  push    ax
        push    bx
        push    si
        push    di
        push    ds
        push    es
        mov     ah, 2Fh                 ; ES:BX = the DTA
        pushf
        call    far [cs:old_int21]
        push    cs
        pop     ds
        or      cl, cl
        jz      .mark
        cmp     bx, [find_dta]
        jne     .done
        mov     ax, es
        cmp     ax, [find_dta + 2]
        jne     .done
.mark:  mov     [find_dta], bx
        mov     [find_dta + 2], es
        lea     di, [bx + DTA_NAME]
        mov     si, cb_upper
        mov     cx, TreeFileNameSize
        cld
        rep     movsb
.done:  pop     es
        pop     ds
        pop     di
        pop     si
        pop     bx
        pop     ax
        pop     cx
        ret

; Sets bit 0 of `which` when DS:DX names the tree file.
dx_name:
        push    si
        mov     si, dx
        call    tree_name
        pop     si
        jne     .other
        or      byte [cs:which], 1
.other: ret

; In: DS:SI = a file name. Out: ZF set when DOS resolves it to the tree file
; in the root of the watched drive. Keeps every register.
tree_name:
        push    ax
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    es
        cld
        push    cs
        pop     es
        mov     dx, si
        ; The cheap test: the start of the last part (behind the last "\",
        ; "/" or ":"), within the 128 bytes that DOS reads of a name.
        mov     di, si
        mov     cx, CANONICAL_SIZE
.scan:  lodsb
        or      al, al
        jz      .last
        cmp     al, '\'
        je      .part
        cmp     al, '/'
        je      .part
        cmp     al, ':'
        jne     .next
.part:  mov     di, si
.next:  loop    .scan
        jmp     .other
.last:  mov     si, di
        mov     di, cb_upper
        mov     cl, TreeFileStemLength  ; CH = 0: "TREEINFO" in any case
.letter:
        lodsb
        and     al, 0DFh
        scasb
        jne     .done
        loop    .letter
        ; Torvi's own probe of the drive passes.
        sub     si, TreeFileStemLength
        mov     di, probe_name
        mov     cl, TreeFileNameSize
        repe    cmpsb
        je      .other
        ; What DOS makes of the name, into CANONICAL.
        mov     si, dx
        mov     di, CANONICAL
        mov     ah, 60h
        pushf
        call    far [cs:old_int21]
        jc      .other
        push    cs
        pop     ds
        mov     si, CANONICAL
        mov     dl, [cb_drive]
        mov     dh, ':'
        lodsw
        cmp     ax, '\\'
        je      .network
        cmp     ax, dx                  ; "X:"
        je      .root
        jmp     .done
.network:
        lodsw                           ; "\\X.\NAME\"
        mov     dh, '.'
        cmp     ax, dx
        jne     .done
        lodsb
        cmp     al, '\'
        jne     .done
.share: lodsb
        cmp     al, '\'
        je      .share_end
        or      al, al
        jnz     .share
.other: or      al, 1                   ; ZF clear
        jmp     .done
.share_end:
        dec     si
.root:  lodsb                           ; then "\TREEINFO.NCD" and its zero
        cmp     al, '\'
        jne     .done
        mov     di, cb_upper
        mov     cl, TreeFileNameSize
        repe    cmpsb
.done:  pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     ax
        ret

; Copies the target into `redirected`: at most 64 characters, then a zero
; byte, with interrupts off (a target is rewritten with interrupts off).
; Out: ZF set when the call must pass unchanged: the target is empty or
; names the drive's own tree file ("X:\TREEINFO.NCD" in any case). Keeps
; every register.
load_target:
        push    ax
        push    cx
        push    si
        push    di
        push    ds
        push    es
        push    cs
        pop     ds
        push    cs
        pop     es
        cld
        mov     si, cb_target
        mov     di, redirected
        mov     cx, TargetCapacity
        pushf
        cli
        rep     movsb
        popf
        mov     [di], ch                ; CX = 0
        mov     si, redirected
        cmp     [si], ch
        je      .done
        lodsb
        and     al, 0DFh
        cmp     al, [cb_drive]
        jne     .done
        lodsw
        cmp     ax, ':\'
        jne     .done
        mov     di, cb_upper
        mov     cl, TreeFileNameSize
.next:  lodsb
        cmp     al, 'a'
        jb      .compare
        cmp     al, 'z'
        ja      .compare
        sub     al, 'a' - 'A'
.compare:
        scasb
        jne     .done
        loop    .next
.done:  pop     es
        pop     ds
        pop     di
        pop     si
        pop     cx
        pop     ax
        ret

; Torvi's own probe of the drive, which reaches the drive itself.
probe_name:     db      OwnTreeProbeName, 0

resident_code_end:

old_int21:      dd      0
which:          db      0
find_dta:       dd      0               ; of a redirected search; segment 0: none

resident_end:

RESIDENT_PARAGRAPHS equ (resident_end - $$ + 100h + 15) / 16

; ---------------------------------------------------------------------------
; Transient part: runs once and is given back to DOS.

init:
        mov     si, 81h                 ; command tail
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
        mov     di, CANONICAL           ; the command tail is read
        mov     ah, 60h
        int     21h
        pop     dx
        jc      no_drive

        call    find_velmar
        jc      already

        ; Fill in the control block.
        push    cs                      ; the check may have left ES anywhere
        pop     es
        mov     [cb_drive], dl
        mov     di, cb_target
        mov     [di], dl
        mov     word [di + 1], ':\'
        add     di, 3
        mov     si, cb_upper
        mov     cx, TreeFileNameSize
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

        ; A drive that the CD-ROM extension does not call a CD drive (or no
        ; extension at all: BX stays 0) gets a warning; it is watched all
        ; the same.
        mov     ax, 150Bh
        xor     bx, bx
        mov     cl, [cb_drive]
        sub     cl, 'A'
        xor     ch, ch
        int     2Fh
        cmp     bx, 0ADADh
        jne     .warn
        or      ax, ax
        jnz     .close_all
.warn:  mov     dx, msg_warning
        call    print
        mov     dl, [cb_drive]
        call    print_char
        mov     dx, msg_no_cd
        call    print
.close_all:

        ; Close every handle it inherited: DOS closes none for a resident
        ; program, so a redirected output (VELMAR E: > FILE) would stay
        ; open, and unwritten, for as long as Velmar stays.
        mov     bx, HANDLES - 1
.close: mov     ah, 3Eh
        int     21h
        dec     bx
        jns     .close

        mov     dx, RESIDENT_PARAGRAPHS
        mov     ax, 3100h
        int     21h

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
        cmp     bx, control_block
        jne     not_removed
        mov     si, resident_code
        mov     di, si
        mov     cx, resident_code_end - resident_code
        cld
        repe    cmpsb
        jne     not_removed
        mov     dx, es                  ; the resident prefix
        push    es
        mov     ax, 3521h
        int     21h
        mov     ax, es
        pop     es
        cmp     bx, int21_hook
        jne     .hooked
        cmp     ax, dx
        je      .remove
.hooked:
        mov     dx, msg_hooked
        jmp     not_removed
.remove:
        ; Put back the vector it replaced, then free its block.
        push    ds
        lds     dx, [es:old_int21]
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
        mov     si, cb_lower
        lea     di, [bx + LowerNameOffset]
        mov     cx, TreeFileNameSize
        repe    cmpsb
        jne     .no
        mov     si, cb_upper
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
msg_help:       db      'Velmar leitet X:\TREEINFO.NCD auf das eingestellte Ziel um.', 13, 10
                db      '  VELMAR X:   l', 84h, 'dt Velmar f', 81h, 'r Laufwerk X:', 13, 10
                db      '  VELMAR      zeigt Laufwerk und Ziel', 13, 10
                db      '  VELMAR /U   entfernt Velmar aus dem Speicher', 13, 10, '$'
