#include "settings/parse.h"

#include <locale>
#include <sstream>
#include <string>

namespace vantory {

namespace {
template <class T>
bool Extract(std::string_view text, T& out) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    T value{};
    if (!(in >> value)) return false;
    out = value;
    return true;
}
}  // namespace

bool ParseInt(std::string_view text, std::int32_t& out) { return Extract(text, out); }
bool ParseFloat(std::string_view text, float& out) { return Extract(text, out); }
bool ParseBool(std::string_view text, bool& out) { return Extract(text, out); }

std::vector<std::uint32_t> ParseIdList(std::string_view text) {
    std::string copy(text);
    for (char& c : copy) if (c == ',') c = ' ';
    std::istringstream in{copy};
    in.imbue(std::locale::classic());
    std::vector<std::uint32_t> ids;
    unsigned int v;
    while (in >> v) ids.push_back(v);
    return ids;
}

}  // namespace vantory
