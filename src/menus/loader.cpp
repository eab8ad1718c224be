#include "menus/loader.h"

#include "host/operations.h"
#include "log/log.h"

namespace vantory {

namespace {

// The arguments of Loader.load(): contiguous, as the runtime reads them,
// and each released once however the load ends.
class LoadArguments {
public:
    LoadArguments() = default;
    ~LoadArguments() {
        for (GFxValue& value : values_) {
            ReleaseValue(value);
        }
    }
    LoadArguments(const LoadArguments&) = delete;
    LoadArguments& operator=(const LoadArguments&) = delete;

    GFxValue* data() { return values_; }
    GFxValue& request() { return values_[0]; }
    GFxValue& context() { return values_[1]; }

private:
    GFxValue values_[2];
};

}  // namespace

bool CreateLoader(Movie& movie, const char* swfName, const char* memberPath, bool inAppDomain) {
    ScopedValue loader;
    host::CreateObject(movie, loader.ptr(), "flash.display.Loader", nullptr, 0);

    if (memberPath != nullptr && !host::SetVariable(movie, memberPath, loader.get(), 0)) {
        LogMessage("ERROR: failed to set %s for %s menu.", memberPath, swfName);
        return false;
    }

    // Without a place on the display list the loaded movie would never draw.
    host::Invoke(movie, "root.addChild", nullptr, &loader.get(), 1);

    LoadArguments arguments;
    const GFxValue url = GFxValue::String(swfName);
    host::CreateObject(movie, &arguments.request(), "flash.net.URLRequest", &url, 1);

    if (inAppDomain) {
        ScopedValue domain;
        if (!host::GetVariable(movie, domain.ptr(), "root.loaderInfo.applicationDomain")) {
            LogMessage("ERROR: failed to obtain application's domain.");
            return false;
        }
        // The constructor's argument list borrows the domain: it holds no
        // reference of its own, so the one reference is ours to give up.
        const GFxValue contextArgs[2] = {GFxValue::Bool(false), domain.get()};
        host::CreateObject(movie, &arguments.context(), "flash.system.LoaderContext", contextArgs, 2);
    } else {
        ReleaseValue(arguments.context());
        arguments.context() = GFxValue::MakeNull();
    }

    // A loader that could not be created has no object to call "load" on:
    // that is a failed load call like any other.
    const GFxValue& target = loader.get();
    const bool loading = target.objectInterface != nullptr &&
                         host::InvokeMethod(target.objectInterface, target.payload.data, nullptr, "load",
                                            arguments.data(), 2, target.IsDisplayObject());
    if (!loading) {
        LogMessage("ERROR: failed to invoke loader.load() method for %s menu.", swfName);
        return false;
    }
    LogMessage("Successfully created the loader for %s menu.", swfName);
    return true;
}

}  // namespace vantory
