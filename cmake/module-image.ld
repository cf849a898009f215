/* The modules' whole data image: every writable object of the module
   library (libmodules.a: the run time, the shared modules and the program
   flows), in one range between module_image_start and module_image_end.
   An in-process run puts the range back as the loader left it
   (src/harness/module_image.cpp). It augments the default script (INSERT);
   the constants with relocations (.data.rel.ro) stay read-only where they
   are, since nothing writes them. tests/module_image_check.py checks the
   link map of the tests: no writable section of a module lies elsewhere. */
SECTIONS
{
  .module_image : ALIGN(64)
  {
    module_image_start = .;
    *libmodules.a:*(.data .data.rel .data.rel.local .bss .bss.* COMMON)
    . = ALIGN(64);
    module_image_end = .;
  }
}
INSERT AFTER .data;
