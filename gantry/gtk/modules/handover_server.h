#pragma once
// The running process's side of the hand-over: a Unix-domain socket served on the main context.
#include <gio/gio.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "gobject_ptr.h"
#include "handover_message.h"

namespace gantry::modules {

// The byte that tells a later process its arguments were taken.
inline constexpr char handover_ack = 0x06;
// How long one peer may take to send its message.
inline constexpr unsigned handover_read_seconds = 5;

class HandoverServer {
  public:
    // Called on the listening main context, after the peer has been acknowledged.
    using Delivery = std::function<void(HandoverMessage)>;

    // Binds the path (mode 0600) and listens on the thread-default main context.
    static base::Result<std::unique_ptr<HandoverServer>> listen(const std::string& socket_path, Delivery deliver);
    // Stops listening (peers still being read are no longer delivered) and removes the socket file if it
    // is still ours.
    ~HandoverServer();
    HandoverServer(const HandoverServer&) = delete;
    HandoverServer& operator=(const HandoverServer&) = delete;

    struct Shared {
        Delivery deliver;
        bool stopped = false;
    };

  private:
    HandoverServer(std::string path, std::shared_ptr<Shared> shared, gtk::GRef<GSocketService> service)
        : path_(std::move(path)), shared_(std::move(shared)), service_(std::move(service)) {}

    std::string path_;
    std::shared_ptr<Shared> shared_;
    gtk::GRef<GSocketService> service_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace gantry::modules
