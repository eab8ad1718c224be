#include "sim/program/scenario_json.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "sim/program/scenario_error.h"

namespace sim::play {

namespace {

std::string Shortened(const std::string& text) {
    return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

bool LooksInteger(const std::string& token) {
    return token.find_first_of(".eE") == std::string::npos;
}

// Builds the document the way the library's own parser does, keeping the
// path of the value being read for the messages.
class Builder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit Builder(ScenarioJson& out) : out_(out) {}

    bool null() { return Add(Json(nullptr)) != nullptr; }
    bool boolean(bool value) { return Add(Json(value)) != nullptr; }
    bool number_integer(number_integer_t value) { return Add(Json(value)) != nullptr; }
    bool number_unsigned(number_unsigned_t value) { return Add(Json(value)) != nullptr; }
    bool number_float(number_float_t value, const string_t& token) {
        if (LooksInteger(token)) {
            out_.bigIntegers[Path()] = token;
        }
        return Add(Json(value)) != nullptr;
    }
    bool string(string_t& value) { return Add(Json(std::move(value))) != nullptr; }
    bool binary(binary_t& value) { return Add(Json::binary(std::move(value))) != nullptr; }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool key(string_t& name) {
        levels_.back().key = std::move(name);
        return true;
    }
    bool end_object() {
        levels_.pop_back();
        return true;
    }
    bool end_array() {
        levels_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& error) {
        // 406: a number beyond a double's range, which the library would
        // otherwise throw as something other than a parse error.
        if (error.id == 406) {
            Fail(Path(),
                 "expected a number a double can hold (at most about 1.8e308 either way), found the " +
                     std::string(LooksInteger(token) ? "integer " : "number ") + Shortened(token));
        } else {
            // The library's message carries the line and column after its tag.
            std::string what = error.what();
            const auto tag = what.find("] ");
            if (what.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) {
                what = what.substr(tag + 2);
            }
            Fail("", "not valid JSON: " + what);
        }
        return false;
    }

    const std::string& problem() const { return problem_; }

private:
    struct Level {
        Json* node;
        std::string key;  // objects: the member being read
        std::unordered_map<std::string, std::size_t> index;
    };

    // Where the next value goes; the path of an open container counts its
    // last element. A deep path keeps its ends, which say where it is.
    std::string Path() const {
        std::vector<std::string> parts;
        for (std::size_t i = 0; i < levels_.size(); ++i) {
            const Level& level = levels_[i];
            if (level.node->is_array()) {
                const std::size_t size = level.node->size();
                parts.push_back("[" + std::to_string(i + 1 < levels_.size() ? size - 1 : size) + "]");
            } else {
                parts.push_back((i == 0 ? "" : ".") + level.key);
            }
        }
        constexpr std::size_t kHead = 6;
        constexpr std::size_t kTail = 3;
        std::string path;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts.size() > kHead + kTail + 1 && i == kHead) {
                path += "[..." + std::to_string(parts.size() - kHead - kTail) + " levels...]";
                i = parts.size() - kTail - 1;
                continue;
            }
            path += parts[i];
        }
        return path;
    }

    Json* Add(Json value) {
        if (levels_.empty()) {
            out_.root = std::move(value);
            return &out_.root;
        }
        Level& level = levels_.back();
        if (level.node->is_array()) {
            level.node->push_back(std::move(value));
            return &level.node->back();
        }
        // The object's own insert searches its members one by one; the index
        // keeps an object of many keys from costing their square.
        auto& members = static_cast<Json::object_t::Container&>(level.node->get_ref<Json::object_t&>());
        const auto [at, fresh] = level.index.emplace(level.key, members.size());
        if (fresh) {
            members.emplace_back(level.key, std::move(value));
            return &members.back().second;
        }
        // The library would keep the later value silently: an expectation
        // given twice could then hide the one that fails.
        Fail(Path(), "the key is given twice in this object: give each key once");
        return nullptr;
    }

    bool Open(Json container) {
        if (levels_.size() >= kMaxScenarioDepth) {
            Fail(Path(), "expected a value nested at most " + std::to_string(kMaxScenarioDepth) +
                             " levels deep, found " + (container.is_array() ? "an array" : "an object") +
                             " at level " + std::to_string(levels_.size() + 1));
            return false;
        }
        // Nothing is added to a container while one inside it is open, so
        // the pointers on the stack stay valid.
        Json* node = Add(std::move(container));
        if (node == nullptr) {
            return false;
        }
        levels_.push_back(Level{node, {}, {}});
        return true;
    }

    void Fail(const std::string& path, const std::string& message) {
        if (problem_.empty()) {
            problem_ = (path.empty() ? std::string() : path + ": ") + message;
        }
    }

    ScenarioJson& out_;
    std::vector<Level> levels_;
    std::string problem_;
};

}  // namespace

ScenarioJson ReadScenarioJson(const std::string& text, const std::string& file) {
    ScenarioJson json;
    Builder builder(json);
    if (!Json::sax_parse(text, &builder) || !builder.problem().empty()) {
        throw ScenarioError(file + ": " +
                            (builder.problem().empty() ? std::string("not valid JSON") : builder.problem()));
    }
    return json;
}

}  // namespace sim::play
