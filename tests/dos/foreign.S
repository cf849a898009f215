// extern "C" void TestForeignInterrupt(uint32_t vector, uint32_t stackSegment,
//                                      uint32_t stackTop, pc::Registers* regs);
// (regparm(0), cdecl: the caller pops). Switches to the stack stackSegment:stackTop, issues INT
// vector with AX, BX, CX, DX, SI, DI from *regs, switches back and stores
// AX..DI and FLAGS into *regs: the way DOS enters an INT 24h handler, on a
// stack that is not the program's. The results pass through statics; a
// nested call has always finished before they are written.

        .code16
        .text
        .globl  TestForeignInterrupt
TestForeignInterrupt:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movb    8(%bp), %al
        movb    %al, .Lvector
        jmp     .Lflushed
.Lflushed:
        movw    20(%bp), %bx
        pushw   %bx                     // regs, on the program's stack
        movw    %ss, %dx
        movl    %esp, %edi
        movw    12(%bp), %ax
        movw    16(%bp), %cx
        movw    %ax, %ss
        movzwl  %cx, %esp
        pushw   %dx                     // the program's SS:ESP, on the
        pushl   %edi                    // foreign stack
        movw    0(%bx), %ax
        movw    4(%bx), %cx
        movw    6(%bx), %dx
        movw    8(%bx), %si
        movw    10(%bx), %di
        movw    2(%bx), %bx
        .byte   0xCD
.Lvector:
        .byte   0
        pushfw
        popw    %cs:.Lresult+18
        movw    %ax, %cs:.Lresult+0
        movw    %bx, %cs:.Lresult+2
        movw    %cx, %cs:.Lresult+4
        movw    %dx, %cs:.Lresult+6
        movw    %si, %cs:.Lresult+8
        movw    %di, %cs:.Lresult+10
        popl    %eax
        popw    %dx
        movw    %dx, %ss
        movl    %eax, %esp
        popw    %di                     // regs
        movw    %cs:.Lresult+0, %ax
        movw    %ax, 0(%di)
        movw    %cs:.Lresult+2, %ax
        movw    %ax, 2(%di)
        movw    %cs:.Lresult+4, %ax
        movw    %ax, 4(%di)
        movw    %cs:.Lresult+6, %ax
        movw    %ax, 6(%di)
        movw    %cs:.Lresult+8, %ax
        movw    %ax, 8(%di)
        movw    %cs:.Lresult+10, %ax
        movw    %ax, 10(%di)
        movw    %cs:.Lresult+18, %ax
        movw    %ax, 18(%di)
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .bss
.Lresult:
        .skip   20

        .section .note.GNU-stack,"",@progbits
