// Loading the mod's movies into a game movie: what the runtime sees of the
// loader, the request and the context, and every failure with its line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "menus/loader.h"
#include "sim/sim.h"
#include "support/capture_stdout.h"
#include "support/sim_fixture.h"

namespace vantory {
namespace {

// Runs CreateLoader against a simulated game movie and checks what it logged, what it asked the
// movie to load and what hangs under root afterwards. A test calls Load once, which leaves the
// captured log text in `lines`, and then reads the movie's records of calls and load requests. The
// failure tests break one operation of the movie before that call and expect a single error line,
// with the loader left wherever the failing step found it.
class LoaderTest : public test::SimTest {
protected:
    // Tracing is on from the start because Traced searches the trace. The base class is built
    // first, so world() is usable in the initializer of `movie`.
    LoaderTest() : movie(world().CreateMovie("Interface/HUDMenu.swf")) { world().SetTracing(true); }

    bool Traced(const std::string& prefix) {
        for (const std::string& line : world().trace()) {
            // rfind with position 0 can match only at the start of the line, so this is a prefix
            // test that does not search the rest.
            if (line.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // CreateLoader inside a call into the plugin, as the movie callback runs
    // it; the log lines it wrote land in `lines`.
    bool Load(const char* swf, const char* memberPath, bool inAppDomain) {
        sim::PluginCallScope scope(world(), "CreateLoader");
        test::CaptureStdout output;
        // The result is kept until the output is collected, so `lines` is filled on failure too;
        // each call replaces the earlier text.
        const bool made = CreateLoader(*movie.record(), swf, memberPath, inAppDomain);
        lines = output.Stop();
        return made;
    }

    // Reads root anew on each call, so a list taken before Load does not show the loader.
    std::vector<sim::Snapshot> RootChildren() { return movie.SnapPath("root").children; }

    sim::Movie& movie;
    std::string lines;
};

TEST_F(LoaderTest, HudMovieLoadsInTheGameMoviesDomain) {
    ASSERT_TRUE(Load("QorVantoryHUD.swf", nullptr, true));
    EXPECT_EQ(lines, "Successfully created the loader for QorVantoryHUD.swf menu.\n");

    const std::vector<sim::Snapshot> children = RootChildren();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].className, "flash.display.Loader");

    ASSERT_EQ(movie.loads().size(), 1u);
    const sim::LoadRequest& request = movie.loads()[0];
    EXPECT_EQ(request.url, "QorVantoryHUD.swf");  // unchanged: not made absolute
    // Matching entity ids prove that the loader asked to load is the one under root, not a second
    // object of the same class.
    EXPECT_EQ(movie.Snap(request.loader).entityId, children[0].entityId);

    const sim::Snapshot context = movie.Snap(request.context);
    EXPECT_EQ(context.className, "flash.system.LoaderContext");
    ASSERT_EQ(context.constructorArgs.size(), 2u);
    // The kind is checked first, since `boolean` means something only in a Bool value. In
    // ActionScript this first argument is checkPolicyFile and the second is the application
    // domain.
    EXPECT_TRUE(context.constructorArgs[0].Is(GFxValue::kBool));
    EXPECT_FALSE(context.constructorArgs[0].boolean);
    EXPECT_EQ(context.constructorArgs[1].entityId, movie.Snap(movie.applicationDomain()).entityId);

    const std::vector<sim::CallRecord> loads = movie.CallsTo("flash.display.Loader.load");
    ASSERT_EQ(loads.size(), 1u);
    ASSERT_EQ(loads[0].args.size(), 2u);
    EXPECT_EQ(loads[0].args[0].className, "flash.net.URLRequest");
    EXPECT_FALSE(loads[0].resultRequested);
    // Also proves that this spelling does occur in the trace, which gives weight to the failure
    // test's check that it is absent.
    EXPECT_TRUE(Traced("CreateObject(\"flash.net.URLRequest\")"));
}

TEST_F(LoaderTest, HelperIsStoredAddedToRootAndLoadedWithoutContext) {
    ASSERT_TRUE(Load("QorVantoryHLP.swf", "root.helperLoader", false));
    EXPECT_EQ(lines, "Successfully created the loader for QorVantoryHLP.swf menu.\n");

    const sim::Snapshot stored = movie.SnapPath("root.helperLoader");
    EXPECT_EQ(stored.className, "flash.display.Loader");
    const std::vector<sim::Snapshot> children = RootChildren();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].entityId, stored.entityId);

    ASSERT_EQ(movie.loads().size(), 1u);
    EXPECT_EQ(movie.loads()[0].url, "QorVantoryHLP.swf");
    // With inAppDomain false no context is built, so the new movie is not told to share the game
    // movie's domain.
    EXPECT_EQ(movie.loads()[0].context.kind, GFxValue::kNull);

    // Still two arguments, the second Null.
    const std::vector<sim::CallRecord> loads = movie.CallsTo("flash.display.Loader.load");
    ASSERT_EQ(loads.size(), 1u);
    ASSERT_EQ(loads[0].args.size(), 2u);
    EXPECT_TRUE(loads[0].args[1].Is(GFxValue::kNull));
}

TEST_F(LoaderTest, StoringBeforeAddingToRoot) {
    ASSERT_TRUE(Load("QorVantoryHLP.swf", "root.helperLoader", false));
    // By the time "root.addChild" ran the loader was already stored.
    const std::vector<sim::CallRecord>& calls = movie.calls();
    ASSERT_FALSE(calls.empty());
    // addChild is the first call recorded, so the loader is already under root when its load
    // method is invoked.
    EXPECT_EQ(calls.front().path, "root.addChild");
    ASSERT_EQ(calls.front().args.size(), 1u);
    EXPECT_EQ(calls.front().args[0].entityId, movie.SnapPath("root.helperLoader").entityId);
    EXPECT_FALSE(calls.front().resultRequested);
}

// One fault, the arguments for CreateLoader, the error line without its line break, and two flags
// telling how far the work got before it stopped.
struct FailureCase {
    const char* name;
    void (*inject)(sim::Movie&);
    const char* swf;
    const char* memberPath;
    bool inAppDomain;
    const char* line;
    bool onRoot;
    bool requested;  // the runtime received the load call
};
// GoogleTest finds this by overload and prints the case's name instead of the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class LoaderFailureTest : public LoaderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoaderFailureTest, LogsOneErrorAndFails) {
    const FailureCase c = GetParam();
    // The fault must be in place before Load, which does all its work in one call.
    c.inject(movie);
    EXPECT_FALSE(Load(c.swf, c.memberPath, c.inAppDomain));
    // Compares the whole output, so a success line or a second error after the expected one fails
    // the test.
    EXPECT_EQ(lines, std::string(c.line) + "\n");
    EXPECT_EQ(movie.loads().size(), c.requested ? 1u : 0u);
    EXPECT_EQ(RootChildren().size(), c.onRoot ? 1u : 0u);
    if (!c.onRoot) {
        // Neither added to root nor a request object made.
        EXPECT_TRUE(movie.calls().empty());
        EXPECT_FALSE(Traced("CreateObject(\"flash.net.URLRequest\")"));
    }
}

// The rows follow the order of the work: store, add to root, get the domain, load. Nothing is
// undone on failure, so every row past the first still has its loader under root. The last two log
// the same text, but only in LoadAnswersFalse did the request reach the runtime.
INSTANTIATE_TEST_SUITE_P(
    Failures, LoaderFailureTest,
    ::testing::Values(
        FailureCase{"MemberPathCannotBeSet", [](sim::Movie& m) { m.BlockWrite("root.helperLoader"); },
                    "QorVantoryHLP.swf", "root.helperLoader", false,
                    "ERROR: failed to set root.helperLoader for QorVantoryHLP.swf menu.", false, false},
        FailureCase{"ApplicationDomainUnreadable",
                    [](sim::Movie& m) { m.BlockRead("root.loaderInfo.applicationDomain"); },
                    "QorVantoryPBM.swf", nullptr, true, "ERROR: failed to obtain application's domain.", true,
                    false},
        FailureCase{"LoadCallFails", [](sim::Movie& m) { m.FailMethod("load"); }, "QorVantoryHUD.swf",
                    nullptr, true, "ERROR: failed to invoke loader.load() method for QorVantoryHUD.swf menu.",
                    true, false},
        FailureCase{
            "LoadAnswersFalse",
            [](sim::Movie& m) { m.onLoad = [](sim::Movie&, const sim::LoadRequest&) { return false; }; },
            "QorVantoryHLP.swf", "root.helperLoader", false,
            "ERROR: failed to invoke loader.load() method for QorVantoryHLP.swf menu.", true, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantory
