// Differential: every typed reader against classic-locale stream extraction
// of the same text. The success flag and the value must agree, floats by
// their bits.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "settings/parse.h"
#include "support/stream_reference.h"

namespace {

template <class T, class Parse, class Same>
void Compare(const std::string& text, Parse parse, Same same) {
    const std::optional<T> expected = vantory::reference::StreamRead<T>(text);
    T actual{};
    const bool actualOk = parse(std::string_view(text), actual);
    if (expected.has_value() != actualOk || (actualOk && !same(*expected, actual))) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto equal = [](auto a, auto b) { return a == b; };
    Compare<std::int32_t>(text, vantory::ParseInt, equal);
    Compare<bool>(text, vantory::ParseBool, equal);
    Compare<float>(text, vantory::ParseFloat, [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    });
    return 0;
}
