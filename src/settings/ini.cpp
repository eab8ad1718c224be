// Placeholder: replaced by the full reader and writer.
#include "settings/ini.h"

#include "platform/platform.h"

namespace vantory::ini {

IniFile::IniFile(std::string bytes) : bytes_(std::move(bytes)) { Parse(); }
IniFile IniFile::Load(const char* path) {
    std::string bytes;
    platform::ReadWholeFile(path, bytes);
    return IniFile(std::move(bytes));
}
void IniFile::Parse() {}
const IniFile::Section* IniFile::FindSection(std::string_view) const { return nullptr; }
std::optional<std::string_view> IniFile::Find(std::string_view, std::string_view) const { return std::nullopt; }
std::string IniFile::Get(std::string_view, std::string_view, std::size_t) const { return {}; }
std::string GetProfileString(const char* path, std::string_view s, std::string_view k, std::size_t n) {
    return IniFile::Load(path).Get(s, k, n);
}
std::optional<std::string> WithValue(std::string_view, std::string_view, std::string_view, std::string_view) {
    return std::nullopt;
}
bool WriteProfileString(const char*, std::string_view, std::string_view, std::string_view) { return false; }

}  // namespace vantory::ini
