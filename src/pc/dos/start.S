// Start-up of a .COM program (tiny model).
//
// DOS loads the image at offset 100h of the program segment prefix with
// CS = DS = ES = SS = that segment, SP at the top of the segment (FFFEh
// when 64 KiB are free) and all free memory given to the program. The run
// time later shrinks that block to 64 KiB; the stack stays where DOS put it.
//
// Sequence: record the prefix segment, clear the upper half of ESP (g++
// addresses locals through ESP and takes their addresses as 32-bit values),
// check that the block DOS gave holds 64 KiB and that the stack clears the
// end of the BSS, clear the BSS, run the static constructors, call
// ProgramEntry. ProgramEntry ends the program through INT 21h function 4Ch;
// should it ever return, the program ends here with exit code 0.
//
// Without 64 KiB the program says so and ends with exit code 8, the code
// of too little memory in rt/exit_code.h. The block size is read from the prefix
// (its word at 02h is the first segment past the block): DOSBox sets SP to
// FFFEh however small the block is.

        .code16
        .set    STACK_MIN, 4096         // bytes between the BSS and SP

        .section .text.start, "ax"
        .globl  _start
_start:
        cld
        movw    %cs, %ax
        movw    %ax, PcPrefixSegment
        movzwl  %sp, %esp
        andw    $0xFFFC, %sp            // 32-bit pushes stay aligned
        movw    0x02, %bx               // the block's end, from the prefix
        subw    %ax, %bx
        cmpw    $0x1000, %bx
        jb      .Lno_memory
        movw    $__bss_end, %bx
        addw    $STACK_MIN, %bx
        jc      .Lno_memory
        cmpw    %bx, %sp
        jb      .Lno_memory
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    $__init_array_start, %si
.Lconstructors:
        cmpw    $__init_array_end, %si
        jae     .Lprogram
        calll   *(%si)                  // ESI survives the call
        addw    $4, %si
        jmp     .Lconstructors
.Lprogram:
        calll   ProgramEntry
        movw    $0x4C00, %ax
        int     $0x21

.Lno_memory:
        movw    $.Lno_memory_text, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C08, %ax            // ExitOutOfMemory
        int     $0x21

        .section .rodata
.Lno_memory_text:
        .ascii  "Zu wenig Speicher.\r\n$"

        .data
        .balign 2
        .globl  PcPrefixSegment
PcPrefixSegment:
        .word   0

        .section .note.GNU-stack,"",@progbits
