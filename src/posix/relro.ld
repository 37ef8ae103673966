/* The static programs' constants inside their read-only relocations (GNU ld, added to its own
   layout).  .rodata would otherwise be a segment of its own, whose first read costs every run a
   page fault; inside the PT_GNU_RELRO range it shares the page that start-up writes anyway, and
   is read-only from before main (src/posix/relro.cpp) until exit, as it is in its own segment. */
SECTIONS
{
  .rodata.relro : { *(.rodata .rodata.* .gnu.linkonce.r.*) }
}
INSERT BEFORE .data.rel.ro;
