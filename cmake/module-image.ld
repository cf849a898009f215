/* The modules' whole data image: every writable object of the module
   library (libmodules.a: the run time, the shared modules and the program
   flows), gathered in two ranges, the initialised data after .data and the
   zeroed data after .bss. An in-process run puts both back as the loader
   left them (src/harness/module_image.cpp). This script augments the
   default one (INSERT); the constants with relocations (.data.rel.ro)
   stay read-only where they are, as nothing writes them.
   tests/harness/module_image_check.py reads the tests' link map: no writable
   section of a module may lie outside these ranges. */
SECTIONS
{
  .module_data : ALIGN(64)
  {
    module_data_start = .;
    *libmodules.a:*(.data .data.rel .data.rel.local)
    . = ALIGN(64);
    module_data_end = .;
  }
}
INSERT AFTER .data;
SECTIONS
{
  .module_bss (NOLOAD) : ALIGN(64)
  {
    module_bss_start = .;
    *libmodules.a:*(.bss .bss.* COMMON)
    . = ALIGN(64);
    module_bss_end = .;
  }
}
INSERT AFTER .bss;
