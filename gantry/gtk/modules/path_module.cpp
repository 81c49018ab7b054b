/*
 * Serves the path command family. invoke returns false for names it does not know, decodes the
 * payload with ArgDecoder, and settles the call with the result of answer. answer maps each
 * command to a text operation from path_ops, taking a single path, a list of paths, or a
 * base-directory number plus an optional relative path. The responder receives that Result,
 * including any failure.
 */
#include "base_directory.h"
#include "core_families.h"
#include "gantry/args.h"
#include "gobject_ptr.h"
#include "path_ops.h"

namespace gantry::modules {
namespace {

// paths must be an array of strings. The first non-string element fails the whole call, and the
// error names the key rather than the index.
base::Result<std::vector<std::string>> path_list(const ArgDecoder& args) {
    auto found = args.value("paths");
    if (!found) return tl::unexpected(found.error());
    if (!(*found)->is_array())
        return tl::unexpected(args.failure("paths", invalid_type(**found, "a sequence")));
    std::vector<std::string> paths;
    for (const auto& p : **found) {
        if (!p.is_string()) return tl::unexpected(args.failure("paths", invalid_type(p, "a string")));
        paths.push_back(p.get<std::string>());
    }
    return paths;
}

std::string current_dir() {
    const gtk::GChars cwd(g_get_current_dir());
    return cwd.get();
}

template <class F>
base::Result<Json> with_path(const ArgDecoder& args, F f) {
    auto path = args.text("path");
    if (!path) return tl::unexpected(path.error());
    return f(*path);
}

base::Result<Json> as_json(base::Result<std::string> text) {
    if (!text) return tl::unexpected(text.error());
    return Json(std::move(*text));
}

base::Result<Json> resolve_directory(const App& app, const ArgDecoder& args) {
    auto directory = args.u32("directory");
    if (!directory) return tl::unexpected(directory.error());
    auto below = args.optional_text("path");
    if (!below) return tl::unexpected(below.error());
    auto base = base_directory(app, *directory);
    if (!base) return tl::unexpected(base.error());
    // An absent or empty path gives the base directory unchanged. Otherwise the two are joined and
    // normalised by path_join.
    return Json(*below && !(*below)->empty() ? path_join({*base, **below}) : *base);
}

base::Result<Json> answer(const App& app, std::string_view command, const ArgDecoder& args) {
    if (command == "basename")
        return with_path(args, [&](const std::string& p) -> base::Result<Json> {
            auto ext = args.optional_text("ext");
            if (!ext) return tl::unexpected(ext.error());
            return as_json(path_basename(p, *ext));
        });
    if (command == "dirname")
        return with_path(args, [](const std::string& p) { return as_json(path_dirname(p)); });
    if (command == "extname")
        return with_path(args, [](const std::string& p) { return as_json(path_extname(p)); });
    if (command == "is_absolute")
        return with_path(
            args, [](const std::string& p) -> base::Result<Json> { return Json(path_is_absolute(p)); });
    if (command == "normalize")
        return with_path(args,
                         [](const std::string& p) -> base::Result<Json> { return Json(path_normalize(p)); });
    // resolve anchors relative parts at the process's current directory, which is read on each
    // call; join only normalises.
    if (command == "join" || command == "resolve") {
        auto paths = path_list(args);
        if (!paths) return tl::unexpected(paths.error());
        return Json(command == "join" ? path_join(*paths) : path_resolve(*paths, current_dir()));
    }
    // Reached only for resolve_directory, because invoke turns away every unlisted name before
    // answer runs.
    return resolve_directory(app, args);
}

class PathModule final : public Plugin {
  public:
    std::string_view name() const override { return "path"; }
    bool invoke(App& app, std::string_view command, Invoke& call) override {
        static constexpr std::string_view known[] = {"basename",  "dirname", "extname", "is_absolute",
                                                     "normalize", "join",    "resolve", "resolve_directory"};
        // Returning false leaves the command for another plugin. Each name in known needs a
        // matching branch in answer, because any listed name without one falls through to
        // resolve_directory.
        if (std::find(std::begin(known), std::end(known), command) == std::end(known)) return false;
        auto value = answer(app, command, ArgDecoder(command, call.payload));
        call.responder.settle(value);
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> path_module() { return std::make_unique<PathModule>(); }

}  // namespace gantry::modules
