/*
 * Makes the first process of an application listen on a per-user socket, while each later process
 * passes its working directory and arguments to it and exits. Under a file lock, initialize tries
 * to connect to the socket. If nothing answers, it removes any leftover socket file and starts a
 * HandoverServer. Otherwise it releases the lock and hands over the encoded message. Delivered
 * messages are posted to the main loop and then passed to the callback with the app, the arguments
 * and the directory.
 */
#include "gantry/modules/single_instance.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "gantry/process.h"
#include "handover_client.h"
#include "handover_server.h"
#include "instance_lock.h"

namespace gantry::modules {
namespace {

// The identifier names files; anything that could leave the folder or confuse a shell becomes "_".
std::string file_stem(std::string identifier) {
    for (char& c : identifier)
        if (!g_ascii_isalnum(c) && c != '.' && c != '-' && c != '_') c = '_';
    // An empty identifier would leave only the suffixes as the file name, so a fixed stem is used
    // instead.
    return identifier.empty() ? "gantry" : identifier;
}

base::Result<std::string> runtime_dir() {
    const char* dir = g_get_user_runtime_dir();
    // An existing directory is accepted; only a failure to create it stops startup.
    if (g_mkdir_with_parents(dir, 0700) != 0)
        return base::fail(std::string("cannot create ") + dir + ": " + std::strerror(errno));
    return std::string(dir);
}

std::string current_dir() {
    const gtk::GChars cwd(g_get_current_dir());
    return cwd.get();
}

// How often a later process tries again when the running one ends its connection without taking the
// arguments (it was closing down): the next try finds it gone and starts as the first one itself.
constexpr int handover_attempts = 3;

// Only returns when the hand-over failed.
base::Result<void> hand_over_and_exit(GSocket* running, std::string_view frame) {
    // On success the process ends here after flushing stdio buffers, so this function returns only
    // on failure.
    if (auto sent = hand_over(running, frame); !sent) return sent;
    std::fflush(nullptr);
    std::exit(0);
}

base::Result<void> remove_stale(const std::string& socket_path) {
    if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT)
        return base::fail("cannot remove " + socket_path + ": " + std::strerror(errno));
    return {};
}

class SingleInstance final : public Plugin {
  public:
    explicit SingleInstance(SecondInstanceCallback callback) : callback_(std::move(callback)) {}

    std::string_view name() const override { return "single-instance"; }

    base::Result<void> initialize(App& app) override {
        auto dir = runtime_dir();
        if (!dir) return tl::unexpected(dir.error());
        const std::string base = *dir + "/" + file_stem(app.context().identifier);
        const std::string socket_path = base + "-si.sock";
        const auto frame = encode_handover(HandoverMessage{current_dir(), process_args()});
        for (int attempt = 1;; ++attempt) {
            // Held until this process either reaches the running one or listens itself.
            auto acquired = InstanceLock::acquire(base + "-si.lock");
            if (!acquired) return tl::unexpected(acquired.error());
            // Holding the lock in an optional lets it be released early, before the hand-over. On
            // the listening path it stays held until initialize returns.
            std::optional<InstanceLock> lock(std::move(*acquired));
            auto running = connect_to_running(socket_path);
            if (!running) return tl::unexpected(running.error());
            // No running process answered, so any socket file left at the path is stale. It is
            // removed while the lock still stops another starter from listening at the same
            // moment.
            if (!*running) {
                if (auto removed = remove_stale(socket_path); !removed) return removed;
                return listen(app, socket_path);
            }
            // The lock is dropped before talking to the running process, so other starters do not
            // queue behind this hand-over.
            lock.reset();
            // A frame that could not be encoded only matters on this path; a process that listens
            // never sends it.
            if (!frame) return tl::unexpected(frame.error());
            auto handed = hand_over_and_exit(running->value().get(), *frame);
            // After each failed hand-over the loop sleeps 100 ms and starts again from the lock.
            // The third failure is returned, and if the running process is gone by then, the retry
            // listens instead.
            if (attempt == handover_attempts) return handed;
            g_usleep(100 * 1000);
        }
    }

  private:
    base::Result<void> listen(App& app, const std::string& socket_path) {
        auto server =
            HandoverServer::listen(socket_path, [&app, callback = callback_](HandoverMessage message) {
                // Posting rather than calling directly makes the callback run as its own main-loop
                // task. app is captured by reference, so it must outlive the server.
                app.post_main([&app, callback, message = std::move(message)]() mutable {
                    callback(app, std::move(message.args), std::move(message.cwd));
                });
            });
        if (!server) return tl::unexpected(server.error());
        server_ = std::move(*server);
        return {};
    }

    SecondInstanceCallback callback_;
    std::unique_ptr<HandoverServer> server_;
};

}  // namespace

std::unique_ptr<Plugin> single_instance(SecondInstanceCallback callback) {
    return std::make_unique<SingleInstance>(std::move(callback));
}

}  // namespace gantry::modules
