// The room a game build's layout takes in the main program's image: the
// builds put the game's globals and routines anywhere from about base +
// 0x00150000 to base + 0x06580000, so the program keeps that span free of
// its own code and data. As in the game's executable, the routines lie in
// an executable section and the globals and type information in a data
// section after it: every build's routines lie below base + 0x02A00000 and
// its data above. Both are uninitialised sections, laid first in the image
// by the sim library's link options (image_region.ld for ELF, section
// addresses for PE): they cost no bytes in the file and no memory but the
// pages a layout writes. GNU ld makes no uninitialised code section for PE,
// so there the code section is linked as uninitialised data and marked
// executable in the program's own headers before the first layout
// (build_image.cpp).
#include "sim/game/build_image.h"

// Written in assembly: a C++ array would be given to the sanitizers to pad,
// and a named section of zeroes would be stored in the file.
#if defined(_WIN32)
asm(".section .qvcode,\"bw\"\n");
#else
asm(".section .qvcode,\"ax\",@nobits\n");
#endif
asm(".globl qv_game_image\n"
    ".p2align 12\n"
    "qv_game_image:\n"
    ".space 0x29FF000\n");
#if defined(_WIN32)
asm(".section .qvdata,\"bw\"\n");
#else
asm(".section .qvdata,\"aw\",@nobits\n");
#endif
asm(".globl qv_game_data\n"
    ".p2align 12\n"
    "qv_game_data:\n"
    ".space 0x3D01000\n"
    ".globl qv_game_image_end\n"
    "qv_game_image_end:\n"
    ".text\n");
