; ENVRUN.COM ENVFILE PROGRAM [TAIL]: runs PROGRAM (a full file name, .COM
; or .EXE) with an environment block of its own, read from ENVFILE:
; NAME=value entries, each ended by a zero byte, then one more zero (at
; most 32 KiB). The rest of ENVRUN's command line, from the blank after
; PROGRAM, is PROGRAM's command tail. DOSBox's shell keeps only about 1 KiB
; of environment; EXEC with an environment segment of our own gives a
; program up to 32 KiB.
; Exit code: PROGRAM's; 255 when ENVRUN itself fails (it says why).

        cpu     8086
        org     100h

ENV_BYTES       equ     8000h

        mov     sp, stack_top
        ; Keep only the image and its stack, so that EXEC finds memory.
        mov     bx, (stack_top - $$ + 100h + 15) / 16
        mov     ah, 4Ah
        int     21h
        mov     dx, msg_memory
        jc      fail

        ; ENVFILE, zero-terminated in place.
        mov     si, 81h
        call    skip_blanks
        mov     [env_name], si
        call    end_word
        jc      usage
        ; PROGRAM, zero-terminated in place; SI at the byte behind it.
        call    skip_blanks
        mov     [program_name], si
        call    end_word
        ; The tail: from the blank behind PROGRAM (already overwritten by
        ; the zero) to the CR.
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

        ; The environment block: 32 KiB and two spare zero bytes.
        mov     bx, ENV_BYTES / 16 + 1
        mov     ah, 48h
        int     21h
        mov     dx, msg_memory
        jc      fail
        mov     [env_segment], ax
        mov     [params], ax

        mov     dx, [env_name]
        mov     ax, 3D00h
        int     21h
        mov     dx, msg_file
        jc      fail
        mov     bx, ax
        push    ds
        mov     ds, [env_segment]
        xor     dx, dx
        mov     cx, ENV_BYTES
        mov     ah, 3Fh
        int     21h
        pop     ds
        mov     dx, msg_file
        jc      fail
        mov     di, ax                  ; zeros behind what was read
        mov     es, [env_segment]
        xor     ax, ax
        stosw
        push    cs
        pop     es
        mov     ah, 3Eh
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
        mov     dx, msg_exec
        jc      fail
        mov     ah, 4Dh
        int     21h
        mov     ah, 4Ch
        int     21h

usage:  mov     dx, msg_usage
fail:   mov     ah, 09h
        int     21h
        mov     ax, 4CFFh
        int     21h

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

msg_usage:  db      "ENVRUN: Aufruf: ENVRUN ENVDATEI PROGRAMM [ZEILE]", 13, 10, "$"
msg_memory: db      "ENVRUN: kein Speicher", 13, 10, "$"
msg_file:   db      "ENVRUN: Environment-Datei nicht lesbar", 13, 10, "$"
msg_exec:   db      "ENVRUN: Programm nicht gestartet", 13, 10, "$"

; EXEC parameter block: environment, tail, two FCBs.
params:     dw      0, tail, 0, fcb, 0, fcb, 0
fcb:        db      0, "           ", 0, 0, 0, 0
env_name:       dw      0
program_name:   dw      0
env_segment:    dw      0
saved_sp:       dw      0
tail:       times 130 db 0

            align   2
            times 256 db 0
stack_top:
