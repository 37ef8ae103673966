/* A flat .COM image: code and data from offset 100h, zero-filled data after the end of the file. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  __bss_start = .;
  .bss : { *(.bss .bss.*) *(COMMON) }
  __bss_end = .;
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
