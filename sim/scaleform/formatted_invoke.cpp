// How the game's formatted invoke reads its arguments: one per conversion
// of the format, "%s", "%d", "%u", "%f" and "%hf".
#include <cstdarg>
#include <string>
#include <vector>

#include "sim/scaleform/registry.h"

namespace sim {

// Appends one value per conversion and returns true if the whole format could be read: "%s%d" with
// "a" and 5 gives a String and an Int. On false, bad holds the reason and values may already hold
// the arguments read before it. The caller's arguments must match the conversions in type, as a
// variable argument list carries no types to check.
bool ReadFormattedArguments(const char* format, std::va_list list, std::vector<Value>& values,
                            std::string& bad) {
    bad.clear();
    for (const char* at = format; *at != '\0'; ++at) {
        // Separators are refused too: "%d %d" reads the first number and then fails at the space.
        if (*at != '%') {
            bad = std::string("'") + *at + "' outside a conversion";
        } else {
            ++at;
            switch (*at) {
                case 'd':
                    values.push_back(Int(va_arg(list, int)));
                    break;
                case 'u':
                    values.push_back(UInt(va_arg(list, unsigned int)));
                    break;
                case 'f':
                    values.push_back(Number(va_arg(list, double)));
                    break;
                case 'h':
                    // Looking one character ahead stays inside the string, since at worst it finds
                    // the terminator.
                    if (at[1] == 'f') {
                        ++at;
                        // A float passed through "..." arrives as a double.
                        values.push_back(Number(va_arg(list, double)));
                    } else {
                        bad = "\"%h\" not followed by 'f'";
                    }
                    break;
                case 's': {
                    const char* text = va_arg(list, const char*);
                    if (text == nullptr) {
                        bad = "a null pointer for \"%s\"";
                    } else {
                        values.push_back(String(text));
                    }
                    break;
                }
                case '\0':
                    bad = "a lone '%' at the end";
                    --at;
                    break;
                default:
                    bad = std::string("the conversion \"%") + *at + "\"";
                    break;
            }
        }
        // Reading cannot go on after a bad conversion: without knowing the argument's type there
        // is no way to step over it to the next.
        if (!bad.empty()) {
            return false;
        }
    }
    return true;
}

}  // namespace sim
