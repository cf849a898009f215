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
FAIL_CODE       equ     0FFh

        mov     sp, stack_top
        ; Keep only the image and its stack, so that EXEC finds memory.
        call    own_block

        ; ENVFILE, zero-terminated in place; PROGRAM must follow it.
        call    file_argument
        jc      usage
        cmp     al, 0Dh
        je      usage
        mov     [env_name], dx
        ; PROGRAM, zero-terminated in place, and the tail behind it.
        call    program_argument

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

        call    exec_program
        mov     dx, msg_exec
        jc      fail
        jmp     end_like_program

usage:  mov     dx, msg_usage
        jmp     fail

%define HELPERS_EXEC
%include "helpers.inc"

msg_usage:  db      "ENVRUN: Aufruf: ENVRUN ENVDATEI PROGRAMM [ZEILE]", 13, 10, "$"
msg_memory: db      "ENVRUN: kein Speicher", 13, 10, "$"
msg_file:   db      "ENVRUN: Environment-Datei nicht lesbar", 13, 10, "$"
msg_exec:   db      "ENVRUN: Programm nicht gestartet", 13, 10, "$"

env_name:       dw      0
env_segment:    dw      0

            align   2
            times 256 db 0
stack_top:
