/*
 * Turns one JSON value of a scenario into an ArgSpec, the description from which ToValue later
 * builds a runtime value. A first switch settles the values whose JSON type already names the
 * kind; an object goes on to the second half, where its single key names the kind and the value
 * under it is read accordingly. Arrays and object members recurse, and the path grows with the
 * depth so that a message can point at the exact spot. The code counts on r.Expected and r.Fail
 * not returning: what follows a failed check reads the value as if the check had held.
 */
#include <limits>

#include "sim/program/scenario_parser.h"

namespace sim::play {

// The spellings of values: JSON's own kinds, and the others as one-member
// objects named by their kind.
ArgSpec ScenarioParser::Arg(const Json& value, const std::string& path) const {
    ArgSpec arg;
    const std::string expected =
        "a value: true/false, an integer (Int), a number, a string, an array, null, or one of "
        "{\"int\"}, {\"uint\"}, {\"number\"}, {\"bool\"}, {\"string\"}, {\"wideString\"}, "
        "{\"managedString\"}, {\"array\"}, {\"object\"}, {\"displayObject\"}, {\"form\"}, "
        "{\"undefined\": true}";
    switch (value.type()) {
        case Json::value_t::null:
            arg.kind = ArgSpec::kNull;
            return arg;
        case Json::value_t::boolean:
            arg.kind = ArgSpec::kBool;
            arg.boolean = value.get<bool>();
            return arg;
        // The JSON library stores 12 as unsigned and -12 as signed, so both labels are needed. The
        // range is that of a 32-bit Int: 3000000000 is refused here and has to be written {"uint":
        // 3000000000}.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            arg.kind = ArgSpec::kInt;
            arg.integer = r.Integer(value, path, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
            return arg;
        case Json::value_t::number_float:
            // An integer literal too big for 64 bits, such as 18446744073709551616, is stored by
            // the JSON library as a float and looks just like 1.5 from here. r.BigInteger tells
            // them apart by path, so the literal is refused instead of quietly becoming a Number.
            if (r.BigInteger(path)) {
                r.Expected(path,
                           "an integer from " + std::to_string(std::numeric_limits<std::int32_t>::min()) +
                               " to " + std::to_string(std::numeric_limits<std::int32_t>::max()) +
                               " (an Int; {\"number\": ...} makes a Number)",
                           value);
            }
            // The spelling decides the kind: 2.0 is a Number, 2 an Int.
            arg.kind = ArgSpec::kNumber;
            arg.number = value.get<double>();
            return arg;
        case Json::value_t::string:
            arg.kind = ArgSpec::kString;
            arg.text = value.get<std::string>();
            return arg;
        case Json::value_t::array:
            arg.kind = ArgSpec::kArray;
            for (std::size_t i = 0; i < value.size(); ++i) {
                arg.elements.push_back(Arg(value[i], FieldReader::Index(path, i)));
            }
            return arg;
        case Json::value_t::object:
            break;
        default:
            r.Expected(path, expected, value);
    }
    // The one key is the kind: {} has nothing to read through begin(), and two keys would leave
    // the kind open.
    if (value.size() != 1) {
        r.Expected(path, expected, value);
    }
    const std::string kind = value.begin().key();
    const Json& inner = value.begin().value();
    const std::string at = path + "." + kind;
    if (kind == "int") {
        arg.kind = ArgSpec::kInt;
        arg.integer = r.Integer(inner, at, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max());
    } else if (kind == "uint") {
        arg.kind = ArgSpec::kUInt;
        arg.integer = r.Integer(inner, at, 0, std::numeric_limits<std::uint32_t>::max());
    } else if (kind == "form") {
        arg.kind = ArgSpec::kUInt;
        arg.integer = FormRef(inner, at, std::nullopt);
    } else if (kind == "number") {
        arg.kind = ArgSpec::kNumber;
        arg.number = r.NumberOrSpecial(inner, at);
    } else if (kind == "bool") {
        arg.kind = ArgSpec::kBool;
        arg.boolean = r.Boolean(inner, at);
    } else if (kind == "string") {
        arg.kind = ArgSpec::kString;
        arg.text = r.String(inner, at);
    } else if (kind == "managedString") {
        arg.kind = ArgSpec::kString;
        arg.managed = true;
        arg.text = r.String(inner, at);
    } else if (kind == "wideString") {
        arg.kind = ArgSpec::kWideString;
        arg.text = r.String(inner, at);
    } else if (kind == "object" || kind == "displayObject") {
        arg.kind = kind == "object" ? ArgSpec::kObject : ArgSpec::kDisplayObject;
        if (!inner.is_object()) {
            r.Expected(at, "an object {\"class\": ..., \"members\": {...}}", inner);
        }
        r.OnlyFields(inner, at, {"class", "members", "has"});
        if (const Json* name = r.Field(inner, "class")) {
            arg.className = r.String(*name, at + ".class");
            // ToValue reads an empty className as none given and picks a default class, so an
            // explicit empty name is refused rather than replaced.
            if (arg.className.empty()) {
                r.Fail(at + ".class", "expected a class name, found the empty string");
            }
        }
        // "members": exactly these, in this order; "has": at least these.
        const Json* members = r.Field(inner, "members");
        const Json* has = r.Field(inner, "has");
        if (members != nullptr && has != nullptr) {
            r.Fail(at + ".has", "give \"members\" or \"has\", not both");
        }
        // With neither field given, partial is true and the member list empty, so nothing is asked
        // of the members.
        arg.partial = members == nullptr;
        if (const Json* given = members != nullptr ? members : has) {
            const std::string field = at + (members != nullptr ? ".members" : ".has");
            if (!given->is_object()) {
                r.Expected(field, "an object of members", *given);
            }
            for (const auto& [name, member] : given->items()) {
                arg.members.push_back(ArgMember{name, Arg(member, field + "." + name)});
            }
        }
    } else if (kind == "array") {
        if (!inner.is_array()) {
            r.Expected(at, "an array", inner);
        }
        // The inner value is known to be an array, so this call takes the switch's array case and
        // replaces arg whole: {"array": [1]} gives the same ArgSpec as [1].
        arg = Arg(inner, at);
    } else if (kind == "undefined" || kind == "null") {
        // is_boolean has to come first, as get<bool> throws on another type. False is refused
        // because {"undefined": false} would name no value.
        if (!inner.is_boolean() || !inner.get<bool>()) {
            r.Expected(at, "true", inner);
        }
        arg.kind = kind == "null" ? ArgSpec::kNull : ArgSpec::kUndefined;
    } else {
        r.Expected(path, expected, value);
    }
    return arg;
}

}  // namespace sim::play
