// The Windows DLL's version resource, read the way Windows' file properties
// and mod managers read it: the same version as the version data in the
// same file, and the product's name.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/extender/library_file.h"
#include "support/e2e_game.h"

namespace vantory::test {
namespace {

std::string StringValue(const std::vector<char>& block, const char* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueA(block.data(), path.c_str(), &value, &length) || value == nullptr) {
        return "<none>";
    }
    // The value points into `block`, so it is copied out as a string of its own.
    return static_cast<const char*>(value);
}

TEST(VersionResource, GivesTheVersionOfTheVersionData) {
    const std::string path = PluginPath();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version resource in " << path;
    std::vector<char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    // `fixed` will also point into `block`, which must stay alive and unresized until the last
    // check.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_NE(fixed, nullptr);

    const sim::LibraryFile file = sim::ReadLibraryFile(path);
    ASSERT_EQ(file.status, sim::LibraryFile::kFound) << file.reason;
    const std::uint32_t version = file.data.pluginVersion;  // major << 24 | minor << 16 | patch << 4
    // For example, 0x01020030 gives major 1, minor 2 and patch 3; the lowest four bits are
    // dropped.
    const unsigned major = version >> 24;
    const unsigned minor = (version >> 16) & 0xFF;
    const unsigned patch = (version >> 4) & 0xFFF;
    // Each DWORD packs two 16-bit parts: 1.2.3 is 0x00010002 and 0x00030000, so the fourth part
    // must be zero.
    EXPECT_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
    EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    const std::string text =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    EXPECT_EQ(StringValue(block, "FileVersion"), text);
    EXPECT_EQ(StringValue(block, "ProductVersion"), text);
    EXPECT_EQ(StringValue(block, "ProductName"), file.data.name);
    EXPECT_NE(StringValue(block, "FileDescription").find("QorVantory"), std::string::npos);
}

}  // namespace
}  // namespace vantory::test
