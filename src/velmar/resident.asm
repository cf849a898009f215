; VELMAR's resident part: the control block and the INT 21h hook. The
; loader (velmar.asm, which includes this file as a section of its own,
; assembled from offset 0) copies it into a memory block of its own, in
; upper memory when asked, hooks INT 21h and ends, its whole prefix and
; environment given back to DOS. The block holds this image and, behind
; it, 128 bytes of scratch.
;
; The INT 21h hook. The hook answers the installation check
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
; own. So does every call while the target names the drive's own tree
; file or is no absolute name of one file (see load_target). The target
; is copied with interrupts off, so a target that is being rewritten is
; never seen half-way. The call then goes to the
; previous handler with the name replaced; its results come back, the
; caller's registers otherwise unchanged. A missing target fails as DOS
; fails it. A redirected find first that succeeds shows "TREEINFO.NCD" as
; the name found (in the caller's DTA).

; The flags a DOS call returns: carry, parity, auxiliary, zero, sign,
; overflow. The caller keeps its own interrupt, trap and direction flags.
RESULT_FLAGS    equ     08D5h
; Where DOS writes a canonical name, and then the target that a call goes
; on with: the 128 bytes behind the image.
CANONICAL       equ     resident_end
CANONICAL_SIZE  equ     128
redirected      equ     CANONICAL
DTA_NAME        equ     1Eh             ; the name found, in a find's DTA

; The control block, shared with the programs.
control_block:
cb_header:      db      HeaderMark              ; Velmar's own mark, never zero
cb_drive:       db      0                       ; drive letter, upper case
cb_target:      times TargetCapacity + 1 db 0   ; full path, zero-terminated
cb_lower:       db      LowerTreeFileName, 0
cb_upper:       db      UpperTreeFileName, 0
control_block_end:

%if control_block_end - control_block != BlockSize || control_block - $$ != 0
%error control block size or place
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

old_int21:      dd      0

; The code from here to resident_code_end is compared by VELMAR /U with its
; own, to be sure that the copy it removes is this build.
resident_code:

chain_bp:
        pop     bp
chain:  jmp     far [cs:old_int21]
answer_check:
        push    ax
        mov     ax, es
        or      ax, bx
        pop     ax
        jnz     chain                   ; BX and ES must both be 0
        mov     ax, PresenceAnswer
        push    cs
        pop     es                      ; ES:BX, BX = 0: the block starts the image
        iret

; The calls on a name, and where their names are: bit 0 DS:DX, bit 1 ES:DI
; (rename's new name), bit 2 DS:SI (extended open); bit 3: a find first,
; whose name found becomes the tree file's.
calls:  db      3Dh, 1, 3Ch, 1, 5Bh, 1, 41h, 1, 43h, 1, 4Eh, 9, 56h, 3, 6Ch, 4
calls_end:

; The INT 21h hook. It runs with interrupts off (as INT left them) until the
; previous handler takes the call, so the few bytes it keeps (`redirected`,
; the canonical name) serve one call at a time; the DOS calls it makes on
; the way (60h, 2Fh, and 3Dh, 4400h, 3Eh, 4300h on the target) go to the
; previous handler. While it looks at a call on a name, BP holds that
; call's bits of `calls` (the caller's BP on the stack; DOS uses none).
int21_hook:
        cmp     ax, InstallationCheck
        je      answer_check
        push    bp
        mov     bp, calls
.look:  cmp     ah, [cs:bp]
        je      .found
        inc     bp
        inc     bp
        cmp     bp, calls_end
        jb      .look
        jmp     chain_bp
.found: mov     bp, [cs:bp + 1]        ; the high byte: no bit tested
        cmp     ah, 43h                 ; of 43h only get and set
        jne     names
        cmp     al, 1
        ja      chain_bp

; Each name that is not the tree file loses its bit; with none left, or
; a target that leaves the call alone, the call passes unchanged.
names:  push    si
        test    bp, 1
        jz      .di
        mov     si, dx
        call    tree_name
        je      .di
        and     bp, ~1
.di:    test    bp, 2
        jz      .si
        push    ds
        push    es
        pop     ds
        mov     si, di
        call    tree_name
        pop     ds
        je      .si
        and     bp, ~2
.si:    pop     si
        test    bp, 4
        jz      redirect
        call    tree_name
        je      redirect
        and     bp, ~4
redirect:
        test    bp, 7
        jz      chain_bp
        call    load_target
        je      chain_bp
        push    ds
        push    dx
        push    es
        push    di
        push    si
        test    bp, 1
        jz      .di
        push    cs
        pop     ds
        mov     dx, redirected
.di:    test    bp, 2
        jz      .si
        push    cs
        pop     es
        mov     di, redirected
.si:    test    bp, 4
        jz      .call
        push    cs
        pop     ds
        mov     si, redirected
.call:  call    dos
        pushf
        jc      .flags
        test    bp, 8
        jz      .flags
        ; A find first that succeeded: the name found, in the caller's
        ; DTA, becomes the tree file's. (The target holds no wildcard, so
        ; a find next in that DTA finds nothing more.)
        push    ax
        push    bx
        push    cx
        mov     ah, 2Fh                 ; ES:BX = the DTA
        call    dos
        push    cs
        pop     ds
        lea     di, [bx + DTA_NAME]
        mov     si, cb_upper
        mov     cx, TreeFileNameSize
        cld
        rep     movsb
        pop     cx
        pop     bx
        pop     ax
.flags: popf
        pop     si
        pop     di
        pop     es
        pop     dx
        pop     ds
        ; The result flags into the caller's flags on the stack: IP, CS,
        ; FLAGS above the caller's BP.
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
        call    dos
        jc      .other
        push    cs
        pop     ds
        mov     si, CANONICAL
        mov     dl, [cb_drive]
        mov     dh, ':'
        lodsw
        cmp     ax, dx                  ; "X:"
        je      .root
        cmp     ax, '\\'
        jne     .done
        lodsw                           ; "\\X.\NAME\"
        mov     dh, '.'
        cmp     ax, dx
        jne     .done
        lodsb
        cmp     al, '\'
        jne     .done
.share: lodsb
        cmp     al, '\'
        je      .name
        or      al, al
        jnz     .share
.other: or      al, 1                   ; ZF clear
        jmp     .done
.root:  lodsb                           ; then "\TREEINFO.NCD" and its zero
        cmp     al, '\'
        jne     .done
.name:  mov     di, cb_upper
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

; Copies the target into `redirected`, its 65 bytes with interrupts off (a
; target is rewritten with interrupts off). Out: ZF set when the call must
; pass unchanged: the target is no absolute name of one file: not "X:\"
; first, no zero byte in the field (a name cut at its end), a wildcard, a
; folder, a volume label or a device. A target that does not exist yet is taken (a create makes it).
; The drive's own tree file as the target (what an empty one becomes)
; needs no test of its own: the call goes on with the same name.
; Keeps every register.
load_target:
        push    ax
        push    bx
        push    cx
        push    dx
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
        mov     cx, TargetCapacity + 1
        pushf
        cli
        rep     movsb
        popf
        mov     si, redirected
        lodsb
        and     al, 0DFh
        sub     al, 'A'
        cmp     al, 'Z' - 'A'
        ja      .pass
        lodsw
        cmp     ax, ':\'
        je      .scan
        cmp     ax, ':/'
        jne     .pass
.scan:  mov     cl, TargetCapacity + 1 - 3      ; CX = 0 behind the copy
.char:  lodsb
        or      al, al
        jz      .end
        cmp     al, '*'
        je      .pass
        cmp     al, '?'
        je      .pass
        loop    .char
        jmp     .pass                   ; no zero byte
.end:
.file:  ; A device answers the open, and says so (4400h, bit 7); a folder or
        ; a volume label is no file. Either ask may fail (a missing
        ; target): then the call goes on and fails or creates as DOS does.
        mov     dx, redirected
        mov     ax, 3D00h
        call    dos
        jc      .attributes
        mov     bx, ax
        mov     ax, 4400h
        call    dos
        mov     ah, 3Eh
        push    dx
        call    dos
        pop     dx
        test    dl, 80h
        jnz     .pass
        jmp     .take
.attributes:
        mov     ax, 4300h
        call    dos
        jc      .take
        test    cl, 18h
        jnz     .pass
.take:  or      al, 1                   ; ZF clear
        jmp     .done
.pass:  cmp     al, al                  ; ZF set
.done:  pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

; A call to the previous handler, as INT 21h makes it.
dos:    pushf
        call    far [cs:old_int21]
        ret

; Torvi's own probe of the drive, which reaches the drive itself.
probe_name:     db      OwnTreeProbeName, 0

resident_code_end:


resident_end:
