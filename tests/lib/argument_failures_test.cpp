// A shell command and a framework command reject the same bad arguments with the same words: the
// page reads one wording whoever answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "gantry/modules/core_modules.h"
#include "lib/commands/dispatch.h"
#include "support/fake_app.h"

namespace lirva {
namespace {

using gantry::Json;
using gantry::Payload;

// Sends the same arguments two ways. One goes through the shell's dispatch_command by bare name.
// The other goes straight to a core module's invoke, under a "plugin:module|command" name.
struct Caller {
    gantry::test_support::FakeApp app{gantry::test_support::context_with_identifier("com.example.test")};
    std::vector<std::unique_ptr<gantry::Plugin>> modules = gantry::modules::core_modules();

    std::string shell(const std::string& command, Payload payload) {
        std::string answer;
        gantry::Invoke call{command, std::move(payload), "main", true, sink(answer)};
        // The dispatcher must still claim the command even when it rejects the arguments; the
        // rejection arrives through the responder instead.
        EXPECT_TRUE(dispatch_command(app, call));
        return answer;
    }

    std::string framework(std::string_view module, const std::string& command, Payload payload) {
        std::string answer;
        gantry::Invoke call{"plugin:" + std::string(module) + "|" + command, std::move(payload), "main", true,
                            sink(answer)};
        auto found =
            std::find_if(modules.begin(), modules.end(), [&](auto& m) { return m->name() == module; });
        EXPECT_TRUE((*found)->invoke(app, command, call));
        return answer;
    }

    // Keeps the rejection text, or "resolved".
    static gantry::Responder sink(std::string& answer) {
        return gantry::Responder([&answer](bool resolved, std::string json) {
            // A rejection is a JSON-encoded string, so it is parsed to get the plain text back.
            answer = resolved ? "resolved" : Json::parse(json).get<std::string>();
        });
    }
};

// "{key}" and "{command}" in a detail stand for the key and the command that rejected.
std::string expected(std::string detail, std::string_view key, std::string_view command) {
    // Each mark is replaced until none is left. For example, ("command {command} missing required
    // key {key}", "root", "folder_list") becomes "invalid args `root` for command `folder_list`:
    // command folder_list missing required key root".
    for (auto [mark, word] : {std::pair{"{key}", key}, std::pair{"{command}", command}})
        for (auto at = detail.find(mark); at != std::string::npos; at = detail.find(mark))
            detail.replace(at, std::string_view(mark).size(), word);
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + detail;
}

TEST(ArgumentFailures, ShellAndFrameworkCommandsWordThemAlike) {
    struct Case {
        const char* value;  // JSON under the key; empty for no key at all
        const char* detail;
    };
    // One case for a missing key and one for each JSON kind that is not a string. Numbers are
    // quoted back in the wording with their kind.
    const Case required_text[] = {
        {"", "command {command} missing required key {key}"},
        {"null", "invalid type: null, expected a string"},
        {"5", "invalid type: integer `5`, expected a string"},
        {"-2.5", "invalid type: floating point `-2.5`, expected a string"},
        {"true", "invalid type: boolean `true`, expected a string"},
        {"[\"a\"]", "invalid type: sequence, expected a string"},
        {"{}", "invalid type: map, expected a string"},
    };
    // The optional keys are checked only with non-string values.
    const Case optional_text[] = {
        {"false", "invalid type: boolean `false`, expected a string"},
        {"7", "invalid type: integer `7`, expected a string"},
    };
    Caller caller;
    auto args = [](const char* key, const char* value) {
        Json object = Json::object();
        // An empty value leaves the key out entirely, which gives the missing-key case.
        if (*value) object[key] = Json::parse(value);
        return Payload(object);
    };
    for (const auto& c : required_text) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(caller.shell("folder_list", args("root", c.value)),
                  expected(c.detail, "root", "folder_list"));
        EXPECT_EQ(caller.framework("path", "dirname", args("path", c.value)),
                  expected(c.detail, "path", "dirname"));
    }
    for (const auto& c : optional_text) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(caller.shell("set_jump_list", args("title", c.value)),
                  expected(c.detail, "title", "set_jump_list"));
        // basename also needs a path, so a good one is added and only ext can fail.
        Payload with_path = args("ext", c.value);
        std::get<Json>(with_path)["path"] = "/a/b.epub";
        EXPECT_EQ(caller.framework("path", "basename", with_path), expected(c.detail, "ext", "basename"));
    }
    const char* bytes =
        "command {command} expected a value for key {key} but the IPC call used a bytes payload";
    // A bytes payload is rejected before any key is read, even when the bytes are "{}". The text
    // names the first required key.
    EXPECT_EQ(caller.shell("folder_list", Payload(gantry::Bytes{'{', '}'})),
              expected(bytes, "root", "folder_list"));
    EXPECT_EQ(caller.framework("path", "dirname", Payload(gantry::Bytes{'{', '}'})),
              expected(bytes, "path", "dirname"));
}

}  // namespace
}  // namespace lirva
