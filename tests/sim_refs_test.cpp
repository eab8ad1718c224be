// The simulated runtime's reference accounting: deliberately faulty handlers
// must each be caught, named by the fault and the origin of the value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/operations.h"
#include "support/scripted_handler.h"
#include "support/sim_fixture.h"

namespace vantory::test {
namespace {

using sim::FaultKind;

// Runs small handlers inside simulated calls and checks which reference mistakes are reported, and
// when. What a handler gets from the host calls is its own to release, while the arguments belong
// to the runtime and the result passes to it. Each row of the table makes one mistake and names
// the fault and the origin expected in the message; the tests after it cover correct handling and
// mistakes that span two calls or two movies. A GFxValue copies as plain data, so a copy stands
// for the same reference and not for one more.
Movie& MovieOf(FunctionArgs& args) {
    return *args.movie->movieRoot;
}

// The arguments come from a function and not from a list, because they have to be made by the
// movie that calls the handler, and that exists only once the test runs.
struct FaultyCase {
    const char* name;
    ScriptedHandler::Body body;
    std::vector<sim::Value> (*args)(sim::Movie&);
    FaultKind kind;
    const char* origin;  // part of the message: where the value came from
};

std::vector<sim::Value> NoArgs(sim::Movie&) {
    return {};
}
std::vector<sim::Value> AnObject(sim::Movie& movie) {
    return {movie.NewObject("Thing")};
}
std::vector<sim::Value> AManagedString(sim::Movie&) {
    return {sim::ManagedString("text")};
}
std::vector<sim::Value> AnArrayOfOne(sim::Movie& movie) {
    return {movie.NewArray({sim::ManagedString("x")})};
}

const FaultyCase kFaultyCases[] = {
    {"LeakedObject",
     [](FunctionArgs& a) {
         // A GFxValue does not release what it holds when it goes out of scope, so the reference
         // is lost here. ScopedValue is the type that releases by itself.
         GFxValue object;
         host::CreateObject(MovieOf(a), &object, "Object", nullptr, 0);
     },
     NoArgs, FaultKind::kLeak, "CreateObject(\"Object\")"},
    {"LeakedUrlString",
     [](FunctionArgs& a) {
         GFxValue url;
         host::GetVariable(MovieOf(a), &url, "root.loaderInfo.url");
     },
     NoArgs, FaultKind::kLeak, "GetVariable(\"root.loaderInfo.url\")"},
    {"LeakedFunction",
     [](FunctionArgs& a) {
         // Static because the leaked function value still refers to this handler after the body
         // has returned; a local one would be gone by then.
         static ScriptedHandler inner([](FunctionArgs&) {});
         GFxValue function;
         host::CreateFunction(MovieOf(a), &function, &inner, nullptr);
     },
     NoArgs, FaultKind::kLeak, "CreateFunction"},
    {"LeakedElement",
     [](FunctionArgs& a) {
         // Reading an element hands out a reference of its own, which has to be released although
         // the array belongs to the runtime.
         GFxValue element;
         host::GetElement(a.args[0].objectInterface, a.args[0].payload.data, 0, &element);
     },
     AnArrayOfOne, FaultKind::kLeak, "GetElement(0)"},
    {"OverwrittenResult",
     [](FunctionArgs& a) {
         // The first array is lost when the second lands on top of it.
         host::CreateArray(MovieOf(a), a.result);
         // The second array is a proper result, so one fault is expected, for the first array
         // alone.
         host::CreateArray(MovieOf(a), a.result);
     },
     NoArgs, FaultKind::kLeak, "CreateArray"},
    {"DoubleReleaseThroughCopy",
     [](FunctionArgs& a) {
         GFxValue array;
         host::CreateArray(MovieOf(a), &array);
         // Both names stand for the one reference CreateArray gave, so the second release is one
         // too many.
         GFxValue copy = array;
         ReleaseValue(array);
         ReleaseValue(copy);
     },
     NoArgs, FaultKind::kDoubleRelease, "CreateArray"},
    {"DoubleReleaseOfString",
     [](FunctionArgs& a) {
         GFxValue url;
         host::GetVariable(MovieOf(a), &url, "root.loaderInfo.url");
         GFxValue copy = url;
         ReleaseValue(url);
         ReleaseValue(copy);
     },
     NoArgs, FaultKind::kDoubleRelease, "GetVariable(\"root.loaderInfo.url\")"},
    {"UseAsTargetAfterRelease",
     [](FunctionArgs& a) {
         GFxValue array;
         host::CreateArray(MovieOf(a), &array);
         // Copied before the release, so the old handle is still at hand whatever ReleaseValue
         // does to the original.
         GFxValue copy = array;
         ReleaseValue(array);
         host::PushBack(copy.objectInterface, copy.payload.data, GFxValue::Int(1));
     },
     NoArgs, FaultKind::kUseAfterRelease, "CreateArray"},
    {"UseAsValueAfterRelease",
     [](FunctionArgs& a) {
         // Scoped so that the target is released correctly and the stale value pushed into it
         // stays the only mistake.
         ScopedValue array;
         host::CreateArray(MovieOf(a), array.ptr());
         GFxValue object;
         host::CreateObject(MovieOf(a), &object, "Object", nullptr, 0);
         GFxValue copy = object;
         ReleaseValue(object);
         host::PushBack(array.get().objectInterface, array.get().payload.data, copy);
     },
     NoArgs, FaultKind::kUseAfterRelease, "CreateObject(\"Object\")"},
    {"ReleasedArgument", [](FunctionArgs& a) { ReleaseValue(a.args[0]); }, AnObject,
     FaultKind::kReleasedRuntimeValue, "argument 1 of fn"},
    {"ReleasedStringArgument", [](FunctionArgs& a) { ReleaseValue(a.args[0]); }, AManagedString,
     FaultKind::kReleasedRuntimeValue, "argument 1 of fn"},
    {"ResultWithoutOwnReference", [](FunctionArgs& a) { *a.result = a.args[0]; }, AnObject,
     FaultKind::kBadResult, "argument 1 of fn"},
    {"DisplayObjectFlagOnObject",
     [](FunctionArgs& a) {
         // The last argument claims that the target is a display object, but the handler was given
         // a plain one.
         host::SetMember(a.args[0].objectInterface, a.args[0].payload.data, "x", GFxValue::Int(1), true);
     },
     AnObject, FaultKind::kDisplayObjectFlag, "SetMember(\"x\")"},
    {"ForgedHandle",
     [](FunctionArgs& a) {
         // The copy keeps the genuine interface and type and changes only the handle, so the
         // handle is what has to be caught.
         GFxValue forged = a.args[0];
         forged.payload.data = reinterpret_cast<void*>(0x1234);
         host::SetMember(forged.objectInterface, forged.payload.data, "x", GFxValue::Int(1), false);
     },
     AnObject, FaultKind::kUnknownHandle, "never made"},
    {"ObjectWithoutManagedFlag",
     [](FunctionArgs& a) {
         GFxValue bare;
         // The type says object, but the Managed flag that goes with a counted object is not set.
         bare.type = GFxValue::kObject;
         host::SetMember(a.args[0].objectInterface, a.args[0].payload.data, "x", bare, false);
     },
     AnObject, FaultKind::kUnknownHandle, "without the Managed flag"},
};

void PrintTo(const FaultyCase& c, std::ostream* out) {
    *out << c.name;
}

class FaultyHandlerTest : public SimTest, public ::testing::WithParamInterface<FaultyCase> {};

TEST_P(FaultyHandlerTest, IsCaughtWithTheValuesOrigin) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    ScriptedHandler handler(GetParam().body);
    // The arguments are made in the same movie that then runs the handler. The name given here
    // comes back in origins such as "argument 1 of fn".
    movie.CallHandler(&handler, GetParam().args(movie), "fn");
    const std::string message = ExpectOneFault(GetParam().kind);
    // The kind alone is not enough: a fault of the right kind about some other value would name
    // another origin and fail here.
    EXPECT_NE(message.find(GetParam().origin), std::string::npos) << message;
    EXPECT_NE(message.find("Interface/HUDMenu.swf"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Sim, FaultyHandlerTest, ::testing::ValuesIn(kFaultyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A handler that does everything right leaves nothing behind, and what it
// wrote into the result reaches the runtime intact.
TEST_F(SimTest, WellBehavedHandlerLeavesNoFaultAndItsResultIsTakenOver) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    // The handler creates objects of this class by name, so the movie has to know it first.
    movie.DefineClass("qor.vantory.HiddenEffect");
    ScriptedHandler handler([](FunctionArgs& a) {
        Movie& m = MovieOf(a);
        // The array is created straight in the result and not released, because its reference
        // passes to the runtime. Releasing it here would hand over a dead value.
        host::CreateArray(m, a.result);
        for (std::uint32_t id : {7u, 9u}) {
            // Lives for one round of the loop, so the plugin's reference is dropped at its end.
            // The array holds its own from PushBack, which keeps the object alive for the result.
            ScopedValue object;
            host::CreateObject(m, object.ptr(), "qor.vantory.HiddenEffect", nullptr, 0);
            host::SetMember(object.get().objectInterface, object.get().payload.data, "itemName",
                            GFxValue::String("Stimpak"), false);
            host::SetMember(object.get().objectInterface, object.get().payload.data, "itemFormID",
                            GFxValue::UInt(id), false);
            host::PushBack(a.result->objectInterface, a.result->payload.data, object.get());
        }
        ScopedValue url;
        host::GetVariable(m, url.ptr(), "root.loaderInfo.url");
    });
    const sim::Snapshot result = movie.CallHandler(&handler);
    EXPECT_EQ(result.Describe(),
              "[qor.vantory.HiddenEffect{itemName: \"Stimpak\", itemFormID: 7u}, "
              "qor.vantory.HiddenEffect{itemName: \"Stimpak\", itemFormID: 9u}]");
    EXPECT_TRUE(result.managed);
    EXPECT_TRUE(world().HeldReferences().empty());
}

// The runtime owns what it gives the plugin within a call; keeping a copy
// for a later call is caught at that call.
TEST_F(SimTest, ArgumentKeptForALaterCallHasExpired) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    GFxValue kept;
    ScriptedHandler keep([&kept](FunctionArgs& a) { kept = a.args[0]; });
    ScriptedHandler use([&kept](FunctionArgs&) {
        host::SetMember(kept.objectInterface, kept.payload.data, "late", GFxValue::Int(1), false);
    });
    movie.CallHandler(&keep, {movie.NewObject()}, "keep");
    // Keeping the copy is no fault in itself. Only its use in the second call is, and the message
    // then names the first call, where the value came from.
    EXPECT_TRUE(world().faults().Empty()) << world().faults().Report();
    movie.CallHandler(&use, {}, "use");
    const std::string message = ExpectOneFault(FaultKind::kExpiredValue);
    EXPECT_NE(message.find("argument 1 of keep"), std::string::npos) << message;
}

TEST_F(SimTest, ValueOfAnotherMovieIsReported) {
    sim::Movie& hud = world().CreateMovie("Interface/HUDMenu.swf");
    sim::Movie& pipboy = world().CreateMovie("Interface/PipboyMenu.swf");
    ScriptedHandler handler([&pipboy](FunctionArgs& a) {
        // Scoped so that the array is released as it should be and its use in the wrong movie is
        // the one fault left.
        ScopedValue foreign;
        pipboy.CreateArray(foreign.ptr());
        host::SetVariable(MovieOf(a), "root.stolen", foreign.get(), 0);
    });
    hud.CallHandler(&handler);
    const std::string message = ExpectOneFault(FaultKind::kForeignValue);
    EXPECT_NE(message.find("Interface/PipboyMenu.swf"), std::string::npos) << message;
}

// What the plugin keeps between calls is reported at the end of the call,
// once, and the check after the test does not report it again.
TEST_F(SimTest, LeakIsReportedOnceAndReleasingItLaterIsNoDoubleRelease) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    GFxValue kept;
    ScriptedHandler leak([&kept](FunctionArgs& a) { host::CreateArray(MovieOf(a), &kept); });
    ScriptedHandler release([&kept](FunctionArgs&) { ReleaseValue(kept); });
    movie.CallHandler(&leak, {}, "leak");
    ExpectOneFault(FaultKind::kLeak);
    movie.CallHandler(&release, {}, "release");
    // An empty report shows two things: the leak is not counted again, and the late release was
    // accepted as the first one of that reference.
    EXPECT_EQ(world().Check(), "");
}

// A test acting as the plugin may hold values across a call; they are not
// that call's leak, but the check after the test reports them.
TEST_F(SimTest, ValueTakenOutsideACallIsOnlyReportedByTheFinalCheck) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    GFxValue held;
    // Taken outside any handler, so the end of the call below must not count it as that handler's
    // leak.
    host::CreateArray(*movie.record(), &held);
    ScriptedHandler nothing([](FunctionArgs&) {});
    movie.CallHandler(&nothing);
    EXPECT_TRUE(world().faults().Empty()) << world().faults().Report();
    const std::string report = world().Check();
    EXPECT_NE(report.find("leak: the test returned still holding CreateArray"), std::string::npos) << report;
    // The leak is intended here, so its fault is taken out once the report has been checked.
    TakeFaults();
}

// A released string no longer shows its text: a late read is visible.
TEST_F(SimTest, ReleasedManagedStringNoLongerReadsAsItsText) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    std::string before, after;
    ScriptedHandler handler([&](FunctionArgs& a) {
        GFxValue url;
        host::GetVariable(MovieOf(a), &url, "root.loaderInfo.url");
        // A managed string is reached through a pointer to its text pointer. Keeping the outer one
        // lets the test look at the same cell after the release, without going through the
        // released value.
        const char* const* cell = url.payload.managedString;
        before = url.StringText();
        ReleaseValue(url);
        after = *cell;
    });
    movie.CallHandler(&handler);
    EXPECT_EQ(before, "Interface/HUDMenu.swf");
    // Only a difference is required; what the cell shows instead is left open.
    EXPECT_NE(after, before);
}

}  // namespace
}  // namespace vantory::test
