// Typed reads of a scenario's JSON fields. Every refusal throws
// ScenarioError with "FILE: PATH: expected ..., found ...".
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/program/scenario_json.h"

namespace sim::play {

// How a value reads in a message: "the integer 7", "an array", ...
std::string Found(const Json& value);

class FieldReader {
public:
    FieldReader(std::string file, std::map<std::string, std::string> bigIntegers);

    [[noreturn]] void Fail(const std::string& path, const std::string& message) const;
    [[noreturn]] void Expected(const std::string& path, const std::string& expected, const Json& found) const;

    // An integer literal the document holds as a double for its size.
    bool BigInteger(const std::string& path) const { return bigIntegers_.count(path) != 0; }

    // Every member of `object` must be one of `allowed`.
    void OnlyFields(const Json& object, const std::string& path, const std::set<std::string>& allowed) const;
    static std::string Join(const std::string& path, const std::string& name);
    static std::string Index(const std::string& path, std::size_t i);

    const Json* Field(const Json& object, const std::string& name) const;
    const Json& Required(const Json& object, const std::string& path, const std::string& name,
                         const std::string& expected) const;

    std::string String(const Json& value, const std::string& path) const;
    // The same, refusing the empty string.
    std::string Name(const Json& value, const std::string& path) const;
    bool Boolean(const Json& value, const std::string& path) const;
    double Number(const Json& value, const std::string& path) const;
    // A number, or one JSON cannot write: "NaN", "Infinity", "-Infinity".
    double NumberOrSpecial(const Json& value, const std::string& path) const;
    std::vector<std::string> Strings(const Json& value, const std::string& path) const;
    std::int64_t Integer(const Json& value, const std::string& path, std::int64_t low,
                         std::int64_t high) const;
    // A form ID: an unsigned 32-bit integer or a hexadecimal string "0x...".
    std::uint32_t FormId(const Json& value, const std::string& path) const;
    // INI text: a string taken as the file's bytes, or an object of keys
    // written as one "Settings" section.
    std::string IniText(const Json& value, const std::string& path) const;
    std::string IniValue(const Json& value, const std::string& path) const;

private:
    std::string file_;
    std::map<std::string, std::string> bigIntegers_;
};

}  // namespace sim::play
