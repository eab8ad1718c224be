// Without the game's image every address is null: the movie callback and
// the menu sink must not call through one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/addresses.h"
#include "menus/menu_sink.h"
#include "menus/register_scaleform_callback.h"
#include "support/capture_stdout.h"

namespace vantory {
namespace {

// Any call into this movie is a fault.
class UntouchableMovie final : public Movie {
public:
    void CreateObject(GFxValue*, const char*, const GFxValue*, std::uint32_t) override { Touched(); }
    void CreateArray(GFxValue*) override { Touched(); }
    void CreateFunction(GFxValue*, GFxFunctionHandler*, void*) override { Touched(); }
    bool SetVariable(const char*, const GFxValue&, std::uint32_t) override { return Touched(); }
    bool GetVariable(GFxValue*, const char*) override { return Touched(); }
    bool Invoke(const char*, GFxValue*, const GFxValue*, std::uint32_t) override { return Touched(); }
    bool InvokeFormatted(const char*, GFxValue*, const char*, ...) override { return Touched(); }

private:
    static bool Touched() {
        ADD_FAILURE() << "the movie was used without a host";
        return false;
    }
};

TEST(MenusWithoutHost, TheTestProgramHasNoGameImage) {
    ASSERT_FALSE(g_hostAddresses.resolved());
}

TEST(MenusWithoutHost, CallbackLogsTheErrorAndRegistersNothing) {
    UntouchableMovie movie;
    MovieView view{nullptr, 0, &movie};
    GFxValue pluginObject;

    test::CaptureStdout output;
    EXPECT_FALSE(RegisterScaleformCallback(&view, &pluginObject));
    EXPECT_EQ(output.Stop(),
              "RegisterScaleformCallback\n"
              "ERROR: the game's addresses are not known; nothing registered.\n");
    EXPECT_EQ(pluginObject.type, GFxValue::kUndefined);
}

TEST(MenusWithoutHost, SinkIgnoresTheHudMenu) {
    StringEntry name{};
    std::memcpy(name.data, "HUDMenu", 8);
    for (const bool opening : {true, false}) {
        const MenuOpenCloseEvent event{BSFixedString{&name}, opening};
        test::CaptureStdout output;
        EXPECT_EQ(g_menuSink.ReceiveEvent(&event, nullptr), 0u);
        EXPECT_EQ(output.Stop(), "");
        EXPECT_EQ(g_menuSink.shaderTarget(), nullptr);
    }
}

}  // namespace
}  // namespace vantory
