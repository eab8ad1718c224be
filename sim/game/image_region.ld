/* The room for a game build's layout (image_region.cpp), laid right after
   the program interpreter's name, the first section of the headers' own
   segment, so that it starts one page after the module base, before the
   symbol and relocation tables (megabytes under the sanitizers) and the
   program's code. */
SECTIONS
{
  .qvgame (NOLOAD) : ALIGN(0x1000) { KEEP(*(.qvgame)) }
}
INSERT AFTER .interp;
