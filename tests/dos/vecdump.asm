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

        mov     sp, stack_top
        ; Keep only the image and its stack, so that EXEC finds memory.
        mov     bx, (stack_top - $$ + 100h + 15) / 16
        mov     ah, 4Ah
        int     21h
        mov     dx, msg_memory
        jc      fail

        mov     si, 81h
        call    skip_blanks
        mov     [file_name], si
        cmp     byte [si], 0Dh
        je      usage
        call    end_word
        jc      .plain                  ; FILE was the last word
        call    skip_blanks
        cmp     byte [si], 0Dh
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
        mov     [program_name], si
        call    end_word
        mov     di, tail + 1
        jc      .tail_done              ; PROGRAM ended at the CR
        mov     al, ' '
        stosb
.copy:  lodsb
        cmp     al, 0Dh
        je      .tail_done
        stosb
        jmp     .copy
.tail_done:
        mov     ax, di
        sub     ax, tail + 1
        mov     [tail], al
        mov     byte [di], 0Dh

        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21 + 2], es
        mov     dx, hook
        mov     ax, 2521h
        int     21h

        mov     [params + 4], cs
        mov     [params + 8], cs
        mov     [params + 12], cs
        mov     [saved_sp], sp
        mov     dx, [program_name]
        mov     bx, params
        mov     ax, 4B00h
        int     21h
        ; DOS 2 kept no register across EXEC but CS and IP.
        cli
        mov     sp, cs
        mov     ss, sp
        mov     sp, [cs:saved_sp]
        sti
        push    cs
        pop     ds
        push    cs
        pop     es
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
        mov     ah, 4Dh
        int     21h
        mov     ah, 4Ch
        int     21h

usage:  mov     dx, msg_usage
fail:   push    cs
        pop     ds
        mov     ah, 09h
        int     21h
        mov     ax, 4CFFh
        int     21h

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
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        mov     dx, msg_file
        jc      fail
        mov     bx, ax
        mov     dx, table
        mov     cx, 1024
        mov     ah, 40h
        int     21h
        mov     dx, msg_file
        jc      fail
        cmp     ax, 1024
        jne     fail
        mov     ah, 3Eh
        int     21h
        ret

; SI at the first byte that is not a blank or tab.
skip_blanks:
        lodsb
        cmp     al, ' '
        je      skip_blanks
        cmp     al, 9
        je      skip_blanks
        dec     si
        ret

; Ends the word at SI with a zero; SI behind it. CF set when the word
; ended at the CR (nothing follows), or was empty.
end_word:
        mov     bx, si
.next:  lodsb
        cmp     al, ' '
        je      .blank
        cmp     al, 9
        je      .blank
        cmp     al, 0Dh
        jne     .next
        mov     byte [si - 1], 0
        dec     si
        cmp     si, bx
        stc
        ret
.blank: mov     byte [si - 1], 0
        clc
        ret

msg_usage:  db      "VECDUMP: Aufruf: VECDUMP DATEI [PROGRAMM [ZEILE]]", 13, 10, "$"
msg_memory: db      "VECDUMP: kein Speicher", 13, 10, "$"
msg_file:   db      "VECDUMP: Datei nicht schreibbar", 13, 10, "$"
msg_exec:   db      "VECDUMP: Programm nicht gestartet", 13, 10, "$"
msg_no_end: db      "VECDUMP: Programm endete nicht durch INT 21h", 13, 10, "$"

; EXEC parameter block: environment (the parent's), tail, two FCBs.
params:     dw      0, tail, 0, fcb, 0, fcb, 0
fcb:        db      0, "           ", 0, 0, 0, 0
old21:          dd      0
file_name:      dw      0
program_name:   dw      0
saved_sp:       dw      0
captured:       db      0
tail:       times 130 db 0
            align   2
table:      times 1024 db 0
            times 256 db 0
stack_top:
