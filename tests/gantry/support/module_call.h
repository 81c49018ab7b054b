#pragma once
// Calls a module's command the way the router does and keeps the answer.
#include <memory>
#include <string>

#include "gantry/app.h"

namespace gantry::test_support {

struct Answer {
    bool taken = false;  // the module knew the command
    bool answered = false;
    bool resolved = false;
    Json value;
};

// The answer so far; a module that answers later (on the main loop) fills it in then.
inline std::shared_ptr<Answer> call_module(Plugin& module, App& app, std::string_view command, Json args,
                                           std::string window = "main") {
    auto answer = std::make_shared<Answer>();
    Responder responder([answer](bool resolved, std::string json) {
        answer->answered = true;
        answer->resolved = resolved;
        answer->value = Json::parse(json);
    });
    Invoke call{"plugin:" + std::string(module.name()) + "|" + std::string(command), Payload(std::move(args)),
                std::move(window), true, responder};
    answer->taken = module.invoke(app, command, call);
    return answer;
}

}  // namespace gantry::test_support
