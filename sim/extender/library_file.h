// A plugin library's file as the newer script extender (0.7.x) reads it
// before it loads anything: mapped as an image without running it, the
// export F4SEPlugin_Version looked up by its exact name in the export table,
// and the record copied from the image. An ELF shared object (native) and a
// PE DLL (Windows) are both read, each by its own headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/f4se.h"

namespace sim {

struct LibraryFile {
    enum Status {
        kUnreadable,     // no such file, or not an image of either kind
        kNot64Bit,       // a 32-bit image
        kNoVersionData,  // no export of that name
        kFound,
    };
    Status status = kUnreadable;
    std::string reason;            // kUnreadable: why
    F4SEPluginVersionData data{};  // kFound: the record as the image holds it
};

// Reads the file at `path`.
LibraryFile ReadLibraryFile(const std::string& path);
// Reads a file's bytes; any bytes at all, never past their end.
LibraryFile ReadLibraryImage(const std::vector<unsigned char>& bytes);

}  // namespace sim
