/* A flat .COM image: code and data from offset 100h.  DOS does not clear the memory after the
   file, so zero-initialised data is stored in the file, and the start-up clears nothing. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) *(.bss .bss.*) *(COMMON) }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
