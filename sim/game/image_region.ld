/* The room for a game build's layout (image_region.cpp), laid right after
   the ELF headers' own segment and before the program's code, so that it
   spans the offsets from the module base that the game's builds use. */
SECTIONS
{
  .qvgame (NOLOAD) : ALIGN(0x1000) { KEEP(*(.qvgame)) }
}
INSERT BEFORE .init;
