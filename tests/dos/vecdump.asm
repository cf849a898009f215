; VECDUMP.COM FILE [PROGRAM [TAIL]]: writes the interrupt vector table,
; the 1024 bytes at 0000:0000, to FILE.
;   VECDUMP FILE                  the table as it stands now.
;   VECDUMP FILE PROGRAM [TAIL]   runs PROGRAM (a full file name) with the
;                                 rest of the line as its tail, and writes
;                                 the table as it stood when PROGRAM called
;                                 INT 21h to end (AH = 4Ch or 00h), before
;                                 DOS put back INT 22h, 23h and 24h from its
;                                 prefix. So vectors that the program itself
;                                 leaves changed show, even those DOS
;                                 restores. INT 21h is VECDUMP's own hook
;                                 in that table.
; Exit code: 0, or PROGRAM's; 255 when VECDUMP itself fails (it says why).

        cpu     8086
        org     100h

FAIL_CODE       equ     0FFh

        mov     sp, stack_top
        ; Keep only the image and its stack, so that EXEC finds memory.
        call    own_block

        call    file_argument
        jc      usage
        mov     [file_name], dx
        cmp     al, 0Dh
        je      .plain                  ; FILE was the last word
        call    skip_blanks
        cmp     al, 0Dh
        jne     .program
.plain:
        ; The table now.
        push    ds
        pop     es
        xor     si, si
        mov     di, table
        push    ds
        xor     ax, ax
        mov     ds, ax
        mov     cx, 512
        rep movsw
        pop     ds
        call    write_table
        mov     ax, 4C00h
        int     21h

.program:
        call    program_argument

        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21 + 2], es
        mov     dx, hook
        mov     ax, 2521h
        int     21h

        call    exec_program
        pushf
        push    ds
        lds     dx, [old21]
        mov     ax, 2521h
        int     21h
        pop     ds
        popf
        mov     dx, msg_exec
        jc      fail
        mov     dx, msg_no_end
        cmp     byte [captured], 0
        je      fail
        call    write_table
        jmp     end_like_program

usage:  mov     dx, msg_usage
        jmp     fail

; INT 21h while PROGRAM runs: on its way out, copy the table.
hook:   cmp     ah, 4Ch
        je      .end
        cmp     ah, 00h
        jne     .chain
.end:   push    si
        push    di
        push    cx
        push    ds
        push    es
        pushf
        cld
        push    cs
        pop     es
        mov     di, table
        xor     si, si
        mov     ds, si
        mov     cx, 512
        rep movsw
        mov     byte [cs:captured], 1
        popf
        pop     es
        pop     ds
        pop     cx
        pop     di
        pop     si
.chain: jmp     far [cs:old21]

; Writes `table` to the file named at file_name; fails with a message.
write_table:
        mov     dx, [file_name]
        call    create_file
        mov     dx, msg_file
        jc      fail
        mov     dx, table
        mov     cx, 1024
        call    write_all
        mov     dx, msg_file
        jc      fail
        mov     ah, 3Eh
        int     21h
        ret

%define HELPERS_EXEC
%define HELPERS_WRITE
%include "helpers.inc"

msg_usage:  db      "VECDUMP: Aufruf: VECDUMP DATEI [PROGRAMM [ZEILE]]", 13, 10, "$"
msg_memory: db      "VECDUMP: kein Speicher", 13, 10, "$"
msg_file:   db      "VECDUMP: Datei nicht schreibbar", 13, 10, "$"
msg_exec:   db      "VECDUMP: Programm nicht gestartet", 13, 10, "$"
msg_no_end: db      "VECDUMP: Programm endete nicht durch INT 21h", 13, 10, "$"

old21:          dd      0
file_name:      dw      0
captured:       db      0
            align   2
table:      times 1024 db 0
            times 256 db 0
stack_top:
