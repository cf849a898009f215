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
; answer is compared in both forms that DOS gives on a drive of the CD-ROM
; extension: "X:\TREEINFO.NCD" (DOSBox) and "\\X.\A.\TREEINFO.NCD" (MS-DOS;
; any name between the two backslashes). So "X:TREEINFO.NCD",
; "X:/treeinfo.ncd", "X:\SUB\..\TREEINFO.NCD", "X:\TREEINFO.NCD\.",
; "X:\TREE INFO.NCD" (DOSBox drops the blanks) and "TREEINFO.NCD" while X:\
; is current are all the tree file. One spelling passes unchanged: a name
; ending in "TrEeInFo.nCd" exactly, with which Torvi asks whether the CD
; carries a tree file of its own. So does every call while the target names
; the drive's own tree file (the call goes on with that very name) or is no
; absolute name of one file (see `target`). The target is copied with
; interrupts off, so a target that is being rewritten is never seen
; half-way. The call then goes to the previous handler with the name
; replaced; its results (AX, CX, the carry: what DOS gives back) come back,
; the caller's registers and other flags otherwise unchanged. A missing
; target fails as DOS fails it. A redirected find first that succeeds shows
; "TREEINFO.NCD" as the name found (in the caller's DTA).

; Where DOS writes a canonical name, and then the target that a call goes
; on with: the 128 bytes behind the image.
CANONICAL       equ     resident_end
CANONICAL_SIZE  equ     128
redirected      equ     CANONICAL
DTA_NAME        equ     1Eh             ; the name found, in a find's DTA

; The caller's registers as the hook keeps them, from BP up: each name's
; offset and segment side by side (DS twice), so that one LDS loads it.
F_AX            equ     2
F_BX            equ     4
F_CX            equ     6
F_DX            equ     8               ; DS:DX at 8, ES:DI at 12, DS:SI at 16
F_DI            equ     12
F_SI            equ     16
F_FLAGS         equ     24              ; the caller's flags, above IP and CS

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

; The calls on a name, then where each one's names are: bit 0 DS:DX, bit 1
; ES:DI (rename's new name), bit 2 DS:SI (extended open).
calls:          db      3Dh, 3Ch, 5Bh, 41h, 43h, 4Eh, 56h, 6Ch
CALL_COUNT      equ     $ - calls
                db      1, 1, 1, 1, 1, 1, 3, 4, 0

; The INT 21h hook. It keeps every register of the caller in its frame and
; then uses them all. Until the previous handler takes a call, interrupts
; stay as INT left them (off, for the copy of the target, by CLI at the
; latest), so the scratch behind the image serves one call at a time; the
; DOS calls it makes on the way (60h, and 3D00h, 4400h, 3Eh, 4300h on the
; target, 2Fh) go to the previous handler, never through the hook itself.
int21_hook:
        cmp     ax, InstallationCheck
        je      answer_check
        push    ds
        push    si
        push    es
        push    di
        push    ds
        push    dx
        push    cx
        push    bx
        push    ax
        push    bp
        mov     bp, sp
        cld
        push    cs
        pop     es
        mov     di, calls
        mov     cx, CALL_COUNT + 1      ; and the first bits: no function
        xchg    al, ah                  ; AL the function, AH its subfunction
        repne   scasb                   ; no match: DI behind the first bits
        mov     bl, [es:di + CALL_COUNT - 1]
        cmp     al, 43h                 ; of 43h only get and set
        jne     .names
        shr     ah, 1                   ; 0 or 1
        jz      .names
        mov     bl, 0

        ; Each name that is not the tree file loses its bit (BL); BH runs
        ; over the bits, BP over the names in the frame, DS:SI first.
.names: mov     bh, 4
.name:  test    bl, bh
        jz      .next
        lds     si, [bp + F_SI]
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
        scasb                           ; the "." behind the stem never matches
        je      .more
        dec     di
.more:  loop    .scan
        jmp     .other
.end:   cmp     di, UpperNameOffset + TreeFileStemLength      ; cb_upper + the stem
        jne     .other
        ; Torvi's own probe of the drive, a name ending in exactly that
        ; spelling, passes.
        sub     si, TreeFileNameSize
        mov     di, probe_name
        mov     cl, TreeFileNameSize    ; CH = 0: CX counted at most 128
        repe    cmpsb
        je      .other
        ; What DOS makes of the name, into CANONICAL (DI kept), compared
        ; with both forms of the tree file's name.
        mov     si, [bp + F_SI]
        mov     di, CANONICAL
        mov     ah, 60h
        call    dos
        jc      .other
        push    cs
        pop     ds
        mov     si, di
        mov     dl, [cb_drive]
        mov     dh, ':'
        lodsw
        cmp     ax, dx                  ; "X:", then "\TREEINFO.NCD"
        je      .share
        cmp     ax, '\\'
        jne     .other
        lodsw                           ; "\\X.\NAME\"
        mov     dh, '.'
        cmp     ax, dx
        jne     .other
        lodsb
        cmp     al, '\'
        jne     .other
.share: lodsb                           ; (none behind "X:")
        cmp     al, '\'
        je      .tree
        or      al, al
        jnz     .share
        jmp     .other
.tree:  mov     di, cb_upper
        mov     cl, TreeFileNameSize    ; CH = 0 still
        repe    cmpsb
        je      .next
.other: xor     bl, bh
.next:  sub     bp, F_SI - F_DI
        shr     bh, 1
        jnz     .name
        mov     bp, sp
        or      bl, bl
        jz      pass

; The target, copied with interrupts off up to its zero byte (a target is
; rewritten with interrupts off). The call passes unchanged when the
; target is no absolute name of one file: no zero byte in its 65 bytes (a
; name cut at the field's end), a wildcard, not "X:\" first, a folder, a
; volume label or a device. A target that does not exist yet is taken (a
; create makes it).
target:
        push    cs
        pop     ds
        mov     si, cb_target
        mov     di, redirected
        mov     cx, TargetCapacity + 1
        cli
.char:  lodsb
        stosb
        cmp     al, '*'
        je      pass
        cmp     al, '?'
        je      pass
        or      al, al
        loopnz  .char
        jnz     pass                    ; no zero byte
        mov     si, redirected
        lodsb
        and     al, 0DFh
        sub     al, 'A'
        cmp     al, 'Z' - 'A'
        ja      pass
        lodsw
        cmp     ax, ':\'
        je      .file
        cmp     ax, ':/'
        jne     pass
.file:
        mov     si, bx                  ; the bits, while BX holds a handle
        ; A device answers the open, and says so (4400h, bit 7); a folder or
        ; a volume label is no file. Either ask may fail (a missing
        ; target): then the call goes on and fails or creates as DOS does.
        mov     dx, redirected
        mov     ax, 3D00h
        call    dos
        jc      no_open
        xchg    bx, ax
        mov     ax, 4400h
        call    dos
        mov     ah, 3Eh
        call    dos
        shl     dl, 1                   ; bit 7: a device
        jnc     redirect
pass:   stc
; Back to the caller (CF clear) or on to the previous handler (CF set),
; every register as the frame holds it.
back:   pop     bp
        pop     ax
        pop     bx
        pop     cx
        pop     dx
        pop     ds
        pop     di
        pop     es
        pop     si
        pop     ds
        jnc     to_caller
chain:  jmp     far [cs:old_int21]
to_caller:
        iret

no_open:
        ; A critical error that the handler failed (83) would come again
        ; from the next ask: the call itself asks the drive once more.
        cmp     al, 53h
        je      redirect
        mov     ax, 4300h
        call    dos
        jc      redirect
        test    cl, 18h                 ; a volume label or a folder
        jnz     pass

; The call on the target: the caller's registers but the names whose bits
; SI holds.
redirect:
        lds     dx, [bp + F_DX]
        les     di, [bp + F_DI]
        shr     si, 1
        jnc     .di
        push    cs
        pop     ds
        mov     dx, redirected
.di:    shr     si, 1
        jnc     .si
        push    cs
        pop     es
        mov     di, redirected
.si:    shr     si, 1
        mov     si, [bp + F_SI]
        jnc     .call
        push    cs
        pop     ds
        mov     si, redirected
.call:  mov     ax, [bp + F_AX]
        mov     bx, [bp + F_BX]
        mov     cx, [bp + F_CX]
        call    dos
        ; Its carry into the caller's flags (bit 0 of their low byte), its
        ; AX and CX into the frame.
        rcr     byte [bp + F_FLAGS], 1
        rol     byte [bp + F_FLAGS], 1
        xchg    ax, [bp + F_AX]
        mov     [bp + F_CX], cx
        jc      done
        cmp     ah, 4Eh
        jne     done
        ; A find first that succeeded: the name found, in the caller's
        ; DTA, becomes the tree file's. (The target holds no wildcard, so
        ; a find next in that DTA finds nothing more.)
        mov     ah, 2Fh                 ; ES:BX = the DTA
        call    dos
        lea     di, [bx + DTA_NAME]     ; DS = CS: its one name was replaced
        mov     si, cb_upper
        mov     cx, TreeFileNameSize
        cld
        rep     movsb
done:   clc
        jmp     back

; A call to the previous handler, as INT 21h makes it.
dos:    pushf
        call    far [cs:old_int21]
        ret

; Torvi's own probe of the drive, which reaches the drive itself.
probe_name:     db      OwnTreeProbeName, 0

resident_code_end:


resident_end:
