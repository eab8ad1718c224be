/*
 * Builds the runtime value an ArgSpec describes, choosing by its kind. Scalars are made from the
 * matching field alone; arrays and objects call ToValue again with the same movie, so a nested
 * value is made in the movie of the one holding it. Elements are finished before their array is
 * made, while an object is made first and then filled.
 */
#include "sim/program/arg_values.h"

namespace sim::play {

Value ToValue(Movie& movie, const ArgSpec& arg) {
    switch (arg.kind) {
        case ArgSpec::kUndefined:
            return Undefined();
        case ArgSpec::kNull:
            return Null();
        case ArgSpec::kBool:
            return Bool(arg.boolean);
        case ArgSpec::kInt:
            // The cast keeps the value: ScenarioParser::Arg has limited a kInt to the 32-bit
            // signed range.
            return Int(static_cast<std::int32_t>(arg.integer));
        case ArgSpec::kUInt:
            return UInt(static_cast<std::uint32_t>(arg.integer));
        case ArgSpec::kNumber:
            return Number(arg.number);
        case ArgSpec::kString:
            return arg.managed ? ManagedString(arg.text) : String(arg.text);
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
            // className is empty when the scenario gave none; the default then follows the kind.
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

}  // namespace sim::play
