/* A .COM image: one segment, loaded at offset 100h of the program segment
   prefix. The link writes an ELF file (ld drops no unused sections when it
   writes a flat binary itself); objcopy -O binary turns it into the .COM.
   The BSS follows the image and is not part of the file; start.S clears
   it. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text.startup .text.startup.*)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }
    /DISCARD/ : {
        *(.eh_frame .eh_frame_hdr .comment .note .note.*)
        *(.fini_array .fini_array.* .dtors .ctors)
    }
}

ASSERT(__bss_end <= 0xF000, "image and BSS leave less than 4 KiB of stack in the 64 KiB segment")
