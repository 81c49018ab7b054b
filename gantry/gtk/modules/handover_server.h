#pragma once
// The running process's side of the hand-over: a Unix-domain socket served on the main context.
#include <gio/gio.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "gobject_ptr.h"
#include "gantry/handover_message.h"

namespace gantry::modules {

// The byte that tells a later process its arguments were taken.
inline constexpr char handover_ack = 0x06;
// How long one peer may take to send its message.
inline constexpr unsigned handover_read_seconds = 5;
// How many peers are read at once; later ones wait in the listen queue until one is done, so a flood
// of silent peers holds neither memory nor descriptors beyond this.
inline constexpr std::size_t handover_max_pending = 64;
inline constexpr int handover_backlog = 128;
// A payload grows by at most this much per read, so memory follows the bytes that really arrived.
inline constexpr std::size_t handover_read_chunk = 64u << 10;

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
        GSocketService* service = nullptr;  // cleared when the server stops
        std::size_t pending = 0;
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
