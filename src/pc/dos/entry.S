// Real-mode glue of the machine interface: the software interrupt with a
// run-time number and the entry stubs of the program's interrupt handlers.
//
// The C++ side is compiled by g++ -m16 (".code16gcc"): near calls push a
// 32-bit return address, arguments are 32-bit stack slots, EBX, ESI, EDI
// and EBP are preserved by the callee, and the code assumes CS = DS = ES =
// SS (the tiny model of a .COM), the direction flag clear and the upper
// half of ESP zero. Everything here is written as true 16-bit code with
// explicit operand sizes. Both routines take their arguments on the stack
// whatever -mregparm says; PcInterrupt pops them itself (stdcall), the
// caller of PcDispatch pops its own: their C++ declarations say so.

        .code16
        .text

// extern "C" void PcInterrupt(uint32_t number, pc::Registers* regs); stdcall
//
// Loads AX..BP, DS and ES from *regs, issues INT number and stores every
// register and FLAGS back into *regs. The number is patched into the INT
// instruction; the near jump after the patch flushes the prefetch queue.
// SP is restored from a saved copy rather than trusted from the interrupt,
// because a few services (INT 25h/26h) return with an extra word on the
// stack. The saved copy is itself pushed first, so a handler of the
// program that calls PcInterrupt while an outer call is inside DOS nests
// correctly.

        .globl  PcInterrupt
        .type   PcInterrupt, @function
PcInterrupt:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        // SS:SP -> es 0, ds 2, edi 4, esi 8, ebx 12, ebp 16, return 20,
        //          number 24, regs 28
        movw    %sp, %bp
        movb    24(%bp), %al
        movb    %al, %cs:.Lint_number
        jmp     .Lflushed
.Lflushed:
        pushw   %cs:.Lsaved_sp
        movw    %sp, %cs:.Lsaved_sp
        movw    28(%bp), %bx
        movw    0(%bx), %ax
        movw    4(%bx), %cx
        movw    6(%bx), %dx
        movw    8(%bx), %si
        movw    10(%bx), %di
        movw    12(%bx), %bp
        movw    16(%bx), %es
        pushw   14(%bx)                 // DS last: BX still addresses *regs
        movw    2(%bx), %bx
        popw    %ds
        .byte   0xCD                    // INT imm8
.Lint_number:
        .byte   0x00
        // A copy of Registers {ax bx cx dx si di bp ds es flags} on the stack.
        pushfw
        pushw   %es
        pushw   %ds
        pushw   %bp
        pushw   %di
        pushw   %si
        pushw   %dx
        pushw   %cx
        pushw   %bx
        pushw   %ax
        movw    %cs:.Lsaved_sp, %bp     // SS is the program's again
        movw    30(%bp), %di            // regs, 2 above the frame of entry
        movw    %sp, %si
        pushw   %ss
        popw    %ds
        pushw   %ss
        popw    %es
        cld
        movw    $10, %cx
        rep movsw
        movw    %bp, %sp
        popw    %cs:.Lsaved_sp
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl    $8                      // the callee pops (stdcall)
        .size   PcInterrupt, .-PcInterrupt

// Handler entry stubs. HandlerEntry hands out the address of one of these;
// PcHandlerSlots (machine.cpp) holds the C++ handler for each.
//
// On entry the interrupted code's IP, CS and FLAGS are on its stack. The
// stub saves all 32-bit general registers and DS, ES, FS, GS there, loads
// DS = ES = the program's segment and makes sure SS is the program's too:
// g++ takes the address of a local as an offset in DS. When the interrupt
// came in on the program's own stack (a BIOS Ctrl-Break during the
// program, INT 23h, or a nested handler) the stub stays on it; on a stack
// of DOS or the BIOS (INT 24h) it moves to one of the private stack levels
// below. There it builds a pc::Registers from the interrupted registers and
// FLAGS, calls PcDispatch(slot, &regs), copies the registers the handler
// left back into the saved ones and into the FLAGS of the IRET frame, and
// returns with IRET. If every private level is busy the stub returns at
// once without calling the handler.

        .set    LEVEL_BYTES, 768
        .set    LEVELS, 3

        .irp    slot, 0, 1, 2, 3
        .globl  PcHandlerStub\slot
PcHandlerStub\slot:
        pushw   $\slot
        jmp     .Lstub_common
        .endr

.Lstub_common:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movl    %esp, %ebp
        // SS:BP -> gs 0, fs 2, es 4, ds 6, edi 8, esi 12, ebp 16, esp 20,
        //          ebx 24, edx 28, ecx 32, eax 36, slot 40, ip 42, cs 44,
        //          flags 46
        cld
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ss, %dx
        cmpw    %ax, %dx
        je      .Lon_stack
        movw    .Lprivate_top, %bx
        cmpw    $.Lprivate_stack, %bx
        jbe     .Lreturn                // no free level: do not call
        subw    $LEVEL_BYTES, .Lprivate_top
        movw    %ax, %ss                // the next instruction runs before
        movzwl  %bx, %esp               // any interrupt is taken
.Lon_stack:
        pushw   %dx                     // interrupted SS
        pushl   %ebp                    // interrupted ESP at the frame
        movw    %dx, %fs
        subw    $20, %sp                // the pc::Registers, field by field
        movw    %sp, %di                // from the frame (ES = SS = CS here)
        movw    $.Lframe_slots, %bx
        movw    $10, %cx
.Lcopy_in:
        movzbw  (%bx), %si
        incw    %bx
        movw    %fs:(%bp,%si), %ax
        stosw
        loop    .Lcopy_in
        movzwl  %sp, %eax
        pushl   %eax                    // &regs
        movzwl  %fs:40(%bp), %eax
        pushl   %eax                    // slot
        calll   PcDispatch
        addw    $8, %sp
        movw    %sp, %si                // SS = DS = the program's here
        movl    20(%si), %ebp
        movw    24(%si), %fs
        movw    $.Lframe_slots, %bx     // the fields back into the frame
        movw    $10, %cx
.Lcopy_out:
        movzbw  (%bx), %di
        incw    %bx
        lodsw
        movw    %ax, %fs:(%bp,%di)
        loop    .Lcopy_out
        addw    $20, %sp
        popl    %ebp
        popw    %dx
        movw    %cs, %ax
        cmpw    %ax, %dx
        je      .Lreturn
        addw    $LEVEL_BYTES, %cs:.Lprivate_top
        movw    %dx, %ss
        movl    %ebp, %esp
.Lreturn:
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        addw    $2, %sp                 // the slot number
        iret

        .section .rodata
// Where each field of pc::Registers (ax bx cx dx si di bp ds es flags) is
// in the frame above: two loops copy them, shorter than a push or a pop of
// each.
.Lframe_slots:
        .byte   36, 24, 32, 28, 12, 8, 16, 6, 4, 46

        .data
.Lsaved_sp:
        .word   0
.Lprivate_top:
        .word   .Lprivate_stack + LEVELS * LEVEL_BYTES

        .bss
        .balign 4
.Lprivate_stack:
        .skip   LEVELS * LEVEL_BYTES

        .section .note.GNU-stack,"",@progbits
