// A native function whose body a test writes in place: for driving the
// simulated runtime the way a (right or faulty) plugin handler would.
#pragma once

#include <functional>
#include <utility>

#include "host/function_handler.h"
#include "host/scaleform.h"

namespace vantory::test {

class ScriptedHandler final : public FunctionHandler<ScriptedHandler> {
public:
    using Body = std::function<void(FunctionArgs&)>;
    explicit ScriptedHandler(Body body) : body_(std::move(body)) {}
    void Invoke(FunctionArgs* args) noexcept override { body_(*args); }

private:
    Body body_;
};

}  // namespace vantory::test
