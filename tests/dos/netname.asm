; NETNAME.COM: stays resident with a hook on INT 21h that gives the
; canonical name (60h) of a name on drive E: in the network form that
; MS-DOS gives for a drive of the CD-ROM extension: "E:\DIR\FILE" becomes
; "\\E.\A.\DIR\FILE". Every other call, and 60h on any other drive, passes
; unchanged. Loaded before VELMAR, it makes VELMAR meet the network form in
; DOSBox, whose own DOS answers "E:\..." for its CD drives.
; Exit code: 0 resident.

        cpu     8086
        org     100h

        jmp     start

old21:          dd      0
NETWORK_PREFIX  equ     5               ; "\\E.\A." in front of "\DIR\FILE" is 5 longer than "E:"

hook:   cmp     ah, 60h
        je      .canonical
        jmp     far [cs:old21]
.canonical:
        pushf
        call    far [cs:old21]
        jc      .done
        cmp     word [es:di], 'E:'
        jne     .done
        push    ax
        push    cx
        push    si
        push    di
        push    ds
        ; Its length with the zero, then the whole name 5 bytes further on.
        push    es
        pop     ds
        mov     si, di
        cld
.end:   lodsb
        or      al, al
        jnz     .end
        mov     cx, si
        sub     cx, di
        dec     si
        mov     di, si
        add     di, NETWORK_PREFIX
        std
        rep     movsb
        cld
        inc     di                      ; the name's first byte, at its new place
        sub     di, NETWORK_PREFIX
        mov     word [es:di], '\\'
        mov     word [es:di + 2], 'E.'
        mov     word [es:di + 4], '\A'
        mov     byte [es:di + 6], '.'
        pop     ds
        pop     di
        pop     si
        pop     cx
        pop     ax
        clc
.done:  retf    2

resident_end:
RESIDENT_PARAGRAPHS equ (resident_end - $$ + 100h + 15) / 16

start:  mov     al, 21h
        mov     dx, hook
        mov     di, old21
        jmp     stay_resident

%define HELPERS_RESIDENT
%include "helpers.inc"
