// A process that registers the single-instance module, for tests that need a second (or a racing)
// process. Settings come from the environment so that the command line stays the arguments under test:
//   SI_IDENTIFIER  the application identifier (required)
//   SI_SERVE       when this process turns out to be the first one, wait for this many hand-overs
//   SI_SETUID      switch to this user id (and group id) before starting
//   SI_ERROR_FILE  where to write the module's failure text
// Exit statuses: 0 handed over (inside the module), 3 the module failed, 4 first process although
// SI_SERVE was not given, 5 first process that did not get SI_SERVE hand-overs, 10 first process that got
// them.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_app.h"
#include "gantry/modules/single_instance.h"

namespace {

void drop_to_user(const char* uid_text) {
    const auto id = static_cast<uid_t>(std::strtoul(uid_text, nullptr, 10));
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) {
        std::perror("cannot change user");
        std::exit(2);
    }
}

void report_failure(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (const char* path = std::getenv("SI_ERROR_FILE")) {
        if (std::FILE* out = std::fopen(path, "w")) {
            std::fputs(text.c_str(), out);
            std::fclose(out);
        }
    }
}

}  // namespace

int main() {
    const char* identifier = std::getenv("SI_IDENTIFIER");
    if (!identifier) return 2;
    if (const char* uid = std::getenv("SI_SETUID")) drop_to_user(uid);
    const char* serve = std::getenv("SI_SERVE");

    gantry::test_support::FakeApp app(gantry::test_support::context_with_identifier(identifier));
    int received = 0;
    auto module = gantry::modules::single_instance(
        [&received](gantry::App&, std::vector<std::string>, std::string) { ++received; });
    if (auto ready = module->initialize(app); !ready) {
        report_failure(ready.error().message);
        return 3;
    }
    if (!serve) return 4;
    const int wanted = std::atoi(serve);
    return gantry::test_support::spin_until([&] { return received >= wanted; }) ? 10 : 5;
}
