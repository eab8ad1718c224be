// The hidden list's text: ParseIdList against a plain stream reading of the
// same text, and a round trip of the bytes read as 32-bit IDs through the
// stored form (decimal numbers joined by ", ").
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "settings/hidden_effects.h"
#include "settings/parse.h"
#include "support/stream_reference.h"

namespace {

std::string StreamFormat(const std::vector<std::uint32_t>& ids) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i != 0) {
            out << ", ";
        }
        out << ids[i];
    }
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (vantory::ParseIdList(text) != vantory::reference::StreamIdList(text)) {
        std::abort();
    }

    std::vector<std::uint32_t> ids(size / 4);
    if (!ids.empty()) {
        std::memcpy(ids.data(), data, ids.size() * 4);
    }
    const std::string stored = StreamFormat(ids);
    if (vantory::FormatIdList(ids) != stored || vantory::ParseIdList(stored) != ids) {
        std::abort();
    }
    return 0;
}
