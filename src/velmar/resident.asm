; VELMAR's resident part: the control block and the INT 21h hook, which
; stay in memory behind the program segment prefix once the loader
; (velmar.asm, which includes this file at its place in the image) has
; hooked INT 21h and given the rest back to DOS.
;
; With the program segment prefix, the control block and the
; INT 21h hook. The hook answers the installation check
;     AX = 20CDh, BX = 0, ES = 0  ->  AX = 4D56h, ES:BX = control block
; and turns every call on the tree file in the root of the watched drive
; into the same call on the file that the block's target names at that
; moment: open (3Dh), extended open (6Ch), create (3Ch, 5Bh), get and set
; attributes (4300h, 4301h), delete (41h), find first (4Eh) and rename
; (56h, either name). The tree file is every name that DOS resolves to it:
; a name that holds the letters of TREEINFO in that order, in any case (the
; cheap test that lets every other call pass at once), is given to DOS's
; canonical name function (60h, through the previous handler), and its
; answer is compared
; in both forms that DOS gives on a drive of the CD-ROM extension:
; "X:\TREEINFO.NCD" (DOSBox) and "\\X.\A.\TREEINFO.NCD" (MS-DOS; any name
; between the two backslashes). So "X:TREEINFO.NCD", "X:/treeinfo.ncd",
; "X:\SUB\..\TREEINFO.NCD", "X:\TREEINFO.NCD\.", "X:\TREE INFO.NCD" (DOSBox
; drops the blanks) and "TREEINFO.NCD" while X:\ is current are all the
; tree file. One spelling passes unchanged: a name ending in "TrEeInFo.nCd"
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

; The flags a DOS call returns: carry, parity, auxiliary, zero, sign,
; overflow. The caller keeps its own interrupt, trap and direction flags.
RESULT_FLAGS    equ     08D5h
; Where DOS writes a canonical name, and then the target that a call goes
; on with: the prefix's command tail, 128 bytes that nothing uses once
; Velmar is resident (every program gets a DTA of its own).
CANONICAL       equ     80h
CANONICAL_SIZE  equ     128
redirected      equ     CANONICAL
DTA_NAME        equ     1Eh             ; the name found, in a find's DTA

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
        ; The cheap test: DOS takes the name's last part from the name
        ; itself (a current directory is a folder, never the tree file),
        ; whatever blanks, dots, folders or "." and ".." surround it, so a
        ; name that can be the tree file holds the letters of "TREEINFO"
        ; in that order, in any case, within the 128 bytes that DOS reads.
        mov     di, cb_upper
        mov     cx, CANONICAL_SIZE
.scan:  lodsb
        or      al, al
        jz      .end
        and     al, 0DFh
        cmp     al, [es:di]             ; the "." behind the stem never matches
        jne     .next
        inc     di
.next:  loop    .scan
        jmp     .other
.end:   cmp     di, cb_upper + TreeFileStemLength
        jne     .other
        ; Torvi's own probe of the drive, a name ending in exactly that
        ; spelling, passes.
        sub     si, TreeFileNameSize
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
