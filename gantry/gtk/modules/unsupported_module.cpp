/*
 * Builds a plugin under a given name that answers every command sent to it with a rejection saying
 * the command is not supported on this platform.
 */
#include "core_families.h"

namespace gantry::modules {
namespace {

class Unsupported final : public Plugin {
  public:
    explicit Unsupported(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    bool invoke(App&, std::string_view command, Invoke& call) override {
        // The call's own command text is used when present; otherwise one is built as
        // plugin:<name>|<command>, so name "clipboard" and command "read" give
        // "plugin:clipboard|read".
        const std::string shown =
            call.command.empty() ? "plugin:" + name_ + "|" + std::string(command) : call.command;
        call.responder.reject_text(shown + " is not supported on this platform");
        // Returns true for every command, having already answered it.
        return true;
    }

  private:
    std::string name_;
};

}  // namespace

std::unique_ptr<Plugin> unsupported_module(std::string name) {
    return std::make_unique<Unsupported>(std::move(name));
}

}  // namespace gantry::modules
