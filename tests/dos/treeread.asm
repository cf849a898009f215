; TREEREAD.COM [/E:ANSWERS] [/B:C|E] OUT [D:[\DIR]] OP NAME [NAME2]: one DOS file call on NAME,
; its outcome written to the file OUT (on Y:, so that it is never what the
; call is about). With D: the drive D: is made current for the call and
; the old current drive is put back afterwards; with D:\DIR also D:'s
; current directory, which is put back too.
;
; OP (either case), the DOS call, and what OUT holds behind the status line:
;   O  open (3D00h), read up to 4096 bytes, close      the bytes read
;   X  extended open (6C00h, open only), read, close   the bytes read
;      with NAME2, the action code in hex (01, 10, 11, 12, ...): the
;      extended open for reading and writing with that action; the status
;      line is "ok A" (A the action taken: 1 opened, 2 created, 3 replaced)
;   C  create (3Ch), write "TREEREAD", CR LF, close     -
;   N  create new (5Bh), the same                      -
;   A  get attributes (4300h)                          (status line: "ok N")
;   S  set attributes (4301h) to 0                     -
;   D  delete (41h)                                    -
;   R  rename (56h) NAME to NAME2                      -
;   F  find first (4Eh, CX = 0)                        (status line: "ok NAME SIZE")
;   G  find first, then find next (4Fh) until it fails, in one DTA; then
;      the same for NAME2 if given, in the same DTA: "ok N1 N2 end E"
;      (the names found, E the error that ended the search), and for
;      NAME2 " | M1 M2 end E" behind it
;   T  the canonical name (60h)                         (status line: "ok NAME")
;   M  the chain of memory control blocks (NAME is ignored): a line
;      "SSSS OOOO LLLL" (hex) for each block, its segment, owner and size
;   L  open and read NAME again and again until both the contents of
;      NAME2 and another one have been read three times in turn (a target
;      changing under the reads), for at most 5 seconds (91 timer ticks;
;      the count is what the caller checks): the status line is
;      "ok N T" (N reads, T changes from one contents to the other, the
;      first read counted as one), or "error E" for the first failed call,
;      or "other" and the bytes when a read gave a third one
; A NAME in double quotes may hold blanks.
; With /E:ANSWERS TREEREAD has a critical-error handler of its own (INT
; 24h), which answers each critical error with the next letter of ANSWERS,
; the last one again and again: I ignore, R retry (after the next timer
; tick, as a user takes a moment to close a door), A abort (DOS ends
; TREEREAD, OUT is not written), F fail; and two that fail after a call
; of their own: E asks DOS for the extended error (59h) and shows its code
; in brackets ("[21]"), O opens NAME again, a call that DOS does not take
; while it is busy with the one that failed. Without it DOS's own handler asks
; the user. With /B:C or /B:E TREEREAD turns BREAK on (33h), so that DOS
; looks for Ctrl-C at each call, and its Ctrl-C handler (INT 23h) lets DOS
; go on with the call (C) or ends TREEREAD (E: exit code 3, OUT not
; written); BREAK is put back when it ends.
; The status line is "ok" (or as above) or "error E", E the DOS error
; code (decimal), and a CR LF.
;
; Exit codes: 0 the call succeeded; 1 DOS refused it (OUT says how);
; 255 bad arguments or OUT not written (with a message).

        cpu     8086
        org     100h

FAIL_CODE       equ     0FFh
BREAK_CODE      equ     3               ; ended by Ctrl-C (/B:E)
DATA_SIZE       equ     4096
LOOP_TICKS      equ     91
LOOP_TURNS      equ     6               ; three of each, in turn

        ; The default DTA at 80h is the command tail, where the words are.
        mov     dx, dta
        mov     ah, 1Ah
        int     21h

        mov     si, 81h
switches:
        call    skip_blanks
        cmp     al, '/'
        jne     out_word
        call    next_word
        mov     bx, dx
        cmp     byte [bx + 2], ':'
        jne     usage
        mov     al, [bx + 1]
        and     al, 0DFh
        cmp     al, 'E'
        je      answers
        cmp     al, 'B'
        jne     usage
        ; /B:C or /B:E: BREAK on, and the Ctrl-C handler.
        cmp     byte [bx + 4], 0
        jne     usage
        mov     al, [bx + 3]
        and     al, 0DFh
        mov     dx, break_goes_on
        cmp     al, 'C'
        je      .break
        mov     dx, break_ends
        cmp     al, 'E'
        jne     usage
.break: mov     ax, 2523h
        int     21h
        mov     ax, 3300h
        int     21h
        mov     [old_break], dl
        mov     ax, 3301h
        mov     dl, 1
        int     21h
        mov     byte [break_set], 1
        jmp     switches
answers:
        lea     dx, [bx + 3]
        mov     [answer_at], dx
        cmp     byte [bx + 3], 0
        je      usage
.letter:
        inc     bx
        mov     al, [bx + 2]
        or      al, al
        jz      .handler
        and     al, 0DFh
        mov     [bx + 2], al
        mov     di, answer_letters
        mov     cx, ANSWER_COUNT
        push    es
        push    ds
        pop     es
        repne   scasb
        pop     es
        jne     usage
        jmp     .letter
.handler:
        mov     dx, critical
        mov     ax, 2524h
        int     21h
        jmp     switches
out_word:
        call    next_word
        jc      usage
        mov     [out_name], dx
        call    next_word
        jc      usage
        mov     bx, dx
        cmp     byte [bx + 1], ':'
        jne     .op
        mov     ah, 19h
        int     21h
        mov     [old_drive], al
        mov     dl, [bx]
        and     dl, 0DFh
        sub     dl, 'A'
        mov     ah, 0Eh
        int     21h
        cmp     byte [bx + 2], 0
        je      .drive_only
        ; D:\DIR: the drive's own current directory first ("D:\" and what
        ; 47h gives), to go back to.
        push    si
        mov     al, dl
        add     al, 'A'
        mov     [old_dir], al
        mov     si, old_dir + 3
        inc     dl
        mov     ah, 47h
        int     21h
        pop     si
        jc      usage
        mov     dx, bx
        mov     ah, 3Bh
        int     21h
        jc      usage
        mov     byte [dir_changed], 1
.drive_only:
        call    next_word
        jc      usage
        mov     bx, dx
.op:    mov     al, [bx]
        and     al, 0DFh
        mov     [op], al
        call    next_word
        jc      usage
        mov     [name1], dx
        call    next_word
        jc      .dispatch
        mov     [name2], dx

.dispatch:
        mov     bx, ops
.find:  mov     al, [bx]
        or      al, al
        jz      usage
        cmp     al, [op]
        je      .found
        add     bx, 3
        jmp     .find
.found: mov     dx, [name1]
        jmp     [bx + 1]

ops:    db      'O'
        dw      op_open
        db      'X'
        dw      op_extended
        db      'C'
        dw      op_create
        db      'N'
        dw      op_create_new
        db      'A'
        dw      op_get_attributes
        db      'S'
        dw      op_set_attributes
        db      'D'
        dw      op_delete
        db      'R'
        dw      op_rename
        db      'F'
        dw      op_find
        db      'G'
        dw      op_find_all
        db      'T'
        dw      op_truename
        db      'M'
        dw      op_memory
        db      'L'
        dw      op_loop
        db      0

op_open:
        call    read_file
        jc      dos_error
        jmp     ok

op_extended:
        mov     si, dx
        xor     bx, bx                  ; read access
        mov     dx, 1                   ; open an existing file, create none
        mov     di, [name2]
        or      di, di
        jz      .call
        call    hex_number
        mov     bl, 2                   ; read and write, as a program that may create
.call:  mov     ax, 6C00h
        xor     cx, cx
        int     21h
        jc      dos_error
        push    cx                      ; the action taken
        call    read_handle
        pop     cx
        jc      dos_error
        cmp     word [name2], 0
        je      ok
        call    put_ok
        mov     al, ' '
        stosb
        mov     ax, cx
        call    put_decimal
        jmp     finish

; In: DI at hex digits ended by a zero byte. Out: DX = their value.
hex_number:
        xor     dx, dx
        mov     cl, 4
.digit: mov     al, [di]
        inc     di
        or      al, al
        jz      .done
        sub     al, '0'
        cmp     al, 9
        jbe     .add
        and     al, 0DFh                ; 'a'-'0' and 'A'-'0' alike
        sub     al, 'A' - '0' - 10
.add:   shl     dx, cl
        or      dl, al
        jmp     .digit
.done:  ret

op_create:
        mov     ah, 3Ch
        jmp     create
op_create_new:
        mov     ah, 5Bh
create: xor     cx, cx
        int     21h
        jc      dos_error
        mov     bx, ax
        mov     dx, created_text
        mov     cx, CREATED_LENGTH
        mov     ah, 40h
        int     21h
        jc      dos_error
        mov     ah, 3Eh
        int     21h
        jc      dos_error
        jmp     ok

op_get_attributes:
        mov     ax, 4300h
        int     21h
        jc      dos_error
        push    cx
        call    put_ok
        mov     al, ' '
        stosb
        pop     ax
        call    put_decimal
        jmp     finish

op_set_attributes:
        mov     ax, 4301h
        xor     cx, cx
        int     21h
        jc      dos_error
        jmp     ok

op_delete:
        mov     ah, 41h
        int     21h
        jc      dos_error
        jmp     ok

op_rename:
        mov     di, [name2]
        or      di, di
        jz      usage
        mov     ah, 56h
        int     21h
        jc      dos_error
        jmp     ok

op_find:
        mov     ah, 4Eh
        xor     cx, cx
        int     21h
        jc      dos_error
        call    put_ok
        mov     al, ' '
        stosb
        mov     si, dta + 1Eh
.name:  lodsb
        or      al, al
        jz      .size
        stosb
        jmp     .name
.size:  mov     al, ' '
        stosb
        mov     ax, [dta + 1Ah]
        call    put_decimal
        jmp     finish

op_find_all:
        call    put_ok
.search:
        mov     ah, 4Eh
        xor     cx, cx
        int     21h
        jc      .end
.found: mov     al, ' '
        stosb
        mov     si, dta + 1Eh
.name:  lodsb
        or      al, al
        jz      .next
        stosb
        jmp     .name
.next:  cmp     di, report + REPORT_SIZE - 32
        jae     finish
        mov     ah, 4Fh
        int     21h
        jnc     .found
.end:   push    ax
        mov     si, msg_end
        mov     cx, END_LENGTH
        rep     movsb
        pop     ax
        call    put_decimal
        mov     dx, [name2]
        or      dx, dx
        jz      finish
        mov     word [name2], 0
        mov     ax, ' |'
        stosw
        jmp     .search

op_truename:
        mov     si, dx
        mov     di, data
        mov     ah, 60h
        int     21h
        jc      dos_error
        call    put_ok
        mov     al, ' '
        stosb
        mov     si, data
.name:  lodsb
        or      al, al
        jz      finish
        stosb
        jmp     .name

op_memory:
        call    put_ok
        mov     ax, 0A0Dh
        stosw
        mov     ah, 52h
        int     21h
        mov     ax, [es:bx - 2]         ; the first memory control block
        push    ds
        pop     es
.block: push    ds
        mov     ds, ax
        mov     cl, [0]
        mov     bx, [1]
        mov     dx, [3]
        pop     ds
        mov     [mcb_type], cl
        push    ax
        call    put_hex
        mov     al, ' '
        stosb
        mov     ax, bx
        call    put_hex
        mov     al, ' '
        stosb
        mov     ax, dx
        call    put_hex
        mov     ax, 0A0Dh
        stosw
        pop     ax
        cmp     byte [mcb_type], 'M'
        jne     .end
        add     ax, dx
        inc     ax
        cmp     di, report + REPORT_SIZE - 20
        jb      .block
.end:   mov     ax, di
        sub     ax, report
        mov     [report_length], ax
        jmp     write_out

op_loop:
        ; The contents of NAME2 first.
        mov     dx, [name2]
        or      dx, dx
        jz      usage
        call    read_file
        jc      dos_error
        mov     [known_length], ax
        mov     si, data
        mov     di, known
        mov     cx, ax
        cmp     cx, KNOWN_SIZE
        jbe     .copy
        mov     cx, KNOWN_SIZE
        mov     [known_length], cx
.copy:  rep     movsb
        call    ticks
        mov     [start_tick], ax
.read:  inc     word [reads]
        mov     dx, [name1]
        call    read_file
        jc      dos_error
        ; Which one was it: 1 the known contents, 2 another.
        mov     bl, 2
        cmp     ax, [known_length]
        jne     .other
        mov     cx, ax
        mov     si, data
        mov     di, known
        repe    cmpsb
        jne     .other
        mov     bl, 1
        jmp     .seen
.other: cmp     word [other_length], 0FFFFh
        jne     .compare_other
        ; The first other contents: keep them.
        mov     [other_length], ax
        mov     cx, ax
        cmp     cx, KNOWN_SIZE
        jbe     .keep
        mov     cx, KNOWN_SIZE
        mov     [other_length], cx
.keep:  mov     si, data
        mov     di, other
        rep     movsb
        jmp     .seen
.compare_other:
        cmp     ax, [other_length]
        jne     .third
        mov     cx, ax
        mov     si, data
        mov     di, other
        repe    cmpsb
        jne     .third
.seen:  cmp     bl, [last_seen]
        je      .again
        mov     [last_seen], bl
        inc     byte [turns]
        cmp     byte [turns], LOOP_TURNS + 1   ; the first one is no turn
        jae     .done
.again: call    ticks
        sub     ax, [start_tick]
        cmp     ax, LOOP_TICKS
        jb      .read
.done:  call    put_ok
        mov     al, ' '
        stosb
        mov     ax, [reads]
        call    put_decimal
        mov     al, ' '
        stosb
        mov     al, [turns]
        mov     ah, 0
        call    put_decimal
        mov     word [data_length], 0
        jmp     finish
.third: ; Neither: say so and show it.
        mov     byte [status], 1
        mov     di, report
        mov     si, msg_other
        mov     cx, OTHER_LENGTH
        rep     movsb
        jmp     finish

; The critical-error handler of /E: AL = the next answer of ANSWERS.
critical:
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    bp
        push    ds
        push    es
        push    cs
        pop     ds
        push    cs
        pop     es
        cld
        mov     bx, [answer_at]
        mov     al, [bx]
        cmp     byte [bx + 1], 0
        je      .kept                   ; the last answer stays
        inc     word [answer_at]
.kept:  cmp     al, 'O'
        jne     .error
        ; A call that DOS does not take here: NAME opened again.
        mov     dx, [name1]
        mov     ax, 3D00h
        int     21h
        jc      .opened
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.opened:
        mov     al, 'F'
        jmp     .code
.error: cmp     al, 'E'
        jne     .retry
        ; The extended error (59h), shown in brackets.
        mov     ah, 59h
        xor     bx, bx
        int     21h
        mov     di, error_shown + 1
        call    put_decimal
        mov     ax, ']' + '$' * 256
        stosw
        mov     dx, error_shown
        mov     ah, 09h
        int     21h
        mov     al, 'F'
.retry: cmp     al, 'R'
        jne     .code
        push    ax
        sti
        call    ticks
        mov     bx, ax
.wait:  call    ticks
        cmp     ax, bx
        je      .wait
        cli
        pop     ax
.code:  mov     bx, answer_letters
.find:  cmp     al, [bx]
        je      .found
        inc     bx
        jmp     .find
.found: sub     bx, answer_letters
        mov     al, bl
        cmp     al, FAIL_ANSWER
        jbe     .answer
        mov     al, FAIL_ANSWER         ; O and E fail the call too
.answer:
        pop     es
        pop     ds
        pop     bp
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        iret

; The Ctrl-C handlers of /B: C lets DOS go on with the call, E ends
; TREEREAD (BREAK as it was before).
break_goes_on:
        iret
break_ends:
        call    restore_break
        mov     ax, 4C00h + BREAK_CODE
        int     21h

restore_break:
        cmp     byte [cs:break_set], 0
        je      .done
        push    ax
        push    dx
        mov     ax, 3301h
        mov     dl, [cs:old_break]
        int     21h
        pop     dx
        pop     ax
.done:  ret

; Out: AX = the low word of the BIOS tick count.
ticks:  push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     ax, [6Ch]
        pop     ds
        ret

; Opens the file at DX, reads up to DATA_SIZE bytes into data, closes it.
; Out: AX = the bytes read (also in data_length); CF and AX = the DOS error
; code when a call failed.
read_file:
        mov     ax, 3D00h
        int     21h
        jc      read_done
; The same for the file open as handle AX.
read_handle:
        mov     bx, ax
        mov     dx, data
        mov     cx, DATA_SIZE
        mov     ah, 3Fh
        int     21h
        jc      read_done
        mov     [data_length], ax
        mov     ah, 3Eh
        int     21h
        jc      read_done
        mov     ax, [data_length]
read_done:
        ret

ok:     call    put_ok
        jmp     finish

dos_error:
        mov     byte [status], 1
        mov     word [data_length], 0
        push    ax
        mov     di, report
        mov     si, msg_error
        mov     cx, ERROR_LENGTH
        rep     movsb
        pop     ax
        call    put_decimal

; The status line ends; the data follow it in OUT.
finish: mov     ax, 0A0Dh
        stosw
        mov     ax, di
        sub     ax, report
        mov     [report_length], ax

write_out:
        cmp     byte [dir_changed], 0
        je      .drive
        mov     dx, old_dir
        mov     ah, 3Bh
        int     21h
.drive: cmp     byte [old_drive], 0FFh
        je      .write
        mov     dl, [old_drive]
        mov     ah, 0Eh
        int     21h
.write: mov     dx, [out_name]
        call    create_file
        jc      out_failed
        mov     dx, report
        mov     cx, [report_length]
        call    write_all
        jc      out_failed
        mov     dx, data
        mov     cx, [data_length]
        call    write_all
        jc      out_failed
        mov     ah, 3Eh
        int     21h
        call    restore_break
        mov     ah, 4Ch
        mov     al, [status]
        int     21h

out_failed:
        mov     dx, msg_out
        jmp     failed
usage:  mov     dx, msg_usage
failed: call    restore_break
        jmp     fail

put_ok: mov     di, report
        mov     ax, 'ok'
        stosw
        ret

; AX in decimal at DI.
put_decimal:
        mov     bx, 10
        xor     cx, cx
.divide:
        xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     .divide
.digit: pop     ax
        add     al, '0'
        stosb
        loop    .digit
        ret

; The next word of the command tail, zero-terminated in place; a word in
; double quotes ("E:\TREE INFO.NCD") runs to the next quote and keeps its
; blanks. Out: DX at it, SI behind it; CF set when there is none.
next_word:
        call    skip_blanks
        cmp     al, 0Dh
        je      .none
        or      al, al                  ; the zero that end_word left for the CR
        je      .none
        cmp     al, '"'
        je      .quoted
        mov     dx, si
        call    end_word
        clc
        ret
.quoted:
        inc     si
        mov     dx, si
.in:    lodsb
        cmp     al, 0Dh
        je      .none
        cmp     al, '"'
        jne     .in
        mov     byte [si - 1], 0
        clc
        ret
.none:  stc
        ret

%define HELPERS_WORDS
%define HELPERS_WRITE
%define HELPERS_FAIL
%define HELPERS_HEX
%include "helpers.inc"

msg_usage:      db      "TREEREAD: Aufruf: TREEREAD [/E:IRAFOE] [/B:C|E] AUSGABE [D:[\DIR]] O|X|C|N|A|S|D|R|F|G|T|M|L NAME [NAME2]", 13, 10, "$"
msg_out:        db      "TREEREAD: Ausgabe nicht schreibbar", 13, 10, "$"
msg_memory:     db      "TREEREAD: kein Speicher", 13, 10, "$"
msg_error:      db      "error "
ERROR_LENGTH    equ     $ - msg_error
msg_end:        db      " end "
END_LENGTH      equ     $ - msg_end
msg_other:      db      "other", 13, 10
OTHER_LENGTH    equ     $ - msg_other
created_text:   db      "TREEREAD", 13, 10
CREATED_LENGTH  equ     $ - created_text

; The answers by their code: 0 ignore, 1 retry, 2 abort, 3 fail; then
; the letters that make a call first and fail.
FAIL_ANSWER     equ     3
answer_letters: db      "IRAFOE"
ANSWER_COUNT    equ     $ - answer_letters
answer_at:      dw      0
break_set:      db      0
old_break:      db      0
error_shown:    db      "[00000]$"

out_name:       dw      0
name1:          dw      0
name2:          dw      0
op:             db      0
old_drive:      db      0FFh
dir_changed:    db      0
old_dir:        db      "X:\"
                times 65 db 0
status:         db      0
data_length:    dw      0
report_length:  dw      0
reads:          dw      0
known_length:   dw      0
other_length:   dw      0FFFFh
last_seen:      db      0
turns:          db      0
mcb_type:       db      0
start_tick:     dw      0

; The buffers, behind the image (a .COM has its 64 KiB).
image_end:
        absolute image_end
KNOWN_SIZE      equ     512
REPORT_SIZE     equ     4096
dta:            resb    128
report:         resb    REPORT_SIZE
data:           resb    DATA_SIZE
known:          resb    KNOWN_SIZE
other:          resb    KNOWN_SIZE
        resb    512
stack_top:
