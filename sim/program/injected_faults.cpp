#include "sim/program/injected_faults.h"

#include <fstream>
#include <stdexcept>

#include "sim/internal.h"
#include "sim/program/transcript.h"

namespace sim::play {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUrlPath = "root.loaderInfo.url";
constexpr const char* kDomainPath = "root.loaderInfo.applicationDomain";
constexpr const char* kHelperLoaderPath = "root.helperLoader";

void Check(std::error_code error, const std::string& what) {
    if (error) {
        throw std::runtime_error("cannot " + what + ": " + error.message());
    }
}

}  // namespace

Value ToValue(Movie& movie, const ArgSpec& arg) {
    switch (arg.kind) {
        case ArgSpec::kUndefined:
            return Undefined();
        case ArgSpec::kNull:
            return Null();
        case ArgSpec::kBool:
            return Bool(arg.boolean);
        case ArgSpec::kInt:
            return Int(static_cast<std::int32_t>(arg.integer));
        case ArgSpec::kUInt:
            return UInt(static_cast<std::uint32_t>(arg.integer));
        case ArgSpec::kNumber:
            return Number(arg.number);
        case ArgSpec::kString:
            return String(arg.text);
        case ArgSpec::kWideString:
            return WideString(arg.text);
        case ArgSpec::kArray: {
            std::vector<Value> elements;
            for (const ArgSpec& element : arg.elements) {
                elements.push_back(ToValue(movie, element));
            }
            return movie.NewArray(std::move(elements));
        }
        case ArgSpec::kObject:
        case ArgSpec::kDisplayObject: {
            const bool display = arg.kind == ArgSpec::kDisplayObject;
            const std::string className = !arg.className.empty() ? arg.className
                                          : display              ? "flash.display.MovieClip"
                                                                 : "Object";
            Value object = display ? movie.NewDisplayObject(className) : movie.NewObject(className);
            for (const ArgMember& member : arg.members) {
                movie.Set(object, member.name, ToValue(movie, member.value));
            }
            return object;
        }
    }
    return Undefined();
}

InjectedFaults::InjectedFaults(World& world, ScriptExtender& f4se, fs::path userIni)
    : world_(world),
      f4se_(f4se),
      userIni_(std::move(userIni)),
      asideFile_(userIni_.string() + ".qorvantory-sim-aside"),
      asideFolder_(userIni_.parent_path().string() + ".qorvantory-sim-aside") {}

InjectedFaults::~InjectedFaults() {
    try {
        Unwritable(false);
        Unreadable(false);
    } catch (const std::exception&) {
        // The folder stays as it is; the session has ended.
    }
}

std::string InjectedFaults::Apply(const FaultSpec& fault, Movie* movie) {
    const std::string& name = fault.name;
    if (IsMovieFault(name)) {
        if (movie == nullptr) {
            throw std::runtime_error("\"" + name + "\" needs a movie");
        }
        return MovieFault(fault, *movie);
    }
    const bool on = fault.on;
    if (name == "noPlayer") {
        world_.RemovePlayer();
        playerGone_ = true;
        return "the game has no player from now on: PlayerRef holds null";
    }
    if (playerGone_ && (name == "noEffectList" || name == "noInventory")) {
        throw std::runtime_error("the game has no player any more");
    }
    if (name == "noEffectList") {
        world_.player()->SetListEffectsNull(on);
        return on ? "the player's active-effect list is gone: ListEffects answers null"
                  : "the player's active-effect list is back";
    }
    if (name == "noInventory") {
        world_.player()->RemoveInventory();
        inventoryGone_ = true;
        return "the player has no inventory list from now on";
    }
    if (name == "heapRefuses") {
        if (!on) {
            world_.heap().Refuse(false);
            return "the game heap gives blocks again";
        }
        if (fault.after) {
            world_.heap().RefuseAfter(*fault.after);
            return "the game heap gives " + std::to_string(*fault.after) + " more block(s), then refuses";
        }
        world_.heap().Refuse(true);
        return "the game heap refuses every block from now on";
    }
    if (name == "noMcm") {
        f4se_.SetMcmInstalled(!on);
        return on ? "MCM is not installed: main menus made from now on come without it"
                  : "MCM is installed again for main menus made from now on";
    }
    if (name == "userIniUnreadable") {
        Unreadable(on);
        return on ? "the UserIni cannot be read (a folder stands in its place)"
                  : "the UserIni is readable again";
    }
    if (name == "userIniUnwritable") {
        Unwritable(on);
        return on ? "the UserIni's folder cannot hold files (a file stands in its place): the UserIni is "
                    "absent and cannot be written"
                  : "the UserIni's folder is back";
    }
    throw std::runtime_error("unknown fault \"" + name + "\"");
}

std::string InjectedFaults::MovieFault(const FaultSpec& fault, Movie& movie) {
    const std::string& name = fault.name;
    const bool on = fault.on;
    const std::string in = " in " + movie.url();
    const auto read = [&](const std::string& path) {
        on ? movie.BlockRead(path) : movie.UnblockRead(path);
        return "GetVariable(\"" + path + "\")" + in + (on ? " fails from now on" : " works again");
    };
    const auto write = [&](const std::string& path) {
        on ? movie.BlockWrite(path) : movie.UnblockWrite(path);
        return "SetVariable(\"" + path + "\")" + in + (on ? " fails from now on" : " works again");
    };
    const auto method = [&](const std::string& called) {
        on ? movie.FailMethod(called) : movie.RestoreMethod(called);
        return "the method " + called + "()" + in + (on ? " fails from now on" : " works again");
    };
    if (name == "setMemberRefused") {
        on ? movie.RefuseMember(fault.param) : movie.AllowMember(fault.param);
        return "SetMember(\"" + fault.param + "\")" + in + (on ? " is refused from now on" : " works again");
    }
    if (name == "createObjectFails") {
        on ? movie.FailCreateObject(fault.param) : movie.RestoreCreateObject(fault.param);
        return "CreateObject(\"" + fault.param + "\")" + in + (on ? " fails from now on" : " works again");
    }
    if (name == "readFails" || name == "urlUnreadable" || name == "domainUnreadable") {
        return read(name == "readFails" ? fault.param : name == "urlUnreadable" ? kUrlPath : kDomainPath);
    }
    if (name == "writeFails" || name == "helperLoaderUnsettable") {
        return write(name == "writeFails" ? fault.param : kHelperLoaderPath);
    }
    if (name == "methodFails" || name == "loadFails") {
        return method(name == "methodFails" ? fault.param : "load");
    }
    if (name == "urlNotString") {
        const Value url = on ? ToValue(movie, fault.value) : String(movie.url());
        movie.SetPath(kUrlPath, url);
        return std::string(kUrlPath) + in + " holds " + ValueLine(movie.Snap(url));
    }
    if (name == "noShadedContainer") {
        f4se_.standins().OmitShadedContainer(movie, on);
        Value* holder = movie.impl().Resolve("root.qorVantory");
        if (on && holder != nullptr && holder->entity != nullptr) {
            auto& members = holder->entity->members;
            for (auto member = members.begin(); member != members.end(); ++member) {
                if (member->first == "shadedContainerParent") {
                    members.erase(member);
                    break;
                }
            }
        } else if (!on && f4se_.standins().Loaded(movie, kHudSwf)) {
            movie.SetPath(kShadedContainerPath, movie.NewDisplayObject("flash.display.Sprite"));
        }
        return std::string(kShadedContainerPath) + in + (on ? " is missing from now on" : " is there again");
    }
    throw std::runtime_error("unknown fault \"" + name + "\"");
}

void InjectedFaults::Unreadable(bool on) {
    if (on == unreadable_) {
        return;
    }
    std::error_code error;
    if (on) {
        if (fs::exists(userIni_, error)) {
            fs::rename(userIni_, asideFile_, error);
            Check(error, "put the UserIni aside");
        }
        // A folder with something in it: it cannot be read, nor replaced by a rename.
        fs::create_directories(userIni_ / "unreadable", error);
        Check(error, "put a folder in the UserIni's place");
    } else {
        fs::remove_all(userIni_, error);
        Check(error, "take the folder out of the UserIni's place");
        if (fs::exists(asideFile_, error)) {
            fs::rename(asideFile_, userIni_, error);
            Check(error, "put the UserIni back");
        }
    }
    unreadable_ = on;
}

void InjectedFaults::Unwritable(bool on) {
    if (on == unwritable_) {
        return;
    }
    const fs::path folder = userIni_.parent_path();
    std::error_code error;
    if (on) {
        if (fs::exists(folder, error)) {
            fs::rename(folder, asideFolder_, error);
            Check(error, "put the UserIni's folder aside");
        }
        fs::create_directories(folder.parent_path(), error);
        std::ofstream(folder, std::ios::binary) << "not a folder\n";
        if (!fs::is_regular_file(folder, error)) {
            throw std::runtime_error("cannot put a file in the place of " + folder.string());
        }
    } else {
        fs::remove(folder, error);
        Check(error, "take the file out of the UserIni's folder's place");
        if (fs::exists(asideFolder_, error)) {
            fs::rename(asideFolder_, folder, error);
            Check(error, "put the UserIni's folder back");
        }
    }
    unwritable_ = on;
}

}  // namespace sim::play
