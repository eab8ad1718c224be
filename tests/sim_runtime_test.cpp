// The simulated Scaleform runtime: formatted invocation, calls and their
// records, dotted paths, classes per application domain, the Flash classes
// of the loader, calls into the plugin and fault injection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/operations.h"
#include "support/scripted_handler.h"
#include "support/sim_fixture.h"

namespace vantory::test {
namespace {

using sim::FaultKind;

// Renders each snapshot in order, so that a whole argument list compares as text and a mismatch
// prints readably. The text carries part of the type: strings are quoted and unsigned values end
// in u, as in 4000000000u.
std::vector<std::string> Described(const std::vector<sim::Snapshot>& values) {
    std::vector<std::string> texts;
    for (const sim::Snapshot& value : values) {
        texts.push_back(value.Describe());
    }
    return texts;
}

// ---------------------------------------------------------------- InvokeFormatted

struct FormattedCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits only, as GoogleTest requires.
    const char* name;
    // Variadic arguments can't be stored in a table, so each row wraps its own call in a lambda.
    // The lambdas capture nothing, which is what lets them convert to a plain function pointer.
    bool (*call)(vantory::Movie&);  // the plugin's side: through the interface
    std::vector<std::string> args;  // as described; empty with `bad`
    // Checked apart from the text, because a description such as 1.5 doesn't name the kind that
    // carried it.
    std::vector<std::uint32_t> kinds;
    bool bad;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure; without
// it the struct would be dumped as raw bytes.
void PrintTo(const FormattedCase& c, std::ostream* out) {
    *out << c.name;
}

// The good rows pin down the conversion of each type. 4000000000 is above the signed 32-bit
// maximum of 2147483647, so reading it as signed would give -294967296. 0.1f widened to double is
// exactly the float's value, hence 0.10000000149011612 and not 0.1. The bad rows expect the whole
// call to be refused, even when part of the format is valid, as in "%d%".
const FormattedCase kFormattedCases[] = {
    {"StringsAndInt",
     [](vantory::Movie& m) {
         // The three conversions consume the three arguments from left to right, and the negative
         // number shows that %d keeps its sign.
         return host::InvokeFormatted(m, "root.f", nullptr, "%s%s%d", "QorVantory", "iA:Settings", -5);
     },
     {"\"QorVantory\"", "\"iA:Settings\"", "-5"},
     {GFxValue::kString, GFxValue::kString, GFxValue::kInt},
     false},
    {"UnsignedKeepsItsHighBit",
     [](vantory::Movie& m) { return host::InvokeFormatted(m, "root.f", nullptr, "%u", 4000000000u); },
     {"4000000000u"},
     {GFxValue::kUInt},
     false},
    {"DoubleIsANumber",
     [](vantory::Movie& m) { return host::InvokeFormatted(m, "root.f", nullptr, "%f", 1.5); },
     {"1.5"},
     {GFxValue::kNumber},
     false},
    {"FloatArrivesWidened",
     [](vantory::Movie& m) { return host::InvokeFormatted(m, "root.f", nullptr, "%s%s%hf", "a", "b", 0.1f); },
     {"\"a\"", "\"b\"", "0.10000000149011612"},
     {GFxValue::kString, GFxValue::kString, GFxValue::kNumber},
     false},
    {"EmptyText",
     [](vantory::Movie& m) { return host::InvokeFormatted(m, "root.f", nullptr, "%s", ""); },
     {"\"\""},
     {GFxValue::kString},
     false},
    {"NoConversions",
     [](vantory::Movie& m) { return host::InvokeFormatted(m, "root.f", nullptr, ""); },
     {},
     {},
     false},
    {"HexConversion",
     [](vantory::Movie& m) { return host::InvokeFormatted(m, "root.f", nullptr, "%x", 1); },
     {},
     {},
     true},
    {"LiteralText",
     [](vantory::Movie& m) { return host::InvokeFormatted(m, "root.f", nullptr, "%s-%s", "a", "b"); },
     {},
     {},
     true},
    {"ShortInt",
     [](vantory::Movie& m) { return host::InvokeFormatted(m, "root.f", nullptr, "%hd", 1); },
     {},
     {},
     true},
    {"LonePercent",
     [](vantory::Movie& m) { return host::InvokeFormatted(m, "root.f", nullptr, "%d%", 1); },
     {},
     {},
     true},
    {"NullString",
     [](vantory::Movie& m) {
         // The cast gives the argument the pointer type that %s reads, so the row tests a null
         // string and not an argument of another type.
         return host::InvokeFormatted(m, "root.f", nullptr, "%s", static_cast<const char*>(nullptr));
     },
     {},
     {},
     true},
};

// Joins the simulated world of SimTest with the table's rows; WithParamInterface is used because
// the fixture already has a base that brings in the test class.
class InvokeFormattedTest : public SimTest, public ::testing::WithParamInterface<FormattedCase> {};

// Every row runs against a new main menu movie, and the outcome is read from the movie's own call
// records as well as from the returned bool.
TEST_P(InvokeFormattedTest, ParsesItsFormatIntoTypedValues) {
    const FormattedCase& c = GetParam();
    sim::Movie& movie = world().CreateMainMenu();
    // The target function exists and answers true, so a false in a bad row can't come from a
    // missing function.
    movie.SetNative("root.f", [](sim::NativeCall&) { return true; });
    // The record is the interface the plugin sees, while the sim::Movie around it is the
    // simulator's side, used here to set up and inspect.
    const bool answered = c.call(*movie.record());
    if (c.bad) {
        EXPECT_FALSE(answered);
        EXPECT_TRUE(movie.calls().empty()) << "a call with a bad format must not be made";
        // A refused format must leave exactly this fault behind. The return then skips the checks
        // below, which need a recorded call.
        ExpectOneFault(FaultKind::kBadFormat);
        return;
    }
    EXPECT_TRUE(answered);
    // Fatal on mismatch, because front() on an empty vector is undefined.
    ASSERT_EQ(movie.calls().size(), 1u);
    const sim::CallRecord& call = movie.calls().front();
    EXPECT_EQ(call.kind, sim::CallRecord::kInvokeFormatted);
    EXPECT_EQ(call.path, "root.f");
    // The rows pass a null result pointer, and the record has to show that no result was asked
    // for.
    EXPECT_FALSE(call.resultRequested);
    EXPECT_EQ(Described(call.args), c.args);
    std::vector<std::uint32_t> kinds;
    for (const sim::Snapshot& arg : call.args) {
        kinds.push_back(arg.kind);
    }
    EXPECT_EQ(kinds, c.kinds);
}

// The generator replaces GoogleTest's numeric suffixes with the row names, so a single case can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Sim, InvokeFormattedTest, ::testing::ValuesIn(kFormattedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Invoke

TEST_F(SimTest, InvokeRecordsTypedArgumentsAndHandsANativeResultOver) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    // The native builds its result from the argument it received, so "echo of x" proves both that
    // the argument arrived and that the result came back.
    movie.SetNative("root.echo", [](sim::NativeCall& call) {
        call.result = sim::String("echo of " + call.args[0].text);
        return true;
    });
    vantory::Movie& plugin = *movie.record();
    const GFxValue args[] = {GFxValue::String("x"), GFxValue::Bool(true), GFxValue::MakeNull()};
    ScopedValue result;
    // The count is passed by hand and has to match the length of args.
    EXPECT_TRUE(host::Invoke(plugin, "root.echo", result.ptr(), args, 3));
    EXPECT_TRUE(result.get().IsManaged()) << "strings from the runtime are Managed";
    EXPECT_STREQ(result.get().StringText(), "echo of x");
    // Nothing is set at this path, so the call answers false; it is still recorded, as the second
    // of the two calls checked below.
    EXPECT_FALSE(host::Invoke(plugin, "root.nowhere", nullptr, nullptr, 0));

    // Stops the test before the indexed reads below could run past the end.
    ASSERT_EQ(movie.calls().size(), 2u);
    EXPECT_EQ(Described(movie.calls()[0].args), (std::vector<std::string>{"\"x\"", "true", "null"}));
    EXPECT_TRUE(movie.calls()[0].resultRequested);
    EXPECT_TRUE(movie.calls()[0].answered);
    EXPECT_EQ(movie.calls()[1].path, "root.nowhere");
    EXPECT_FALSE(movie.calls()[1].answered);
}

TEST_F(SimTest, AddChildPutsADisplayObjectOnTheRootDisplayList) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    vantory::Movie& plugin = *movie.record();
    ScopedValue loader, object;
    host::CreateObject(plugin, loader.ptr(), "flash.display.Loader", nullptr, 0);
    host::CreateObject(plugin, object.ptr(), "Object", nullptr, 0);
    // The kind is what sets the two objects apart: addChild below takes the Loader and refuses the
    // plain Object.
    EXPECT_EQ(loader.get().kind(), GFxValue::kDisplayObject);
    EXPECT_TRUE(host::Invoke(plugin, "root.addChild", nullptr, &loader.get(), 1));
    EXPECT_FALSE(host::Invoke(plugin, "root.addChild", nullptr, &object.get(), 1)) << "only display objects";
    const sim::Snapshot root = movie.Snap(movie.root());
    // One child, not two: the refused Object must have left the display list unchanged.
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].className, "flash.display.Loader");
}

// ---------------------------------------------------------------- paths

struct ReadCase {
    const char* path;
    bool found;
    // Read only when found is true; the failing rows leave it empty.
    std::string described;  // of the value read
};

TEST_F(SimTest, GetVariableFollowsDottedPathsFromRoot) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    movie.SetPath("root.qorVantory.shadedContainerParent", movie.NewDisplayObject("Sprite"));
    movie.SetPath("root.qorVantory.count", sim::UInt(3));
    // The found rows cover a string, a number, a display object and a Flash object. The failing
    // ones cover a missing last member, a step into a String, a path that doesn't start at root,
    // and an empty path.
    const ReadCase cases[] = {
        {"root.loaderInfo.url", true, "\"Interface/HUDMenu.swf\""},
        {"root.qorVantory.count", true, "3u"},
        {"root.qorVantory.shadedContainerParent", true, "Sprite{}"},
        {"root.loaderInfo.applicationDomain", true, "flash.system.ApplicationDomain{}"},
        {"root.qorVantory.missing", false, ""},
        {"root.loaderInfo.url.length", false, ""},
        {"loaderInfo.url", false, ""},
        {"", false, ""},
    };
    vantory::Movie& plugin = *movie.record();
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.path);
        // Declared inside the loop so that each read starts from an undefined value; a value left
        // by the row before would defeat the check after a failed read.
        ScopedValue value;
        ASSERT_EQ(host::GetVariable(plugin, value.ptr(), c.path), c.found);
        if (!c.found) {
            EXPECT_EQ(value.get().type, GFxValue::kUndefined) << "a failed read leaves the value alone";
            continue;
        }
        // A string's text can be read straight from the value, so this branch also checks the
        // Managed flag and adds the quotes that Describe would. Other kinds have to be looked up
        // in the movie through Inspect.
        if (value.get().kind() == GFxValue::kString) {
            EXPECT_TRUE(value.get().IsManaged());
            EXPECT_EQ("\"" + std::string(value.get().StringText()) + "\"", c.described);
        } else {
            EXPECT_EQ(movie.Inspect(value.get()).Describe(), c.described);
        }
    }
}

TEST_F(SimTest, SetVariableNeedsAnExistingParentAndKeepsMemberOrder) {
    sim::Movie& movie = world().CreateMovie("Interface/PipboyMenu.swf");
    vantory::Movie& plugin = *movie.record();
    // Nothing makes root.a beforehand, so the test relies on SetPath to create the parent.
    // SetVariable is held to the opposite rule below, where root.missing.x is refused.
    movie.SetPath("root.a.first", sim::Int(1));
    movie.SetPath("root.a.second", sim::Int(2));
    // Replaces an Int by a String under the same name; the member has to keep its first place
    // although its type changes.
    EXPECT_TRUE(host::SetVariable(plugin, "root.a.first", GFxValue::String("one"), 0));
    EXPECT_TRUE(host::SetVariable(plugin, "root.a.third", GFxValue::Number(3.5), 0));
    EXPECT_FALSE(host::SetVariable(plugin, "root.missing.x", GFxValue::Int(1), 0));
    EXPECT_FALSE(host::SetVariable(plugin, "root.a.first.deeper", GFxValue::Int(1), 0))
        << "a String has no members";
    // A name without a parent isn't taken as a member of root.
    EXPECT_FALSE(host::SetVariable(plugin, "nothing", GFxValue::Int(1), 0));
    // One comparison covers the replaced value, the order of the members and the absence of
    // anything from the refused writes.
    EXPECT_EQ(movie.SnapPath("root.a").Describe(), "Object{first: \"one\", second: 2, third: 3.5}");

    // A stored object holds a reference of the runtime's own: the plugin's
    // release leaves it in place.
    {
        // The inner scope ends the plugin's own hold on the Loader before the path is read again.
        ScopedValue loader;
        host::CreateObject(plugin, loader.ptr(), "flash.display.Loader", nullptr, 0);
        EXPECT_TRUE(host::SetVariable(plugin, "root.helperLoader", loader.get(), 0));
    }
    EXPECT_EQ(movie.SnapPath("root.helperLoader").className, "flash.display.Loader");
}

TEST_F(SimTest, BlockedPathsCannotBeReadOrSet) {
    sim::Movie& movie = world().CreateMovie("Interface/PipboyMenu.swf");
    // Reading and writing are blocked separately, each for one exact path.
    movie.BlockRead("root.loaderInfo.applicationDomain");
    movie.BlockWrite("root.helperLoader");
    vantory::Movie& plugin = *movie.record();
    ScopedValue domain;
    EXPECT_FALSE(host::GetVariable(plugin, domain.ptr(), "root.loaderInfo.applicationDomain"));
    EXPECT_FALSE(host::SetVariable(plugin, "root.helperLoader", GFxValue::Int(1), 0));
    // A sibling path still accepts a write, so the block doesn't spread to the rest of root.
    EXPECT_TRUE(host::SetVariable(plugin, "root.otherLoader", GFxValue::Int(1), 0));
    // Read from the simulator's side, to show that the refused write stored nothing.
    EXPECT_EQ(movie.Get("root.helperLoader").kind, GFxValue::kUndefined);
}

// ---------------------------------------------------------------- classes

TEST_F(SimTest, ClassesExistOnlyInTheDomainThatDefinesThem) {
    sim::Movie& hud = world().CreateMovie("Interface/HUDMenu.swf");
    sim::Movie& pipboy = world().CreateMovie("Interface/PipboyMenu.swf");
    // Without a domain argument the class goes into the movie's own domain.
    hud.DefineClass("qor.vantory.ActiveEffect");
    EXPECT_TRUE(hud.IsClassDefined("qor.vantory.ActiveEffect"));
    EXPECT_FALSE(pipboy.IsClassDefined("qor.vantory.ActiveEffect"));
    // As a movie loaded with a LoaderContext on the Pip-Boy's domain would.
    hud.DefineClass(pipboy.applicationDomain(), "qor.vantory.Settings");
    EXPECT_TRUE(pipboy.IsClassDefined("qor.vantory.Settings"));
    // The definition was made through hud, but what counts is the domain passed, not the movie it
    // was called on.
    EXPECT_FALSE(hud.IsClassDefined("qor.vantory.Settings"));

    vantory::Movie& plugin = *pipboy.record();
    ScopedValue made, missing;
    host::CreateObject(plugin, made.ptr(), "qor.vantory.Settings", nullptr, 0);
    // This class exists in hud's domain, so the failure here shows that the lookup doesn't reach
    // across movies.
    host::CreateObject(plugin, missing.ptr(), "qor.vantory.ActiveEffect", nullptr, 0);
    EXPECT_EQ(made.get().kind(), GFxValue::kObject);
    // The slot itself tells of the failure: it stays undefined and has no object interface, so a
    // caller must check it before calling a method on it.
    EXPECT_EQ(missing.get().type, GFxValue::kUndefined);
    EXPECT_EQ(missing.get().objectInterface, nullptr);
    // The movie keeps a list of the class names it couldn't create; the successful creation isn't
    // in it.
    ASSERT_EQ(pipboy.undefinedClasses().size(), 1u);
    EXPECT_EQ(pipboy.undefinedClasses()[0].className, "qor.vantory.ActiveEffect");

    hud.UndefineClass("qor.vantory.ActiveEffect");
    EXPECT_FALSE(hud.IsClassDefined("qor.vantory.ActiveEffect"));
}

TEST_F(SimTest, FlashClassesAlwaysExistAndKeepTheirConstructorArguments) {
    sim::Movie& movie = world().CreateMovie("Interface/PipboyMenu.swf");
    vantory::Movie& plugin = *movie.record();
    ScopedValue domain, request, context;
    // Fatal on failure, since the domain goes into the context's arguments below.
    ASSERT_TRUE(host::GetVariable(plugin, domain.ptr(), "root.loaderInfo.applicationDomain"));
    const GFxValue url = GFxValue::String("QorVantoryPBM.swf");
    host::CreateObject(plugin, request.ptr(), "flash.net.URLRequest", &url, 1);
    // The array holds a plain copy of the domain value and isn't released here; the ScopedValue
    // remains its owner and has to outlive the call.
    const GFxValue contextArgs[] = {GFxValue::Bool(false), domain.get()};
    host::CreateObject(plugin, context.ptr(), "flash.system.LoaderContext", contextArgs, 2);

    EXPECT_EQ(movie.Inspect(request.get()).Describe(), "flash.net.URLRequest{url: \"QorVantoryPBM.swf\"}");
    const sim::Snapshot ctx = movie.Inspect(context.get());
    EXPECT_FALSE(ctx["checkPolicyFile"].boolean);
    // Comparing entity ids shows that the context refers to the movie's own domain and not to an
    // equal-looking one.
    EXPECT_EQ(ctx["applicationDomain"].entityId, movie.Snap(movie.applicationDomain()).entityId);
    ASSERT_EQ(ctx.constructorArgs.size(), 2u);
}

// ---------------------------------------------------------------- Loader.load

TEST_F(SimTest, LoaderLoadIsRecordedAndAnsweredByTheHook) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    std::string hookedUrl;
    // The hook's answer becomes the result of load: any address except Missing.swf succeeds.
    movie.onLoad = [&hookedUrl](sim::Movie&, const sim::LoadRequest& request) {
        hookedUrl = request.url;
        return request.url != "Missing.swf";
    };
    vantory::Movie& plugin = *movie.record();
    // Goes through the plugin's whole loading sequence: create a Loader, create the URLRequest,
    // then either build a context on the movie's domain or pass null, and call load.
    auto load = [&](const char* swf, bool withContext) {
        ScopedValue loader, domain;
        // Plain values, because InvokeMethod needs them side by side in one array. They don't
        // release themselves, hence the two ReleaseValue calls further down.
        GFxValue args[2];
        host::CreateObject(plugin, loader.ptr(), "flash.display.Loader", nullptr, 0);
        const GFxValue url = GFxValue::String(swf);
        host::CreateObject(plugin, &args[0], "flash.net.URLRequest", &url, 1);
        if (withContext) {
            host::GetVariable(plugin, domain.ptr(), "root.loaderInfo.applicationDomain");
            const GFxValue contextArgs[] = {GFxValue::Bool(false), domain.get()};
            host::CreateObject(plugin, &args[1], "flash.system.LoaderContext", contextArgs, 2);
        } else {
            args[1] = GFxValue::MakeNull();
        }
        // The method is called on the Loader's interface and data. The last argument marks the
        // target as a display object, which the call record shows again as displayObjectFlag.
        const bool loaded = host::InvokeMethod(loader.get().objectInterface, loader.get().payload.data,
                                               nullptr, "load", args, 2, true);
        // Released only after load has returned, and before the result is passed on, so a refused
        // load doesn't leak its arguments.
        ReleaseValue(args[0]);
        ReleaseValue(args[1]);
        return loaded;
    };
    EXPECT_TRUE(load("QorVantoryHUD.swf", true));
    EXPECT_EQ(hookedUrl, "QorVantoryHUD.swf");
    EXPECT_FALSE(load("Missing.swf", false));

    // Both attempts are recorded, the refused one too.
    ASSERT_EQ(movie.loads().size(), 2u);
    // The domain put into the LoaderContext can be traced through to the load request.
    EXPECT_EQ(movie.loads()[0].applicationDomain.entity, movie.applicationDomain().entity);
    EXPECT_EQ(movie.loads()[1].context.kind, GFxValue::kNull);
    const std::vector<sim::CallRecord> calls = movie.CallsTo("flash.display.Loader.load");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].args[0].Describe(), "flash.net.URLRequest{url: \"Missing.swf\"}");
    EXPECT_TRUE(calls[1].displayObjectFlag);
}

// ---------------------------------------------------------------- fault injection

TEST_F(SimTest, InjectedRefusalsAnswerFalse) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    // Refusals go by name: this member and the method below fail, while others on the same objects
    // still work.
    movie.RefuseMember("ticksPerSecond");
    movie.FailMethod("load");
    vantory::Movie& plugin = *movie.record();
    ScopedValue object, loader;
    host::CreateObject(plugin, object.ptr(), "Object", nullptr, 0);
    host::CreateObject(plugin, loader.ptr(), "flash.display.Loader", nullptr, 0);
    // Taken from the first object but used for the Loader as well, since both values come from the
    // same movie.
    ObjectInterface& values = *object.get().objectInterface;
    EXPECT_FALSE(
        host::SetMember(&values, object.get().payload.data, "ticksPerSecond", GFxValue::Int(10), false));
    EXPECT_TRUE(
        host::SetMember(&values, object.get().payload.data, "widgetWidth", GFxValue::Number(80), false));
    const GFxValue args[] = {GFxValue::MakeNull(), GFxValue::MakeNull()};
    EXPECT_FALSE(host::InvokeMethod(&values, loader.get().payload.data, nullptr, "load", args, 2, true));
    // The injected failure comes before the load itself, so no load request is recorded.
    EXPECT_TRUE(movie.loads().empty());
    ASSERT_EQ(movie.calls().size(), 1u) << "a failed method call is still a call";
    EXPECT_FALSE(movie.calls()[0].answered);
}

// The game reads what a value pointer names: every operation given none
// answers false and records it.
TEST_F(SimTest, AValueOperationWithoutItsValueIsAFault) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    vantory::Movie& plugin = *movie.record();
    ScopedValue object, array;
    host::CreateObject(plugin, object.ptr(), "Object", nullptr, 0);
    host::CreateArray(plugin, array.ptr());
    // The raw functions are called through the host's address table because the wrappers used
    // elsewhere take the value itself and leave no way to pass a null pointer.
    const auto setMember = g_hostAddresses.setMember.On<SetMemberFn>(object.get().objectInterface);
    const auto pushBack = g_hostAddresses.pushBack.On<PushBackFn>(array.get().objectInterface);
    const auto setVariable = g_hostAddresses.setVariable.On<SetVariableFn>(&plugin);
    EXPECT_FALSE(
        setMember(object.get().objectInterface, object.get().payload.data, "widgetWidth", nullptr, false));
    // Checked straight after each call, so that a fault is tied to the operation that caused it.
    ExpectOneFault(sim::FaultKind::kBadResult);
    EXPECT_FALSE(pushBack(array.get().objectInterface, array.get().payload.data, nullptr));
    ExpectOneFault(sim::FaultKind::kBadResult);
    EXPECT_FALSE(setVariable(&plugin, "root.x", nullptr, 0));
    ExpectOneFault(sim::FaultKind::kBadResult);
    EXPECT_EQ(movie.Snap(movie.root()).Describe().find("widgetWidth"), std::string::npos);
}

TEST_F(SimTest, ArraysAnswerTheirSizeAndElements) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    ScriptedHandler handler([](FunctionArgs& a) {
        const GFxValue& ids = a.args[0];
        ObjectInterface& values = *ids.objectInterface;
        // Gives the result its Int type and a starting value of zero before the loop adds digits
        // to it.
        SetInt(*a.result, 0);
        for (std::uint32_t i = 0; i < host::GetArraySize(&values, ids.payload.data); ++i) {
            ScopedValue element;
            host::GetElement(&values, ids.payload.data, i, element.ptr());
            // Appends each element's kind as a decimal digit: UInt, Int and String give 4, then
            // 43, then 436. One number thus checks the count, the order and the kinds.
            a.result->payload.int32 =
                a.result->payload.int32 * 10 + static_cast<std::int32_t>(element.get().kind());
        }
        ScopedValue beyond;
        // Index 99 lies far past the three elements; the read has to answer false.
        EXPECT_FALSE(host::GetElement(&values, ids.payload.data, 99, beyond.ptr()));
        EXPECT_EQ(host::GetArraySize(&values, a.args[1].payload.data), 0u) << "an Object is no Array";
    });
    // The array becomes args[0] and the plain object args[1], the one whose array size has to be
    // zero.
    const sim::Snapshot result = movie.CallHandler(
        &handler, {movie.NewArray({sim::UInt(5), sim::Int(3), sim::ManagedString("x")}), movie.NewObject()});
    EXPECT_EQ(result.int32, 436);
}

// ---------------------------------------------------------------- calling the plugin

TEST_F(SimTest, StringArgumentsArriveInBothForms) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    std::vector<std::pair<bool, std::string>> seen;
    ScriptedHandler handler([&seen](FunctionArgs& a) {
        for (std::uint32_t i = 0; i < a.numArgs; ++i) {
            // The text is copied into a std::string during the call, so the comparison afterwards
            // doesn't depend on the arguments still being alive.
            seen.emplace_back(a.args[i].IsManaged(), a.args[i].StringText());
        }
    });
    movie.CallHandler(&handler, {sim::String("plain"), sim::ManagedString("managed")});
    EXPECT_EQ(seen, (std::vector<std::pair<bool, std::string>>{{false, "plain"}, {true, "managed"}}));
}

// The plugin's registration: CreateFunction and SetMember on the plugin
// object; the game then calls the member by name with a fresh FunctionArgs.
TEST_F(SimTest, FunctionSetOnThePluginObjectIsCalledAsTheGameDoes) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    const sim::Value pluginObject = movie.pluginObject();
    // Copying the struct keeps its pointers but not what they point to, which is why the first
    // argument is copied separately into firstArg while the handler runs.
    FunctionArgs seen{};
    GFxValue firstArg;
    ScriptedHandler handler([&](FunctionArgs& a) {
        seen = a;
        firstArg = a.args[0];
        SetInt(*a.result, 48);
    });
    {
        // Registration takes place inside this scope, with the plugin object lent for its
        // duration. The scope closes before the game's call, so the function has to survive
        // through the plugin object alone.
        sim::PluginCallScope callback(world(), "RegisterScaleformCallback");
        GFxValue object = callback.Lend(movie, pluginObject, "the plugin object");
        ScopedValue function;
        movie.CreateFunction(function.ptr(), &handler, nullptr);
        host::SetMember(object.objectInterface, object.payload.data, "getVantory", function.get(), false);
    }
    // One reference is the test's own and the other belongs to the function value. The local
    // ScopedValue is gone by now, so the member set on the plugin object is what keeps the
    // function alive.
    EXPECT_EQ(handler.refCount, 2) << "the function value holds the handler";
    const sim::Snapshot result = movie.Call(pluginObject, "getVantory", {sim::Number(0.5)});
    EXPECT_EQ(result.Describe(), "48");
    EXPECT_EQ(seen.movie, movie.view());
    // The handler receives the movie's view, and the plugin gets from there to its interface
    // through movieRoot.
    EXPECT_EQ(seen.movie->movieRoot, movie.record());
    EXPECT_EQ(seen.numArgs, 1u);
    EXPECT_EQ(firstArg.kind(), GFxValue::kNumber);
    EXPECT_EQ(firstArg.payload.number, 0.5);
    EXPECT_TRUE(movie.SnapPath("root").Has("loaderInfo"));
    // Calling a name that was never registered throws on the simulator's side, so a misspelled
    // name in a test can't pass for a plugin that answered nothing.
    EXPECT_THROW(movie.Call(pluginObject, "getSettings"), std::invalid_argument);
}

}  // namespace
}  // namespace vantory::test
