/*
 * Turns parsed JSON values into checked C++ values and refuses wrong ones with an exception that
 * says where they stand. A caller fetches a member with Field or Required, builds its path with
 * Join or Index and passes both to a typed read. Refusals end in Fail, mostly by way of Expected.
 * The path is also the key into bigIntegers_, so it must be spelled as that map's keys are.
 */
#include "sim/program/field_reader.h"

#include <limits>
#include <utility>

#include "sim/program/ini_text.h"
#include "sim/program/scenario_error.h"

namespace sim::play {

std::string Found(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("the boolean ") + (value.get<bool>() ? "true" : "false");
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "the integer " + value.dump();
        case Json::value_t::number_float:
            return "the number " + value.dump();
        case Json::value_t::string: {
            std::string text = value.get<std::string>();
            // Sizes are in bytes: a text of 41 or more is cut to at most 37 and three dots, so it
            // stays within 40.
            if (text.size() > 40) {
                // Cut between characters, not inside one.
                std::size_t cut = 37;
                // In UTF-8 a byte of the form 10xxxxxx continues a character. With a two-byte
                // character at 36 and 37, the cut moves back to 36 and drops it whole.
                while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
                    --cut;
                }
                text = text.substr(0, cut) + "...";
            }
            return "the string \"" + text + "\"";
        }
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "a value of another kind";
    }
}

FieldReader::FieldReader(std::string file, std::map<std::string, std::string> bigIntegers)
    : file_(std::move(file)), bigIntegers_(std::move(bigIntegers)) {}

// An empty path stands for the document as a whole and leaves out the path part.
void FieldReader::Fail(const std::string& path, const std::string& message) const {
    throw ScenarioError(file_ + ": " + (path.empty() ? std::string() : path + ": ") + message);
}

void FieldReader::Expected(const std::string& path, const std::string& expected, const Json& found) const {
    // An integer too big for 64 bits arrives as a double, which would print rounded; the map gives
    // its digits instead.
    const auto big = bigIntegers_.find(path);
    Fail(path, "expected " + expected + ", found " +
                   (big != bigIntegers_.end() ? "the integer " + big->second + ", too big for 64 bits"
                                              : Found(found)));
}

void FieldReader::OnlyFields(const Json& object, const std::string& path,
                             const std::set<std::string>& allowed) const {
    for (const auto& [name, value] : object.items()) {
        if (allowed.count(name) == 0) {
            std::string list;
            for (const std::string& field : allowed) {
                list += (list.empty() ? "" : ", ") + field;
            }
            Fail(Join(path, name), "unknown field (the fields here are: " + list + ")");
        }
    }
}

std::string FieldReader::Join(const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "." + name;
}

std::string FieldReader::Index(const std::string& path, std::size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

// The pointer leads into `object` and lasts no longer than it. A member that is present but null
// gives a pointer, not nullptr.
const Json* FieldReader::Field(const Json& object, const std::string& name) const {
    const auto found = object.find(name);
    return found != object.end() ? &*found : nullptr;
}

const Json& FieldReader::Required(const Json& object, const std::string& path, const std::string& name,
                                  const std::string& expected) const {
    const Json* field = Field(object, name);
    // Only absence is refused here; an explicit null is left to the typed read that follows.
    if (field == nullptr) {
        Fail(Join(path, name), "missing: expected " + expected);
    }
    return *field;
}

std::string FieldReader::String(const Json& value, const std::string& path) const {
    if (!value.is_string()) {
        Expected(path, "a string", value);
    }
    return value.get<std::string>();
}

std::string FieldReader::Name(const Json& value, const std::string& path) const {
    std::string name = String(value, path);
    if (name.empty()) {
        Fail(path, "expected a name, found the empty string");
    }
    return name;
}

bool FieldReader::Boolean(const Json& value, const std::string& path) const {
    if (!value.is_boolean()) {
        Expected(path, "true or false", value);
    }
    return value.get<bool>();
}

double FieldReader::Number(const Json& value, const std::string& path) const {
    if (!value.is_number()) {
        Expected(path, "a number", value);
    }
    return value.get<double>();
}

double FieldReader::NumberOrSpecial(const Json& value, const std::string& path) const {
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text == "NaN") {
            return std::numeric_limits<double>::quiet_NaN();
        }
        if (text == "Infinity") {
            return std::numeric_limits<double>::infinity();
        }
        if (text == "-Infinity") {
            return -std::numeric_limits<double>::infinity();
        }
    }
    // A string other than those three, compared by exact case, falls through to here and is
    // refused.
    if (!value.is_number()) {
        Expected(path, "a number, \"NaN\", \"Infinity\" or \"-Infinity\"", value);
    }
    return value.get<double>();
}

std::vector<std::string> FieldReader::Strings(const Json& value, const std::string& path) const {
    if (!value.is_array()) {
        Expected(path, "an array of strings", value);
    }
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < value.size(); ++i) {
        texts.push_back(String(value[i], Index(path, i)));
    }
    return texts;
}

std::int64_t FieldReader::Integer(const Json& value, const std::string& path, std::int64_t low,
                                  std::int64_t high) const {
    // Signed and unsigned integers both pass; 3.0 does not, being held as a float, nor does an
    // integer too big for 64 bits.
    if (!value.is_number_integer()) {
        Expected(path, "an integer from " + std::to_string(low) + " to " + std::to_string(high), value);
    }
    const bool negative =
        value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
    // Compared as unsigned, since 9223372036854775808 read as std::int64_t would turn negative and
    // slip under `high`. The cast needs `high` to be zero or more; a negative value is then below
    // it without a check.
    if (!negative && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
        Expected(path, "an integer from " + std::to_string(low) + " to " + std::to_string(high), value);
    }
    const std::int64_t n =
        negative ? value.get<std::int64_t>() : static_cast<std::int64_t>(value.get<std::uint64_t>());
    if (n < low) {
        Expected(path, "an integer from " + std::to_string(low) + " to " + std::to_string(high), value);
    }
    return n;
}

std::uint32_t FieldReader::FormId(const Json& value, const std::string& path) const {
    const std::string expected = "a form ID (an integer, or hexadecimal text such as \"0x00023736\")";
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        // Three to ten characters leave one to eight digits, which fit 32 bits. The digit check
        // matters because std::stoul would accept a sign or stop quietly at a bad character.
        // "0x00023736" gives 145206.
        if (text.size() > 2 && text.size() <= 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
            text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos) {
            return static_cast<std::uint32_t>(std::stoul(text.substr(2), nullptr, 16));
        }
        Expected(path, expected, value);
    }
    // Checked before Integer so that a wrong type is told of both spellings; an integer out of
    // range gets Integer's message, with 0 to 4294967295.
    if (!value.is_number_integer()) {
        Expected(path, expected, value);
    }
    return static_cast<std::uint32_t>(Integer(value, path, 0, std::numeric_limits<std::uint32_t>::max()));
}

std::string FieldReader::IniText(const Json& value, const std::string& path) const {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (!value.is_object()) {
        Expected(path, "the file's text or an object of keys and values", value);
    }
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& [key, entry] : value.items()) {
        keys.emplace_back(key, IniValue(entry, Join(path, key)));
    }
    // An empty object still gives the section's header line.
    return SettingsSection(keys);
}

std::string FieldReader::IniValue(const Json& value, const std::string& path) const {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "1" : "0";
    }
    if (value.is_number()) {
        // As in Expected, the integer's own digits are used rather than the rounded double.
        const auto big = bigIntegers_.find(path);
        return big != bigIntegers_.end() ? big->second : value.dump();
    }
    // Expected is [[noreturn]], so no return has to follow.
    Expected(path, "a string, number or boolean", value);
}

}  // namespace sim::play
