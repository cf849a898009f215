; DOSCALLS.COM OUT: a battery of DOS calls, each answer a line of text,
; all of them written to the file OUT at the end (so that no file of the
; report stands on a disk while the calls look at it).
;
; A line is "LABEL |", " CF" when the call set the carry flag, then the
; registers the call answers in (" AX=0005"), or what the call left in
; memory in brackets: printable bytes as themselves, others as \xHH. A
; line about the call before it (the bytes it read, the name it found)
; begins with that call's label and " /". The calls expect on C: the file EXIST.TXT (10 bytes,
; "0123456789") and the folder DIR, and a CD in E:; they leave C: as they
; found it but for what they report.
;
; Exit codes: 0 the report written; 255 no OUT given or not written.

        cpu     8086
        org     100h

R_AX    equ     1
R_BX    equ     2
R_CX    equ     4
R_DX    equ     8
R_SI    equ     10h
R_DI    equ     20h
R_ERR   equ     40h                     ; AX, when CF says it is an error

OUT_BYTES equ   12000

; show LABEL, MASK: the answer of the call just made, as a line.
%macro show 2
        call    report
        db      %1, 0, %2
%endmacro

; text REG, "TEXT": REG at a zero-terminated TEXT placed in the code.
%macro text 2
        jmp     %%over
%%t:    db      %2, 0
%%over: mov     %1, %%t
%endmacro

; dos AX, LABEL, MASK: INT 21h with that AX, then show.
%macro dos 3
        mov     ax, %1
        clc                             ; a call that leaves CF shows it clear
        int     21h
        show    %2, %3
%endmacro

start:
        mov     di, out_buffer
        mov     [out_at], di
        mov     si, 81h
        call    skip_blanks
        cmp     al, 0Dh
        je      no_report
        mov     [out_name], si
        call    end_word
        mov     dx, dta
        mov     ah, 1Ah
        int     21h

; --- version and the program's prefix
        dos     3000h, "30 version", R_AX | R_BX | R_CX
        mov     ah, 51h
        int     21h
        call    is_own_prefix
        mov     ah, 62h
        int     21h
        call    is_own_prefix

; --- the list of lists
        call    list_of_lists

; --- the return code of a child: none ran
        dos     4D00h, "4D return code", R_AX
        dos     4D00h, "4D return code again", R_AX

; --- the allocation strategy and the upper memory link
        dos     5800h, "5800 strategy", R_AX
        mov     bx, 2
        dos     5801h, "5801 last fit", 0
        dos     5800h, "5800 strategy", R_AX
        xor     bx, bx
        dos     5801h, "5801 first fit", 0
        dos     5802h, "5802 link", R_AX
        mov     bx, 1
        dos     5803h, "5803 link", R_AX
        xor     bx, bx
        dos     5803h, "5803 unlink", 0
        dos     5802h, "5802 link", R_AX

; --- seeking
        call    seeks

; --- device information, removable, remote
        call    ioctl

; --- attributes and read-only
        call    attributes

; --- devices by name
        call    devices

; --- names padded as DOS pads them
        call    padded_names

; --- folders
        call    folders

; --- parsing file names into an FCB
        call    parse_names

; --- the extended error
        call    extended_errors

; --- volume labels and bytes per sector
        call    volumes

; --- a trailing backslash (last: DOSBox deletes the file)
        call    trailing_backslash

        ; The report.
        mov     dx, [out_name]
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      no_report
        mov     bx, ax
        mov     dx, out_buffer
        mov     cx, [out_at]
        sub     cx, dx
        mov     ah, 40h
        int     21h
        jc      no_report
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
no_report:
        mov     ax, 4CFFh
        int     21h

; A prefix segment in BX: the line says whether it is the battery's own.
is_own_prefix:
        mov     ax, cs
        cmp     bx, ax
        je      .own
        call    report
        db      "51/62 prefix: another", 0, R_BX
        ret
.own:   call    report
        db      "51/62 prefix: own", 0, 0
        ret

list_of_lists:
        push    ds
        mov     ah, 52h
        int     21h
        ; The first memory control block's segment in front of the list.
        mov     ax, [es:bx - 2]
        mov     [lol_mcb], ax
        mov     al, [es:bx + 21h]
        mov     [lol_lastdrive], al
        mov     ax, [es:bx + 10h]
        mov     [lol_sector], ax
        ; The NUL device's header is part of the list: its attribute and
        ; name.
        mov     ax, [es:bx + 22h + 4]
        mov     [lol_nul_attribute], ax
        lea     si, [bx + 22h + 0Ah]
        push    es
        pop     ds
        push    cs
        pop     es
        mov     di, lol_nul_name
        mov     cx, 8
        rep     movsb
        pop     ds
        ; The memory control block: its signature, 'M' or 'Z'.
        mov     es, [lol_mcb]
        mov     al, [es:0]
        mov     [lol_signature], al
        push    cs
        pop     es
        mov     al, [lol_lastdrive]
        xor     ah, ah
        mov     bx, [lol_sector]
        mov     cx, [lol_nul_attribute]
        mov     dl, [lol_signature]
        xor     dh, dh
        show    "52 lastdrive, bytes per sector, NUL attribute, first block", R_AX | R_BX | R_CX | R_DX
        mov     si, lol_nul_name
        mov     cx, 8
        call    report_bytes
        db      "52 NUL name", 0
        ret

seeks:
        text    dx, "C:\EXIST.TXT"
        dos     3D00h, "3D00 EXIST.TXT", R_AX
        mov     [handle], ax
        mov     bx, ax
        xor     cx, cx
        mov     dx, 3
        dos     4200h, "4200 +3", R_AX | R_DX
        mov     dx, 2
        dos     4201h, "4201 +2", R_AX | R_DX
        xor     dx, dx
        dos     4202h, "4202 0", R_AX | R_DX
        mov     cx, 0FFFFh
        mov     dx, -4
        dos     4202h, "4202 -4", R_AX | R_DX
        call    read_some
        xor     cx, cx
        mov     dx, 100
        dos     4200h, "4200 +100 past the end", R_AX | R_DX
        call    read_some
        mov     cx, 0FFFFh
        mov     dx, -200
        dos     4201h, "4201 -200 before the start", R_AX | R_DX
        call    read_some
        mov     cx, 0FFFFh
        mov     dx, -1
        dos     4200h, "4200 -1 before the start", R_AX | R_DX
        mov     cx, 0FFFFh
        mov     dx, -11
        dos     4202h, "4202 -11 before the start", R_AX | R_DX
        xor     cx, cx
        xor     dx, dx
        dos     4203h, "4203 unknown method", R_AX
        dos     4200h, "4200 0", R_AX | R_DX
        call    read_some
        mov     cx, 1
        mov     dx, dta
        dos     4000h, "40 write to a handle for reading", R_AX
        dos     3E00h, "3E close", 0
        dos     3E00h, "3E close again", R_AX
        xor     cx, cx
        xor     dx, dx
        dos     4200h, "4200 closed handle", R_AX
        ret

; Reads up to 4 bytes from [handle] into dta and shows them.
read_some:
        mov     bx, [handle]
        mov     cx, 4
        mov     dx, dta
        mov     ah, 3Fh
        int     21h
        show    "   3F read 4", R_AX
        jc      .done
        mov     cx, ax
        mov     si, dta
        call    report_bytes
        db      "   bytes", 0
.done:  ret

ioctl:
        xor     bx, bx
        dos     4400h, "4400 handle 0", R_DX
        mov     bx, 1
        dos     4400h, "4400 handle 1", R_DX
        mov     bx, 19
        dos     4400h, "4400 handle 19 not open", R_AX
        text    dx, "C:\NEW.TXT"
        xor     cx, cx
        dos     3C00h, "3C NEW.TXT", 0
        mov     bx, ax
        dos     4400h, "4400 a new file", R_DX
        mov     cx, 3
        mov     dx, out_buffer
        dos     4000h, "40 write 3", R_AX
        dos     4400h, "4400 the file written", R_DX
        dos     3E00h, "3E close", 0
        text    dx, "C:\NEW.TXT"
        dos     4100h, "41 delete NEW.TXT", 0
        mov     bl, 0
        dos     4408h, "4408 current drive", R_AX
        mov     bl, 3
        dos     4408h, "4408 C:", R_AX
        mov     bl, 5
        dos     4408h, "4408 E:", R_AX
        mov     bl, 12
        dos     4408h, "4408 L: not there", R_AX
        mov     bl, 3
        dos     4409h, "4409 C:", R_DX
        mov     bl, 5
        dos     4409h, "4409 E:", R_DX
        mov     bl, 12
        dos     4409h, "4409 L: not there", R_AX
        ret

attributes:
        text    dx, "C:\EXIST.TXT"
        dos     4300h, "4300 EXIST.TXT", R_CX
        text    dx, "C:\DIR"
        dos     4300h, "4300 DIR", R_CX
        text    dx, "C:\MISSING.TXT"
        dos     4300h, "4300 MISSING.TXT", R_AX
        text    dx, "C:\EXIST.TXT"
        dos     4302h, "4302 EXIST.TXT", R_AX
        text    dx, "C:\EXIST.TXT"
        mov     cx, 10h
        dos     4301h, "4301 10h on a file", R_ERR
        text    dx, "C:\EXIST.TXT"
        mov     cx, 08h
        dos     4301h, "4301 08h on a file", R_ERR
        text    dx, "C:\MISSING.TXT"
        mov     cx, 0
        dos     4301h, "4301 MISSING.TXT", R_ERR
        ; Read-only: kept, and every write refused.
        text    dx, "C:\LOCKED.TXT"
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      .no_locked
        mov     bx, ax
        mov     cx, 10
        mov     dx, out_buffer
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.no_locked:
        text    dx, "C:\LOCKED.TXT"
        mov     cx, 21h
        dos     4301h, "4301 21h read-only", 0
        text    dx, "C:\LOCKED.TXT"
        dos     4300h, "4300 read-only", R_CX
        text    dx, "C:\LOCKED.TXT"
        dos     3D01h, "3D01 read-only", R_AX
        jc      .no_write
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.no_write:
        text    dx, "C:\LOCKED.TXT"
        dos     3D02h, "3D02 read-only", R_AX
        jc      .no_both
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.no_both:
        text    dx, "C:\LOCKED.TXT"
        dos     3D00h, "3D00 read-only", 0
        jc      .no_read
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.no_read:
        text    dx, "C:\LOCKED.TXT"
        text    di, "C:\RENAMED.TXT"
        push    cs
        pop     es
        dos     5600h, "56 rename read-only", R_ERR
        jc      .not_renamed
        text    dx, "C:\RENAMED.TXT"
        text    di, "C:\LOCKED.TXT"
        dos     5600h, "56 rename back", R_ERR
.not_renamed:
        call    locked_size
        text    dx, "C:\LOCKED.TXT"
        xor     cx, cx
        dos     3C00h, "3C create over read-only", R_AX
        jc      .not_created
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.not_created:
        call    locked_size
        text    si, "C:\LOCKED.TXT"
        mov     bx, 1
        mov     dx, 12h
        dos     6C00h, "6C00 replace read-only", R_AX
        jc      .not_replaced
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.not_replaced:
        call    locked_size
        text    dx, "C:\LOCKED.TXT"
        dos     4100h, "41 delete read-only", R_ERR
        call    locked_size
        text    dx, "C:\LOCKED.TXT"
        mov     cx, 0
        dos     4301h, "4301 0", 0
        text    dx, "C:\LOCKED.TXT"
        dos     4300h, "4300 after 0", R_CX
        text    dx, "C:\LOCKED.TXT"
        mov     cx, 20h
        dos     4301h, "4301 20h", 0
        text    dx, "C:\LOCKED.TXT"
        dos     4100h, "41 delete after 20h", R_ERR
        ret

; The size of C:\LOCKED.TXT (or the error of finding it), as a line.
locked_size:
        text    dx, "C:\LOCKED.TXT"
        xor     cx, cx
        mov     ah, 4Eh
        int     21h
        call    report_found
        db      "   find LOCKED.TXT", 0
        ret

devices:
        text    dx, "CON"
        call    open_device
        db      "3D01 CON", 0
        text    dx, "C:\DIR\CON.TXT"
        call    open_device
        db      "3D01 C:\DIR\CON.TXT", 0
        text    dx, "NUL"
        call    open_device
        db      "3D01 NUL", 0
        text    dx, "E:\NUL"
        call    open_device
        db      "3D01 E:\NUL", 0
        text    dx, "PRN"
        call    open_device
        db      "3D01 PRN", 0
        text    dx, "AUX"
        call    open_device
        db      "3D01 AUX", 0
        text    dx, "CLOCK$"
        call    open_device
        db      "3D01 CLOCK$", 0
        text    dx, "C:\NUL"
        xor     cx, cx
        dos     5B00h, "5B NUL", R_AX
        jc      .no_new
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.no_new:
        text    dx, "C:\NUL"
        xor     cx, cx
        dos     3C00h, "3C NUL", 0
        jc      .no_create
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.no_create:
        text    dx, "C:\DIR\NUL.EXT"
        xor     cx, cx
        mov     ah, 4Eh
        int     21h
        show    "4E C:\DIR\NUL.EXT", R_ERR
        jc      .no_find
        mov     si, dta + 1Eh
        call    report_name
.no_find:
        ret

; Opens the device named at DX for writing, shows its information word,
; writes nothing to it and closes it; the label follows the call.
open_device:
        call    take_label
        mov     ax, 3D01h
        int     21h
        call    report_as
        db      R_AX
        jc      .done
        mov     bx, ax
        dos     4400h, "   4400", R_DX
        xor     cx, cx
        mov     dx, dta
        dos     4000h, "   40 write 0", R_AX
        dos     3E00h, "   3E close", 0
.done:  ret

padded_names:
        text    dx, "C:\EXIST .TXT"
        dos     3D00h, "3D00 EXIST .TXT", 0
        jc      .not_open
        mov     [handle], ax
        call    read_some
        mov     bx, [handle]
        mov     ah, 3Eh
        int     21h
.not_open:
        text    dx, "C:\EXIST.TXT "
        dos     4300h, "4300 EXIST.TXT with a blank behind", R_AX | R_CX
        text    dx, "C:\EXIST .TXT"
        xor     cx, cx
        mov     ah, 4Eh
        int     21h
        show    "4E EXIST .TXT", R_ERR
        jc      .no_find
        mov     si, dta + 1Eh
        call    report_name
.no_find:
        text    dx, "C:\PAD .TXT"
        xor     cx, cx
        dos     3C00h, "3C PAD .TXT", 0
        jc      .no_pad
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.no_pad:
        text    dx, "C:\PAD*.*"
        xor     cx, cx
        mov     ah, 4Eh
        int     21h
        show    "4E PAD*.*", R_ERR
        jc      .no_pad_found
        mov     si, dta + 1Eh
        call    report_name
.no_pad_found:
        text    dx, "C:\PAD.TXT"
        dos     4100h, "41 PAD.TXT", R_ERR
        ret

folders:
        text    dx, "C:\NEWDIR"
        dos     3900h, "39 NEWDIR", R_ERR
        text    dx, "C:\NEWDIR"
        dos     3900h, "39 NEWDIR again", R_ERR
        text    dx, "C:\EXIST.TXT"
        dos     3900h, "39 over a file", R_ERR
        text    dx, "C:\NO\SUB"
        dos     3900h, "39 NO\SUB", R_ERR
        text    dx, "E:\NEWDIR"
        dos     3900h, "39 on the CD", R_ERR
        text    dx, "C:\NEWDIR\IN.TXT"
        xor     cx, cx
        dos     3C00h, "3C NEWDIR\IN.TXT", 0
        jc      .no_file
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.no_file:
        text    dx, "C:\NEWDIR"
        dos     3A00h, "3A not empty", R_ERR
        text    dx, "C:\NEWDIR\IN.TXT"
        dos     4100h, "41 NEWDIR\IN.TXT", 0
        text    dx, "C:\NEWDIR"
        dos     3B00h, "3B NEWDIR", 0
        text    dx, "C:\NEWDIR"
        dos     3A00h, "3A the current folder", R_ERR
        text    dx, "C:\"
        dos     3B00h, "3B root", 0
        text    dx, "C:\NEWDIR"
        dos     3A00h, "3A NEWDIR", R_ERR
        text    dx, "C:\NEWDIR"
        dos     3A00h, "3A NEWDIR again", R_ERR
        text    dx, "C:\EXIST.TXT"
        dos     3A00h, "3A a file", R_ERR
        text    dx, "C:\NO\SUB"
        dos     3A00h, "3A NO\SUB", R_ERR
        text    dx, "E:\DIR"
        dos     3A00h, "3A on the CD", R_ERR
        ret

; One parse: the name at the text behind the call, AL the flags, the FCB
; filled with "?" first (so that a kept field shows).
%macro parse 2
        text    dx, %1
        mov     al, %2
        call    parse_one
 %if %2 > 9
        db      "29 flags ", %2 - 10 + 'A', " [", %1, "]", 0
 %else
        db      "29 flags ", %2 + '0', " [", %1, "]", 0
 %endif
%endmacro

parse_names:
        parse   "C:EXIST.TXT", 0
        parse   "exist.txt", 0
        parse   "  a*.t?", 1
        parse   "  a*.t?", 0
        parse   ";,=+ NAME.EXT", 1
        parse   "X:FOO", 0
        parse   "*.*", 0
        parse   "LONGERNAME.EXTRA", 0
        parse   ".EXT", 0
        parse   "", 0
        parse   "", 2
        parse   "", 6
        parse   "", 14
        parse   "NAME", 8
        parse   ".X", 4
        parse   "E:", 0
        parse   "A<B", 0
        parse   "AB CD", 0
        parse   "NUL", 0
        parse   "DIR\FILE", 0
        ret

; DX the name, AL the flags; the label follows the call.
parse_one:
        call    take_label
        mov     [parse_label], si
        mov     si, dx
        push    ax
        push    si
        push    cs
        pop     es
        mov     di, fcb
        mov     al, 0FFh
        stosb
        mov     al, '?'
        mov     cx, 11
        rep     stosb
        xor     ax, ax
        mov     cx, 25
        rep     stosb
        pop     si
        pop     ax
        mov     [parse_start], si
        mov     di, fcb
        mov     ah, 29h
        int     21h
        mov     cx, si
        sub     cx, [parse_start]
        mov     bl, [fcb]
        xor     bh, bh
        xor     ah, ah
        mov     si, [parse_label]
        call    report_as
        db      R_AX | R_BX | R_CX
        mov     si, fcb + 1
        mov     cx, 11
        call    report_bytes
        db      "   FCB", 0
        ret

extended_errors:
        text    dx, "C:\MISSING.TXT"
        mov     ax, 3D00h
        int     21h
        xor     bx, bx
        call    extended_error
        db      "59 after open MISSING.TXT", 0
        text    dx, "C:\NO\NEW.TXT"
        xor     cx, cx
        mov     ax, 3C00h
        int     21h
        xor     bx, bx
        call    extended_error
        db      "59 after create NO\NEW.TXT", 0
        mov     bx, 19
        mov     ax, 3E00h
        int     21h
        xor     bx, bx
        call    extended_error
        db      "59 after close 19", 0
        text    dx, "C:\DIR"
        mov     ax, 4100h
        int     21h
        xor     bx, bx
        call    extended_error
        db      "59 after delete DIR", 0
        text    dx, "C:\EXIST.TXT"
        mov     ax, 4300h
        int     21h
        xor     bx, bx
        call    extended_error
        db      "59 after a call that succeeded", 0
        ret

; 5900h: AX the error, BH its class, BL the action, CH the locus (CL,
; DI, DS and ES are DOS's); the label follows the call.
extended_error:
        call    take_label
        push    si
        xor     bx, bx
        mov     ax, 5900h
        int     21h
        push    cs
        pop     ds
        pop     si
        xor     cl, cl
        call    report_as
        db      R_AX | R_BX | R_CX
        ret

volumes:
        text    dx, "C:\*.*"
        mov     cx, 08h
        mov     ah, 4Eh
        int     21h
        call    report_found
        db      "4E C:\*.* 08h", 0
        text    dx, "E:\*.*"
        mov     cx, 08h
        mov     ah, 4Eh
        int     21h
        call    report_found
        db      "4E E:\*.* 08h", 0
        text    dx, "E:\*.*"
        mov     cx, 0
        mov     ah, 4Eh
        int     21h
        call    report_found
        db      "4E E:\*.* 0", 0
        mov     dl, 3
        dos     3600h, "36 C:", R_CX
        mov     dl, 5
        dos     3600h, "36 E:", R_AX | R_BX | R_CX
        mov     dl, 12
        dos     3600h, "36 L: not there", R_AX
        ret

; After a find first or next: the line with AX (the error) or the name,
; attribute and size found. The label follows the call.
report_found:
        call    take_label
        jc      .error
        mov     al, [dta + 15h]
        xor     ah, ah                  ; CF clear
        mov     cx, [dta + 1Ah]
        call    report_as
        db      R_AX | R_CX
        mov     si, dta + 1Eh
        call    report_name
        ret
.error: call    report_as
        db      R_AX
        ret

trailing_backslash:
        text    dx, "C:\GONE.TXT"
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      .none
        mov     bx, ax
        mov     cx, 4
        mov     dx, out_buffer
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.none:
        text    dx, "C:\GONE.TXT\"
        dos     3D00h, "3D00 GONE.TXT\", R_AX
        jc      .not_open
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.not_open:
        text    dx, "C:\GONE.TXT\"
        xor     cx, cx
        dos     3C00h, "3C GONE.TXT\", R_AX
        jc      .not_created
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.not_created:
        text    dx, "C:\GONE.TXT"
        xor     cx, cx
        mov     ah, 4Eh
        int     21h
        call    report_found
        db      "4E GONE.TXT", 0
        text    dx, "C:\GONE.TXT\"
        dos     4100h, "41 GONE.TXT\", R_ERR
        text    dx, "C:\GONE.TXT"
        dos     4100h, "41 GONE.TXT", R_ERR
        ret

; --- the report's writing

; For a routine whose call is followed by its zero-terminated label: SI
; at the label, and the routine's return moved behind it; AX and the
; flags kept.
take_label:
        pushf
        push    bp
        mov     bp, sp
        push    ax
        mov     si, [bp + 6]            ; the routine's return: its label
        push    si
.skip:  lodsb
        or      al, al
        jnz     .skip
        mov     [bp + 6], si
        pop     si
        pop     ax
        pop     bp
        popf
        ret

; The caller's registers and flags on the stack, BP at them (AX at
; [BP], BX +2, CX +4, DX +6, SI +8, DI +10, ES +12, DS +14, the flags +16,
; the return address +18); DS = ES = CS. report_end takes them back.
%macro save_registers 0
        pushf
        push    ds
        push    es
        push    di
        push    si
        push    dx
        push    cx
        push    bx
        push    ax
        mov     bp, sp
        push    cs
        pop     ds
        push    cs
        pop     es
%endmacro

; Called right after a call: the line LABEL CF REGISTERS for the
; registers in the mask. The zero-terminated label and the mask byte
; follow the call; every register and flag is kept.
report:
        save_registers
        mov     si, [bp + 18]
        call    put_label
        mov     al, [si]
        inc     si
        mov     [bp + 18], si
        call    put_registers
        jmp     report_end

; As report, but the label at SI (zero-terminated) and only the mask
; behind the call.
report_as:
        save_registers
        call    put_label
        mov     si, [bp + 18]
        mov     al, [si]
        inc     si
        mov     [bp + 18], si
        call    put_registers
        jmp     report_end

; The line "LABEL | [BYTES]": CX bytes at SI; the label follows the call.
report_bytes:
        save_registers
        mov     si, [bp + 18]
        call    put_label
        mov     [bp + 18], si
        mov     si, [bp + 8]
        mov     cx, [bp + 4]
        call    put_bytes
        call    put_line_end
        jmp     report_end

; The line "LABEL / name | [NAME]" for the zero-terminated name at SI.
report_name:
        save_registers
        mov     si, name_label
        call    put_label
        mov     si, [bp + 8]
        xor     cx, cx
.count: cmp     cx, 64
        je      .counted
        mov     bx, si
        add     bx, cx
        cmp     byte [bx], 0
        je      .counted
        inc     cx
        jmp     .count
.counted:
        call    put_bytes
        call    put_line_end
report_end:
        pop     ax
        pop     bx
        pop     cx
        pop     dx
        pop     si
        pop     di
        pop     es
        pop     ds
        popf
        ret

; The label at SI to the report, SI behind its zero. A label that begins
; with a blank is about the call before: the label of that call, " /" and
; the label without its blanks in front but one.
put_label:
        cmp     byte [si], ' '
        je      .about
        mov     [last_label], si
        jmp     put_text
.about: push    si
        mov     si, [last_label]
        call    put_text
        mov     di, [out_at]
        mov     al, ' '
        stosb
        mov     al, '/'
        stosb
        mov     [out_at], di
        pop     si
.blank: cmp     byte [si + 1], ' '
        jne     put_text
        inc     si
        jmp     .blank

; The zero-terminated text at SI to the report; SI behind its zero.
put_text:
        mov     di, [out_at]
.next:  lodsb
        or      al, al
        jz      .done
        stosb
        jmp     .next
.done:  mov     [out_at], di
        ret

; " CF" if the saved flags have it, then each register of the mask in AL
; from the saved ones at BP, then the line's end.
put_registers:
        mov     dl, al
        mov     di, [out_at]
        mov     ax, ' |'
        stosw
        test    byte [bp + 16], 1
        jz      .no_carry
        and     dl, ~R_ERR
        or      dl, R_AX
        mov     ax, ' C'
        stosw
        mov     al, 'F'
        stosb
.no_carry:
        mov     bx, register_names
        xor     si, si                  ; the saved register's offset
.next:  shr     dl, 1
        jnc     .skip
        mov     al, ' '
        stosb
        mov     ax, [bx]
        stosw
        mov     al, '='
        stosb
        mov     ax, [bp + si]
        call    put_hex
.skip:  add     bx, 2
        add     si, 2
        cmp     si, 12
        jb      .next
        mov     [out_at], di
        jmp     put_line_end

; " | [BYTES]": CX bytes at DS:SI, printable ones as themselves, the others
; (and "\" and "]") as \xHH. DS is the caller's.
put_bytes:
        mov     di, [cs:out_at]
        mov     ax, ' |'
        stosw
        mov     ax, ' ['
        stosw
.next:  jcxz    .done
        lodsb
        cmp     al, ' '
        jb      .hex
        cmp     al, 7Eh
        ja      .hex
        cmp     al, '\'
        je      .hex
        cmp     al, ']'
        je      .hex
        stosb
        jmp     .step
.hex:   mov     ah, al
        mov     al, '\'
        stosb
        mov     al, 'x'
        stosb
        mov     al, ah
        push    cx
        mov     cl, 4
        shr     al, cl
        call    hex_digit
        mov     al, ah
        and     al, 0Fh
        call    hex_digit
        pop     cx
.step:  dec     cx
        jmp     .next
.done:  mov     al, ']'
        stosb
        mov     [cs:out_at], di
        ret

put_line_end:
        mov     di, [cs:out_at]
        mov     ax, 0A0Dh
        stosw
        mov     [cs:out_at], di
        ret

%define HELPERS_WORDS
%define HELPERS_HEX
%include "helpers.inc"

register_names: db "AXBXCXDXSIDI"
name_label:     db "   name", 0

section .bss
out_name:       resw    1
out_at:         resw    1
handle:         resw    1
parse_start:    resw    1
parse_label:    resw    1
last_label:     resw    1
lol_mcb:        resw    1
lol_sector:     resw    1
lol_nul_attribute: resw 1
lol_lastdrive:  resb    1
lol_signature:  resb    1
lol_nul_name:   resb    8
dta:            resb    128
fcb:            resb    37
out_buffer:     resb    OUT_BYTES
