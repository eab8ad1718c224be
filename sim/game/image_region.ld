/* The room for a game build's layout (image_region.cpp), laid right after
   the program interpreter's name, the first section of the headers' own
   segment, so that it starts one page after the module base, before the
   symbol and relocation tables (megabytes under the sanitizers) and the
   program's code: the room's code section, then its data section, each a
   segment of its own. */
SECTIONS
{
  .qvcode (NOLOAD) : ALIGN(0x1000) { KEEP(*(.qvcode)) }
  .qvdata (NOLOAD) : ALIGN(0x1000) { KEEP(*(.qvdata)) }
}
INSERT AFTER .interp;
