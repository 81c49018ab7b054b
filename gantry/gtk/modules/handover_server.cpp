/*
 * Runs the running process's side of the hand-over: a Unix socket service that accepts connections
 * from the same user, reads one framed message from each without blocking, delivers it and answers
 * with one acknowledgement byte. Each peer becomes a heap PendingRead passed through on_header,
 * read_payload_chunk, on_payload_chunk, deliver_and_acknowledge and on_acknowledged; each callback
 * takes ownership and either passes it on or frees it. Shared, held by the server and every
 * PendingRead, carries the delivery callback and a service pointer the destructor clears, so reads
 * still in flight neither deliver nor restart the service.
 */
#include "handover_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gantry::modules {
namespace {

using gtk::GErrorPtr;
using gtk::GRef;
using Shared = HandoverServer::Shared;

struct SourceDeleter {
    // Destroying the source detaches it from its context, so a deadline stops firing once its read
    // is freed. The unref then drops the reference this pointer owns.
    void operator()(GSource* source) const {
        g_source_destroy(source);
        g_source_unref(source);
    }
};

// Counts a peer being read, and stops accepting while the bound is reached.
class PendingSlot {
  public:
    explicit PendingSlot(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
        // Reaching the bound stops accepting; new connections wait in the listen backlog until a
        // slot frees.
        if (++shared_->pending == handover_max_pending && shared_->service)
            g_socket_service_stop(shared_->service);
    }
    ~PendingSlot() {
        // The old count is compared, so only the peer that brings the count from the bound back
        // below it restarts the service. A cleared service pointer means the server is gone, and
        // nothing is restarted.
        if (shared_->pending-- == handover_max_pending && shared_->service)
            g_socket_service_start(shared_->service);
    }
    PendingSlot(const PendingSlot&) = delete;
    PendingSlot& operator=(const PendingSlot&) = delete;
    Shared& shared() const { return *shared_; }

  private:
    std::shared_ptr<Shared> shared_;
};

// One peer from acceptance until it is acknowledged or dropped. Each asynchronous step owns it while
// it runs and hands it on to the next step.
struct PendingRead {
    explicit PendingRead(GSocketConnection* peer, std::shared_ptr<Shared> shared)
        : connection(GRef<GSocketConnection>::retain(peer)), slot(std::move(shared)) {}

    GRef<GSocketConnection> connection;
    PendingSlot slot;
    // Cancelling this aborts whichever asynchronous read or write is running for the peer.
    GRef<GCancellable> cancel = GRef<GCancellable>::adopt(g_cancellable_new());
    std::unique_ptr<GSource, SourceDeleter> deadline;
    HandoverHeader header{};
    std::size_t payload_size = 0;
    std::size_t received = 0;
    std::string payload;

    GInputStream* input() const { return g_io_stream_get_input_stream(G_IO_STREAM(connection.get())); }
    GOutputStream* output() const { return g_io_stream_get_output_stream(G_IO_STREAM(connection.get())); }
};

bool peer_is_this_user(GSocketConnection* connection) {
    const int fd = g_socket_get_fd(g_socket_connection_get_socket(connection));
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the credentials of the connecting process. A failed lookup or a short
    // answer counts as another user.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == getuid();
}

// A slow or silent peer is cut off once the deadline passes, whatever step it is in.
void arm_deadline(PendingRead& read) {
    read.deadline.reset(g_timeout_source_new_seconds(handover_read_seconds));
    g_source_set_callback(
        read.deadline.get(),
        [](gpointer cancel) -> gboolean {
            g_cancellable_cancel(G_CANCELLABLE(cancel));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(read.cancel.get()), g_object_unref);
    g_source_attach(read.deadline.get(), g_main_context_get_thread_default());
}

bool finished_whole(GObject* stream, GAsyncResult* result, std::size_t wanted) {
    gsize done = 0;
    GError* raw = nullptr;
    const bool ok = g_input_stream_read_all_finish(G_INPUT_STREAM(stream), result, &done, &raw);
    const GErrorPtr error(raw);
    // read_all stops early at end of stream, so a short header counts as failure even when the
    // call itself succeeded.
    return ok && done == wanted;
}

void on_acknowledged(GObject* stream, GAsyncResult* result, gpointer data) {
    // This is the last step: the PendingRead is freed whatever the write's outcome, releasing its
    // slot and deadline.
    const std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(data));
    GError* raw = nullptr;
    g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &raw);
    const GErrorPtr error(raw);
}

// A message that arrived whole is delivered even when its acknowledgement cannot be written: the peer
// may have given up waiting, but its books are here.
void deliver_and_acknowledge(std::unique_ptr<PendingRead> read) {
    auto message = decode_handover_payload(read->payload);
    // A payload that does not decode is dropped without delivery or acknowledgement.
    if (!message) return;
    read->payload = {};
    if (read->slot.shared().service) read->slot.shared().deliver(std::move(*message));
    PendingRead* next = read.release();
    g_output_stream_write_all_async(next->output(), &handover_ack, 1, G_PRIORITY_DEFAULT, next->cancel.get(),
                                    on_acknowledged, next);
}

void read_payload_chunk(std::unique_ptr<PendingRead> read);

void on_payload_chunk(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(data));
    GError* raw = nullptr;
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &raw);
    const GErrorPtr error(raw);
    // End of stream (0) or an error, including a cancel from the deadline, drops the peer.
    if (got <= 0) return;
    read->received += std::size_t(got);
    // Trims the room reserved for this read to what actually arrived: 4096 reserved and 1000 read
    // leaves exactly the received bytes.
    read->payload.resize(read->received);
    if (read->received == read->payload_size) return deliver_and_acknowledge(std::move(read));
    read_payload_chunk(std::move(read));
}

// Grows the payload only by what the next read may bring, never by what the header claims.
void read_payload_chunk(std::unique_ptr<PendingRead> read) {
    const std::size_t want = std::min(handover_read_chunk, read->payload_size - read->received);
    read->payload.resize(read->received + want);
    // Ownership passes to the async call as its user data and is taken back in on_payload_chunk.
    PendingRead* next = read.release();
    g_input_stream_read_async(next->input(), next->payload.data() + next->received, want, G_PRIORITY_DEFAULT,
                              next->cancel.get(), on_payload_chunk, next);
}

void on_header(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(data));
    if (!finished_whole(stream, result, read->header.size())) return;
    const auto size = handover_payload_size(read->header);
    if (!size) return;
    read->payload_size = *size;
    // A zero-size payload skips reading and goes straight to delivery.
    if (*size == 0) return deliver_and_acknowledge(std::move(read));
    read_payload_chunk(std::move(read));
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*,
                     std::shared_ptr<Shared>* shared) {
    // Connections from other users are closed unread. Returning TRUE marks the connection as
    // handled by this handler.
    if (!peer_is_this_user(connection)) {
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }
    // The shared_ptr is copied, so Shared outlives the server while this read is pending.
    auto* read = new PendingRead(connection, *shared);
    arm_deadline(*read);
    g_input_stream_read_all_async(read->input(), read->header.data(), read->header.size(), G_PRIORITY_DEFAULT,
                                  read->cancel.get(), on_header, read);
    return TRUE;
}

}  // namespace

base::Result<std::unique_ptr<HandoverServer>> HandoverServer::listen(const std::string& socket_path,
                                                               Delivery deliver) {
    auto address = GRef<GSocketAddress>::adopt(g_unix_socket_address_new(socket_path.c_str()));
    auto service = GRef<GSocketService>::adopt(g_socket_service_new());
    // Many copies started at once (one per selected file) queue here while earlier ones are read.
    g_socket_listener_set_backlog(G_SOCKET_LISTENER(service.get()), handover_backlog);
    GError* raw = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), address.get(), G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &raw)) {
        const GErrorPtr error(raw);
        return base::fail("cannot listen at " + socket_path + ": " + raw->message);
    }
    struct stat info {};
    // The file is limited to its owner. Its device and inode are recorded so the destructor can
    // tell whether it is still this server's file.
    if (::chmod(socket_path.c_str(), 0600) != 0 || ::stat(socket_path.c_str(), &info) != 0) {
        g_socket_listener_close(G_SOCKET_LISTENER(service.get()));
        return base::fail("cannot restrict " + socket_path);
    }
    auto shared = std::make_shared<Shared>(Shared{std::move(deliver), service.get()});
    gtk::connect_signal(service.get(), "incoming", on_incoming, shared);
    g_socket_service_start(service.get());
    std::unique_ptr<HandoverServer> server(
        new HandoverServer(socket_path, std::move(shared), std::move(service)));
    server->device_ = info.st_dev;
    server->inode_ = info.st_ino;
    return server;
}

HandoverServer::~HandoverServer() {
    shared_->service = nullptr;
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
    struct stat info {};
    // The path is unlinked only if it is still the file this server created, so a file another
    // process has since put there stays.
    if (::stat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
        ::unlink(path_.c_str());
}

}  // namespace gantry::modules
