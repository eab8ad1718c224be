// MCM as the main-menu movie carries it: the setters, RefreshMCM,
// CallGlobalFunction and the script extender's SendExternalEvent, with what
// they were asked and what the setters wrote to the mod's UserIni.
#pragma once

#include <string>
#include <vector>

#include "sim/scaleform/runtime.h"

namespace sim {

// One setter call that MCM accepted.
struct McmWrite {
    std::string setter;   // "SetModSettingInt", ...
    std::string mod;      // "QorVantory"
    std::string key;      // "iTicksPerSecond"
    std::string section;  // "Settings"
    Snapshot value;
    std::string text;  // as written to the INI: "10", "1", "130.000000", raw text
};

struct McmGlobalCall {
    std::vector<std::string> args;  // "Debug", "MessageBox", text
};

class Mcm {
public:
    // Gives `movie` root.mcm, root.mcm_loader.content and root.f4se with
    // their functions.
    void Install(Movie& movie);

    const std::vector<McmWrite>& writes() const { return writes_; }
    std::size_t refreshes() const { return refreshes_; }
    const std::vector<McmGlobalCall>& globalCalls() const { return globalCalls_; }
    // The texts of Debug.MessageBox calls.
    std::vector<std::string> messageBoxes() const;
    // The arguments of every SendExternalEvent, as texts.
    const std::vector<std::vector<std::string>>& externalEvents() const { return externalEvents_; }
    void Clear();

    // The UserIni MCM keeps for a mod, relative to the current directory.
    static std::string UserIniPath(const std::string& mod);

private:
    bool Setter(NativeCall& call, const char* setter, std::uint32_t kind);
    std::vector<McmWrite> writes_;
    std::size_t refreshes_ = 0;
    std::vector<McmGlobalCall> globalCalls_;
    std::vector<std::vector<std::string>> externalEvents_;
};

// Sets `key=value` in `section` of the INI file at `path` as MCM does: the
// key's line in that section is replaced, or the key appended to the
// section, or the section appended; the file and its folders are created.
bool UpdateIniKey(const std::string& path, const std::string& section, const std::string& key,
                  const std::string& value);

}  // namespace sim
