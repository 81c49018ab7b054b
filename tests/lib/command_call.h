#pragma once
// A command called through the shell's dispatcher as the page would call it.
#include <gtest/gtest.h>

#include <string>

#include "lib/commands/dispatch.h"
#include "support/fake_app.h"

namespace lirva::test_support {

// The call's result as JSON text, or "rejected: " and the text.
inline std::string call(gantry::test_support::FakeApp& app, const std::string& command, gantry::Json args) {
    std::string answer;
    gantry::Responder responder(
        [&answer](bool resolved, std::string json) { answer = resolved ? json : "rejected: " + json; });
    gantry::Invoke invoke{command, gantry::Payload(std::move(args)), "main", true, responder};
    EXPECT_TRUE(dispatch_command(app, invoke));
    return answer;
}

}  // namespace lirva::test_support
