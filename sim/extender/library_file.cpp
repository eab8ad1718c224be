/*
 * Finds a plugin's version record in the raw bytes of a library, without loading it. The bytes are
 * read whole, and their leading magic number picks the ELF or the PE reader. Each reader first
 * turns the load segments or sections into pieces that map image addresses to file offsets, then
 * walks the symbol or export name table for the wanted name. A match gives an image address, and
 * the record is copied from there through the pieces. The file's numbers are fetched through a
 * bounds-checked reader, so a cut-off file ends in an unreadable status with a reason.
 */
#include "sim/extender/library_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sim {
namespace {

using Bytes = std::vector<unsigned char>;

// A number read from the file, or none past its end. (Not std::optional,
// whose storage GCC takes for uninitialised in the reads below.)
struct Number {
    // Stays zero when the read failed, so zero alone does not tell a missing number from a stored
    // one; test ok for that.
    std::uint64_t value = 0;
    bool ok = false;
    explicit operator bool() const { return ok; }
    std::uint64_t operator*() const { return value; }
    std::uint64_t value_or(std::uint64_t other) const { return ok ? value : other; }
    // A missing number equals nothing, not even zero. A test such as "phentsize != 56" therefore
    // also refuses a header that ends before the field.
    bool operator==(std::uint64_t other) const { return ok && value == other; }
};

// Little-endian reads that answer nothing past the end of the bytes.
class Reader {
public:
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}

    bool Has(std::uint64_t offset, std::uint64_t size) const {
        // Compares by subtraction, because offset + size could wrap round 64 bits. The first test
        // keeps the subtraction from wrapping: in 100 bytes, offset 96 with size 8 fails, since 8
        // is more than the 4 left.
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    Number Read(std::uint64_t offset, unsigned width) const {
        Number number;
        if (!Has(offset, width)) {
            return number;
        }
        // Goes from the highest byte down, so the byte at the lowest offset ends up least
        // significant: 50 45 00 00 becomes 0x00004550. The result holds at most 8 bytes.
        for (unsigned i = width; i-- > 0;) {
            number.value = number.value << 8 | bytes_[static_cast<std::size_t>(offset + i)];
        }
        number.ok = true;
        return number;
    }
    // Unchecked: the caller must have asked Has about the whole range it will read from this
    // pointer.
    const unsigned char* At(std::uint64_t offset) const { return bytes_.data() + offset; }
    std::uint64_t size() const { return bytes_.size(); }

private:
    // A reference, not a copy, so the byte vector must outlive the reader.
    const Bytes& bytes_;
};

// One piece of the image as the loader maps it: `fileSize` bytes from the
// file at `fileOffset`, then zeros up to `memorySize` (a record that no
// constant fills lies there).
struct Piece {
    // A virtual address in ELF, an address relative to the image base in PE; the addresses looked
    // up later are of the same kind.
    std::uint64_t address;
    std::uint64_t memorySize;
    std::uint64_t fileOffset;
    // Both readers cap this at memorySize when they build a piece.
    std::uint64_t fileSize;
};

// Copies `size` bytes of the image at `address`, all from one piece; false
// when they do not lie within one.
bool CopyFromImage(const Reader& file, const std::vector<Piece>& pieces, std::uint64_t address, void* out,
                   std::uint64_t size) {
    for (const Piece& piece : pieces) {
        // The order matters: once address is known not to lie below the piece, the differences
        // cannot wrap. With a piece at 0x1000 of 0x200 bytes, 8 bytes at 0x11F8 fit exactly and 9
        // do not.
        if (address < piece.address || address - piece.address > piece.memorySize ||
            size > piece.memorySize - (address - piece.address)) {
            continue;
        }
        const std::uint64_t within = address - piece.address;
        auto* target = static_cast<unsigned char*>(out);
        // Zeroes the whole target first, so whatever lies past the piece's file bytes reads as the
        // zeros the loader would map.
        std::memset(target, 0, static_cast<std::size_t>(size));
        if (within < piece.fileSize) {
            // With 0x100 file bytes, a read of 16 at 0xF8 takes 8 from the file and leaves 8
            // zeros.
            const std::uint64_t fromFile = std::min(size, piece.fileSize - within);
            // The second test catches a sum that wrapped round: it would come out small and could
            // pass Has at the wrong place.
            if (!file.Has(piece.fileOffset + within, fromFile) ||
                piece.fileOffset + within < piece.fileOffset) {
                return false;
            }
            std::memcpy(target, file.At(piece.fileOffset + within), static_cast<std::size_t>(fromFile));
        }
        return true;
    }
    // Also the answer for a range that runs from one piece into the next, even when the two
    // adjoin.
    return false;
}

// A zero-terminated name at `address` of the image equal to `name`.
bool NameAt(const Reader& file, const std::vector<Piece>& pieces, std::uint64_t address, const char* name) {
    // Counts the terminating zero, so a longer name that merely begins with this one does not
    // match.
    const std::size_t length = std::strlen(name) + 1;
    std::vector<char> found(length);
    return CopyFromImage(file, pieces, address, found.data(), length) &&
           std::memcmp(found.data(), name, length) == 0;
}

LibraryFile Unreadable(const std::string& reason) {
    LibraryFile result;
    result.status = LibraryFile::kUnreadable;
    result.reason = reason;
    return result;
}

LibraryFile Found(const Reader& file, const std::vector<Piece>& pieces, std::uint64_t address) {
    LibraryFile result;
    // The whole record must lie in one piece, though its end may be in the zero-filled part.
    if (!CopyFromImage(file, pieces, address, &result.data, sizeof result.data)) {
        return Unreadable("F4SEPlugin_Version does not lie within the image");
    }
    result.status = LibraryFile::kFound;
    return result;
}

// ---------------------------------------------------------------- ELF

// The exported symbols are those of the dynamic symbol table (SHT_DYNSYM)
// that are defined, global or weak, and of default or protected visibility.
LibraryFile ReadElf(const Reader& file) {
    constexpr unsigned kClass64 = 2;
    constexpr unsigned kLittleEndian = 1;
    // A file that ends before this byte equals neither class and is reported as unreadable, not as
    // 32-bit.
    if (file.Read(4, 1) != kClass64) {
        return file.Read(4, 1) == 1 ? LibraryFile{LibraryFile::kNot64Bit, "", {}}
                                    : Unreadable("an ELF file of no known class");
    }
    if (file.Read(5, 1) != kLittleEndian) {
        return Unreadable("a big-endian ELF file");
    }
    const auto phoff = file.Read(0x20, 8);
    const auto shoff = file.Read(0x28, 8);
    const auto phentsize = file.Read(0x36, 2);
    const auto phnum = file.Read(0x38, 2);
    const auto shentsize = file.Read(0x3A, 2);
    const auto shnum = file.Read(0x3C, 2);
    // The loops below step by a fixed 56 and 64 bytes, so other entry sizes are refused here.
    if (!phoff || !shoff || !phnum || !shnum || phentsize != 56 || shentsize != 64) {
        return Unreadable("the ELF header is cut off or malformed");
    }

    constexpr std::uint64_t kLoad = 1;
    std::vector<Piece> pieces;
    for (std::uint64_t i = 0; i < *phnum; ++i) {
        const std::uint64_t at = *phoff + i * 56;
        const auto type = file.Read(at, 4);
        const auto offset = file.Read(at + 0x08, 8);
        const auto address = file.Read(at + 0x10, 8);
        const auto fileSize = file.Read(at + 0x20, 8);
        const auto memorySize = file.Read(at + 0x28, 8);
        if (!type || !offset || !address || !fileSize || !memorySize) {
            return Unreadable("the program headers are cut off");
        }
        if (*type == kLoad) {
            // Other kinds of segment are left out, since addresses are resolved through loadable
            // ones.
            pieces.push_back(Piece{*address, *memorySize, *offset, std::min(*fileSize, *memorySize)});
        }
    }

    constexpr std::uint64_t kDynamicSymbols = 11;
    for (std::uint64_t i = 0; i < *shnum; ++i) {
        const std::uint64_t at = *shoff + i * 64;
        const auto type = file.Read(at + 0x04, 4);
        if (!type) {
            return Unreadable("the section headers are cut off");
        }
        if (*type != kDynamicSymbols) {
            continue;
        }
        const auto offset = file.Read(at + 0x18, 8);
        // An unreadable link becomes shnum, which is out of range, so the names stay missing and
        // the check below refuses the table.
        const auto size = file.Read(at + 0x20, 8);
        // Its names are in the section it links to.
        const std::uint64_t link = file.Read(at + 0x28, 4).value_or(*shnum);
        const auto names = link < *shnum ? file.Read(*shoff + link * 64 + 0x18, 8) : Number{};
        const auto namesSize = link < *shnum ? file.Read(*shoff + link * 64 + 0x20, 8) : Number{};
        if (!offset || !size || !names || !namesSize || !file.Has(*offset, *size) ||
            !file.Has(*names, *namesSize)) {
            return Unreadable("the dynamic symbol table is cut off");
        }
        const std::uint64_t stringsOffset = *names;
        const std::uint64_t stringsSize = *namesSize;
        const std::size_t nameLength = std::strlen(kVersionDataSymbol) + 1;
        // The Has check on the table covers each 24-byte entry, so the reads below can be
        // dereferenced untested. A tail shorter than an entry is ignored: 50 bytes hold two
        // symbols.
        for (std::uint64_t symbol = *offset; symbol + 24 <= *offset + *size; symbol += 24) {
            const std::uint64_t name = *file.Read(symbol, 4);
            const std::uint64_t info = *file.Read(symbol + 4, 1);
            const std::uint64_t visibility = *file.Read(symbol + 5, 1) & 3;
            const std::uint64_t section = *file.Read(symbol + 6, 2);
            const std::uint64_t value = *file.Read(symbol + 8, 8);
            const std::uint64_t binding = info >> 4;
            // Subtracts so that a huge name offset cannot wrap: in a string table of 100 bytes, a
            // name of 20 may start at 80 but not at 81.
            if (name >= stringsSize || nameLength > stringsSize - name ||
                std::memcmp(file.At(stringsOffset + name), kVersionDataSymbol, nameLength) != 0) {
                continue;
            }
            // Section 0 marks a symbol that is imported, not defined here. The binding is the high
            // half of info, so 0x11 is global (1); 2 is weak. Visibility 0 is default and 3 is
            // protected.
            const bool exported =
                section != 0 && (binding == 1 || binding == 2) && (visibility == 0 || visibility == 3);
            if (exported) {
                return Found(file, pieces, value);
            }
        }
    }
    return LibraryFile{LibraryFile::kNoVersionData, "", {}};
}

// ---------------------------------------------------------------- PE

LibraryFile ReadPe(const Reader& file) {
    // The DOS header keeps the offset of the PE signature here.
    const auto peAt = file.Read(0x3C, 4);
    if (!peAt || file.Read(*peAt, 4) != 0x00004550) {  // "PE\0\0"
        return Unreadable("no PE header");
    }
    // The COFF header follows the 4-byte signature and is 20 bytes long; the optional header comes
    // right after it.
    const std::uint64_t coff = *peAt + 4;
    const auto sectionCount = file.Read(coff + 2, 2);
    const auto optionalSize = file.Read(coff + 16, 2);
    const std::uint64_t optional = coff + 20;
    const auto magic = file.Read(optional, 2);
    if (!sectionCount || !optionalSize || !magic) {
        return Unreadable("the PE header is cut off");
    }
    // 0x10B marks a 32-bit optional header and 0x20B a 64-bit one. The field offsets used below
    // hold for the 64-bit form.
    if (*magic == 0x10B) {
        return LibraryFile{LibraryFile::kNot64Bit, "", {}};
    }
    if (*magic != 0x20B) {
        return Unreadable("an optional header of no known kind");
    }
    const auto directoryCount = file.Read(optional + 108, 4);
    if (!directoryCount || *optionalSize < 112) {
        return Unreadable("the optional header is cut off");
    }

    std::vector<Piece> pieces;
    // The section table starts where the optional header's declared size ends, not at a fixed
    // distance.
    const std::uint64_t sections = optional + *optionalSize;
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
        const std::uint64_t at = sections + i * 40;
        const auto virtualSize = file.Read(at + 8, 4);
        const auto address = file.Read(at + 12, 4);
        const auto rawSize = file.Read(at + 16, 4);
        const auto rawOffset = file.Read(at + 20, 4);
        if (!virtualSize || !address || !rawSize || !rawOffset) {
            return Unreadable("the section table is cut off");
        }
        const std::uint64_t memorySize = *virtualSize != 0 ? *virtualSize : *rawSize;
        // The raw size is padded for file alignment, so it can exceed the memory size: 0x1234 in
        // memory with 0x1400 in the file counts 0x1234 file bytes.
        pieces.push_back(Piece{*address, memorySize, *rawOffset, std::min(*rawSize, memorySize)});
    }

    // The export directory is the first 8-byte entry after the 112 fixed bytes. A header too short
    // to hold it exports nothing.
    if (*directoryCount < 1 || *optionalSize < 112 + 8) {
        return LibraryFile{LibraryFile::kNoVersionData, "", {}};
    }
    const auto exportsAt = file.Read(optional + 112, 4);
    const auto exportsSize = file.Read(optional + 116, 4);
    if (!exportsAt || !exportsSize || *exportsAt == 0) {
        return LibraryFile{LibraryFile::kNoVersionData, "", {}};
    }
    unsigned char directory[40];
    if (!CopyFromImage(file, pieces, *exportsAt, directory, sizeof directory)) {
        return Unreadable("the export directory does not lie within the image");
    }
    // Copied into a named vector because the reader keeps a reference. All five reads lie within
    // its 40 bytes, so none comes back empty.
    const Bytes directoryBytes(std::begin(directory), std::end(directory));
    const Reader exports(directoryBytes);
    const std::uint64_t functionCount = *exports.Read(20, 4);
    const std::uint64_t nameCount = *exports.Read(24, 4);
    const std::uint64_t functions = *exports.Read(28, 4);
    const std::uint64_t names = *exports.Read(32, 4);
    const std::uint64_t ordinals = *exports.Read(36, 4);
    // A name table longer than the file can only repeat names of zeros.
    for (std::uint64_t i = 0; i < nameCount && i < file.size(); ++i) {
        std::uint32_t nameAddress = 0;
        std::uint16_t ordinal = 0;
        // The two tables run side by side: entry i of the names, 4 bytes each, belongs to entry i
        // of the ordinals, 2 bytes each.
        if (!CopyFromImage(file, pieces, names + i * 4, &nameAddress, 4) ||
            !CopyFromImage(file, pieces, ordinals + i * 2, &ordinal, 2)) {
            return Unreadable("the export name table does not lie within the image");
        }
        if (!NameAt(file, pieces, nameAddress, kVersionDataSymbol)) {
            continue;
        }
        std::uint32_t address = 0;
        // The stored ordinal indexes the address table directly, without the directory's ordinal
        // base: ordinal 3 is read 12 bytes in.
        if (ordinal >= functionCount ||
            !CopyFromImage(file, pieces, functions + std::uint64_t{ordinal} * 4, &address, 4)) {
            return Unreadable("the export address table does not lie within the image");
        }
        // An address inside the export directory forwards to another DLL.
        if (address >= *exportsAt && address - *exportsAt < *exportsSize) {
            // What lies at a forwarded address is the text naming the other export, not a record
            // to copy.
            return LibraryFile{LibraryFile::kNoVersionData, "", {}};
        }
        return Found(file, pieces, address);
    }
    return LibraryFile{LibraryFile::kNoVersionData, "", {}};
}

}  // namespace

LibraryFile ReadLibraryImage(const std::vector<unsigned char>& bytes) {
    const Reader file(bytes);
    // A file too short for this read gives a missing number and falls through to the next test.
    if (file.Read(0, 4) == 0x464C457F) {  // "\x7F" "ELF"
        return ReadElf(file);
    }
    if (file.Read(0, 2) == 0x5A4D) {  // "MZ"
        return ReadPe(file);
    }
    return Unreadable("neither an ELF nor a PE image");
}

LibraryFile ReadLibraryFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Unreadable("cannot open " + path);
    }
    // The extra parentheses round the first iterator keep the line from being parsed as a function
    // declaration.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return Unreadable("cannot read " + path);
    }
    return ReadLibraryImage(bytes);
}

}  // namespace sim
