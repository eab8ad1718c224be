// The program's own reads of files it does not make: the scenario file and
// the INI files of the game folder. Only a regular file is read, opened at
// once and without blocking, and never more than a bound: a FIFO, a device
// or a folder in its place is said to be one and left alone, so nothing the
// player puts there can hang the program or feed it without end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace sim::play {

struct FileRead {
    enum State {
        kRead,      // `text` is the whole file
        kMissing,   // no such file
        kNotAFile,  // something else stands there: `what` says what
        kTooBig,    // larger than the limit
        kFailed,    // it could not be opened or read
    };
    State state = kMissing;
    std::string text;
    std::string what;  // kNotAFile: "a FIFO", "a device", "a folder", ...
};

FileRead ReadRegularFile(const std::filesystem::path& path,
                         std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

}  // namespace sim::play
