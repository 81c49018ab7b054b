// gantry's invoke channel under the timing page: an application of the framework alone (no Lirva) whose
// "echo" command answers its arguments and whose "report" command prints the page's figures and ends.
#include <cstdio>
#include <memory>

#include "base/panic.h"
#include "bench_page.h"
#include "gantry/app.h"
#include "gantry/scripts.h"

namespace {

// Serves the page's three files from memory. get copies a file's bytes into a new vector on every
// call, and no CSP hashes are given.
class PageAssets final : public gantry::Assets {
  public:
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override {
        auto found = files_.find(path);
        if (found == files_.end()) return std::nullopt;
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }
    std::vector<std::string> paths() const override {
        std::vector<std::string> paths;
        for (const auto& [path, bytes] : files_) paths.push_back(path);
        return paths;
    }
    std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }

  private:
    invoke_bench::PageFiles files_ = invoke_bench::page_files("gantry");
};

// One 1200x800 window, the same size bare_echo uses, so page layout costs match between the
// programs.
gantry::Context bench_context() {
    gantry::Context context;
    context.product_name = "gantry invoke bench";
    context.identifier = "dev.gantry.invoke-bench";
    gantry::WindowConfig window;
    window.title = "gantry invoke bench";
    window.width = 1200;
    window.height = 800;
    context.windows = {window};
    context.assets = std::make_shared<PageAssets>();
    context.script_interface = {gantry::scripts::core_interface()};
    return context;
}

// Returns false, leaving the call unhandled, for a non-JSON payload or any command other than echo
// and report. echo resolves with the argument object itself, which is why the page reads r.text.
bool answer(gantry::App& app, gantry::Invoke& call) {
    const auto* args = std::get_if<gantry::Json>(&call.payload);
    if (!args) return false;
    if (call.command == "echo") {
        call.responder.resolve(*args);
        return true;
    }
    if (call.command == "report") {
        const auto prefix = invoke_bench::kResultPrefix;
        std::printf("%.*s%s\n", int(prefix.size()), prefix.data(), args->dump().c_str());
        std::fflush(stdout);
        // The report call is resolved before exit so the page's promise settles. The figures are
        // flushed to stdout first, so they are not lost when the program ends.
        call.responder.resolve(nullptr);
        app.exit(0);
        return true;
    }
    return false;
}

}  // namespace

int main() {
    base::mark_main_thread();
    auto app = gantry::Builder().invoke_handler(answer).build(bench_context());
    // A failed build stops the program with the builder's error message instead of running.
    if (!app) base::panic("cannot start the bench application: " + app.error().message);
    return (*app)->run();
}
