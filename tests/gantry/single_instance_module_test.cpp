/*
 * Runs the single-instance module as the first instance inside this test process, then starts
 * separate peer processes that find its socket in a shared runtime folder. The peers hand their
 * arguments and working folder over, and the module's callback records them in received. Peers
 * report through exit statuses, which the tests compare. Server work, and the child watches that
 * collect those statuses, run only while the GLib main context is iterated. A second group of
 * tests encodes and decodes handover frames directly.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gantry/handover_message.h"
#include "gantry/modules/single_instance.h"
#include "support/fake_app.h"

namespace gantry::modules {
namespace {

namespace fs = std::filesystem;
using test_support::FakeApp;
using test_support::spin_until;

// Every process of this suite, the peers included, finds the sockets in one private runtime folder.
class RuntimeFolder : public ::testing::Environment {
  public:
    // mkdtemp creates a folder only this user can enter. g_setenv changes this process's
    // environment, and each Peer copies that environment at spawn, so every peer looks in the same
    // folder.
    void SetUp() override {
        char pattern[] = "/tmp/gantry-si-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        path = pattern;
        g_setenv("XDG_RUNTIME_DIR", pattern, TRUE);
    }
    void TearDown() override { fs::remove_all(path); }
    static inline fs::path path;
};
// Registration at static initialisation ensures SetUp runs before any test, and gtest takes
// ownership of the environment.
const auto* const runtime_folder = ::testing::AddGlobalTestEnvironment(new RuntimeFolder);

// Each test gets its own socket file in the shared folder, because the identifier differs per
// test.
std::string socket_path(const std::string& identifier) {
    return (RuntimeFolder::path / (identifier + "-si.sock")).string();
}

// The value-initialised address keeps a zero last byte, and strncpy copies at most one byte less,
// so even a cut path stays terminated.
sockaddr_un unix_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A plain client of the running instance's socket, for peers that misbehave.
int connect_raw(const std::string& path, bool nonblocking = false) {
    // In the flood test a nonblocking connect fails at once when the listen queue is full, instead
    // of blocking the loop.
    const int fd = socket(AF_UNIX, SOCK_STREAM | (nonblocking ? SOCK_NONBLOCK : 0), 0);
    const sockaddr_un address = unix_address(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

// A socket bound at the instance's address by someone else; -1 when binding failed.
int bind_raw(const std::string& path) {
    // A successful bind leaves the socket file on disk even after the descriptor is closed.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = unix_address(path);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

// The second field of statm is the resident page count. If the read fails, the result is 0.
std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}

// Lets the main context run everything that is ready, so a server on it catches up.
void drain_main_context(int rounds = 1) {
    for (int round = 0; round < rounds; ++round) {
        // Runs every ready source without blocking. With several rounds, the 2 ms pause gives data
        // still in flight time to arrive before the next round.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (rounds > 1) g_usleep(2000);
    }
}

struct Received {
    std::vector<std::string> args;
    std::string cwd;
};

// A peer process; its exit status is read while the main context keeps the first instance serving.
class Peer {
  public:
    // argv[0] is the peer program path, so the first instance receives it as the first argument.
    Peer(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
         const std::string& cwd = "/") {
        std::vector<char*> argv{const_cast<char*>(SINGLE_INSTANCE_PEER)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        char** envp = g_get_environ();
        // Overrides are layered onto a copy of this process's environment, which already holds
        // XDG_RUNTIME_DIR.
        for (const auto& [key, value] : env) envp = g_environ_setenv(envp, key.c_str(), value.c_str(), TRUE);
        GError* error = nullptr;
        // G_SPAWN_DO_NOT_REAP_CHILD is required for g_child_watch_add to receive the child's
        // status.
        const bool started = g_spawn_async(cwd.c_str(), argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                           nullptr, &pid_, &error);
        g_strfreev(envp);
        // If the spawn fails, status_ is never set, and exit_status() ends up at -1.
        if (!started) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        // The watch holds this raw pointer, which is why copying is deleted and the race test
        // keeps peers in unique_ptr.
        g_child_watch_add(
            pid_,
            [](GPid pid, gint status, gpointer self) {
                // status_ holds the raw wait status, which exit_status() decodes.
                static_cast<Peer*>(self)->status_ = status;
                g_spawn_close_pid(pid);
            },
            this);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool exited() const { return status_.has_value(); }
    // The exit status once the process has ended; -1 when it was killed or never ended.
    int exit_status() {
        // exited() can only turn true once the child watch callback has run on the main context.
        spin_until([this] { return exited(); });
        return exited() && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
    }

  private:
    GPid pid_ = 0;
    std::optional<int> status_;
};

// The pid keeps concurrent runs of the suite on separate sockets, and the test name keeps tests
// apart within one run.
std::string unique_identifier(const char* test) {
    return std::string("org.example.") + test + "." + std::to_string(getpid());
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    void start_first() {
        // The callback checks that it is handed the same FakeApp, then stores a copy of each
        // handover.
        module = single_instance([this](App& from, std::vector<std::string> args, std::string cwd) {
            EXPECT_EQ(&from, &app);
            received.push_back(Received{std::move(args), std::move(cwd)});
        });
        auto ready = module->initialize(app);
        // The first instance must succeed in setting up its socket. Every later test depends on
        // this.
        ASSERT_TRUE(ready) << ready.error().message;
    }
    std::vector<std::pair<std::string, std::string>> peer_env() const {
        // The peer needs the same identifier to find this instance's socket.
        return {{"SI_IDENTIFIER", identifier}};
    }

    // identifier is declared before app on purpose: members initialise in declaration order, and
    // app is built from identifier.
    std::string identifier =
        unique_identifier(::testing::UnitTest::GetInstance()->current_test_info()->name());
    FakeApp app{test_support::context_with_identifier(identifier)};
    std::unique_ptr<Plugin> module;
    std::vector<Received> received;
};

TEST_F(SingleInstanceTest, SecondProcessHandsOverEveryArgumentWholeAndExitsZero) {
    start_first();
    char pattern[] = "/tmp/gantry-si-cwd-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // getcwd in the peer reports the resolved path, so the expected folder is resolved the same
    // way.
    const std::string cwd = fs::canonical(pattern).string();
    // Pipe characters, invalid UTF-8 bytes, a space and an empty string must each arrive as one
    // unchanged argument.
    const std::vector<std::string> args{"--continue", "a|b|c.epub", "book\xff\xfe.epub", "two words", ""};

    Peer second(args, peer_env(), cwd);
    EXPECT_EQ(second.exit_status(), 0);
    ASSERT_TRUE(spin_until([this] { return !received.empty(); }));

    // Expected arguments are the peer path followed by the given args: 1 + 5 = 6 entries.
    std::vector<std::string> expected{SINGLE_INSTANCE_PEER};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(received.front().args, expected);
    EXPECT_EQ(received.front().cwd, cwd);
    EXPECT_EQ(received.size(), 1u);
    fs::remove(pattern);
}

TEST_F(SingleInstanceTest, SocketIsPrivateToTheUser) {
    start_first();
    struct stat info {};
    ASSERT_EQ(stat(socket_path(identifier).c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Only the owner may read or write the socket.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SingleInstanceTest, SocketLeftByAnEndedProcessIsReplaced) {
    // A bound socket that nobody listens on: what a crashed first instance leaves behind.
    const int stale = bind_raw(socket_path(identifier));
    ASSERT_GE(stale, 0);
    close(stale);
    ASSERT_TRUE(fs::exists(socket_path(identifier)));

    // initialize succeeds even though a file already sits at the address, and a peer is then
    // served through it.
    start_first();
    Peer second({"book.epub"}, peer_env());
    EXPECT_EQ(second.exit_status(), 0);
    ASSERT_TRUE(spin_until([this] { return !received.empty(); }));
    EXPECT_EQ(received.front().args.back(), "book.epub");
}

TEST_F(SingleInstanceTest, FirstInstanceRemovesItsSocketWhenItEnds) {
    start_first();
    ASSERT_TRUE(fs::exists(socket_path(identifier)));
    // Destroying the module removes the socket file.
    module.reset();
    EXPECT_FALSE(fs::exists(socket_path(identifier)));
}

TEST_F(SingleInstanceTest, ProcessesStartingTogetherElectExactlyOneFirst) {
    constexpr int count = 4;
    auto env = peer_env();
    // Each racer may serve count - 1 handovers. Exactly one must end with status 10, and the
    // others with 0.
    env.emplace_back("SI_SERVE", std::to_string(count - 1));
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < count; ++i)
        peers.push_back(std::make_unique<Peer>(std::vector<std::string>{"racer"}, env));

    std::vector<int> statuses;
    // Statuses are read one peer at a time, while the instance that won keeps serving the others.
    for (auto& peer : peers) statuses.push_back(peer->exit_status());
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 10), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), count - 1);
}

TEST_F(SingleInstanceTest, PeerOfAnotherUserIsDroppedAndServingGoesOn) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to start a peer as another user";
    start_first();
    const std::string base = (RuntimeFolder::path / identifier).string();
    const std::string error_file = base + ".error";
    // The error file is created now, so that the unprivileged peer can write to it once it is made
    // world-writable.
    std::ofstream(error_file).close();
    // Let the other user reach the socket at all, so that only the peer check stands in its way.
    ASSERT_EQ(chmod(RuntimeFolder::path.c_str(), 0711), 0);
    ASSERT_EQ(chmod(socket_path(identifier).c_str(), 0666), 0);
    // The peer also opens a lock file next to the socket, so that file must be reachable too.
    ASSERT_EQ(chmod((base + "-si.lock").c_str(), 0666), 0);
    ASSERT_EQ(chmod(error_file.c_str(), 0666), 0);

    auto env = peer_env();
    // The peer switches to uid 65534 before connecting.
    env.emplace_back("SI_SETUID", "65534");
    env.emplace_back("SI_ERROR_FILE", error_file);
    Peer stranger({"from-another-user"}, env);
    const int stranger_status = stranger.exit_status();
    // The folder goes back to 0700 once the stranger has ended, whatever its result.
    chmod(RuntimeFolder::path.c_str(), 0700);

    // Status 3 plus the message in the error file is how a refused peer reports failure.
    EXPECT_EQ(stranger_status, 3);
    std::ifstream in(error_file);
    const std::string error((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Dropped while sending or while waiting for the acknowledgement, depending on who is faster.
    const bool dropped = error.starts_with("cannot hand the arguments over") ||
                         error.starts_with("the running instance did not acknowledge");
    EXPECT_TRUE(dropped) << error;

    // After dropping the stranger, the same instance still serves a peer of this user.
    Peer same_user({"from-this-user"}, peer_env());
    EXPECT_EQ(same_user.exit_status(), 0);
    ASSERT_TRUE(spin_until([this] { return !received.empty(); }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front().args.back(), "from-this-user");
}

TEST_F(SingleInstanceTest, GarbageFromAPeerIsIgnored) {
    start_first();
    const int fd = connect_raw(socket_path(identifier));
    ASSERT_GE(fd, 0);
    // The first eight bytes, "GET / HT", are a header that handover_payload_size refuses.
    const std::string garbage = "GET / HTTP/1.1\r\n\r\n";
    ASSERT_EQ(write(fd, garbage.data(), garbage.size()), ssize_t(garbage.size()));
    // The running instance closes without acknowledging.
    bool closed = false;
    GIOChannel* channel = g_io_channel_unix_new(fd);
    // Both a hang-up and a readable end of stream wake the watch. Returning G_SOURCE_REMOVE stops
    // it after the first wake.
    g_io_add_watch(
        channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](GIOChannel*, GIOCondition, gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &closed);
    ASSERT_TRUE(spin_until([&] { return closed; }));
    char byte = 0;
    // Zero means end of stream and a negative value means reset. Neither is an acknowledgement
    // byte.
    EXPECT_LE(read(fd, &byte, 1), 0);
    // The channel does not own the descriptor, so it is closed separately after the unref.
    g_io_channel_unref(channel);
    close(fd);

    Peer second({"after-garbage"}, peer_env());
    EXPECT_EQ(second.exit_status(), 0);
    ASSERT_TRUE(spin_until([this] { return !received.empty(); }));
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(SingleInstanceTest, LongCommandLineArrivesWhole) {
    start_first();
    // The kernel takes at most 128 KiB per argument, so many long ones make the long command line.
    std::vector<std::string> args;
    // 30 arguments of about 50,000 bytes each make roughly 1.5 MB in all.
    for (int i = 0; i < 30; ++i)
        args.push_back("/books/" + std::to_string(i) + std::string(50000, 'x') + ".epub");
    Peer second(args, peer_env());
    EXPECT_EQ(second.exit_status(), 0);
    ASSERT_TRUE(spin_until([this] { return !received.empty(); }));
    // One more than args, because argv[0] comes first.
    ASSERT_EQ(received.front().args.size(), args.size() + 1);
    EXPECT_TRUE(std::equal(args.begin(), args.end(), received.front().args.begin() + 1));
}

TEST_F(SingleInstanceTest, WholeMessageOfAPeerThatLeftIsDelivered) {
    start_first();
    const int fd = connect_raw(socket_path(identifier));
    ASSERT_GE(fd, 0);
    const auto frame = encode_handover({"/", {"/usr/bin/app", "left-early.epub"}});
    ASSERT_TRUE(frame);
    ASSERT_EQ(write(fd, frame->data(), frame->size()), ssize_t(frame->size()));
    // The peer closes right after writing and never reads the acknowledgement.
    close(fd);
    ASSERT_TRUE(spin_until([this] { return !received.empty(); }));
    EXPECT_EQ(received.front().args.back(), "left-early.epub");
}

TEST_F(SingleInstanceTest, SilentPeersHoldLittleMemory) {
    start_first();
    // The header is the four magic bytes followed by a big-endian length, highest byte first. Each
    // peer claims the largest accepted payload but sends nothing more. With 1500 peers, reserving
    // every claim in full would far exceed the 64 MiB allowed below.
    HandoverHeader header{'G', 'S', 'I', '1'};
    const std::uint32_t claimed = handover_max_payload;
    for (int i = 0; i < 4; ++i) header[4 + i] = std::uint8_t(claimed >> (24 - 8 * i));
    const std::size_t before = resident_bytes();
    std::vector<int> silent;
    for (int i = 0; i < 1500; ++i) {
        // Once the server reads as many as it takes at once, further peers wait in the listen queue and,
        // when that is full, are refused at once.
        const int fd = connect_raw(socket_path(identifier), true);
        // Only peers whose whole header went out are kept open. The others are closed at once.
        if (fd >= 0 && write(fd, header.data(), header.size()) == ssize_t(header.size()))
            silent.push_back(fd);
        else if (fd >= 0)
            close(fd);
        // Draining after each connection lets the server accept and read as the flood grows.
        drain_main_context();
    }
    drain_main_context(50);
    // The min prevents unsigned wrap-around if resident memory shrank in the meantime.
    const std::size_t grown = resident_bytes() - std::min(before, resident_bytes());
    EXPECT_LT(grown, std::size_t(64) << 20) << silent.size() << " peers connected";
    // Serving must still work after all silent peers are gone.
    for (int fd : silent) close(fd);

    Peer second({"after-the-flood"}, peer_env());
    EXPECT_EQ(second.exit_status(), 0);
    ASSERT_TRUE(spin_until([this] { return !received.empty(); }));
    EXPECT_EQ(received.front().args.back(), "after-the-flood");
}

TEST_F(SingleInstanceTest, StartsFirstWhenRunningOneLeavesUnanswered) {
    // A running instance that is closing down: it accepts one connection, drops it unanswered and
    // stops listening, leaving its socket file behind.
    const int listener = bind_raw(socket_path(identifier));
    ASSERT_GE(listener, 0);
    ASSERT_EQ(listen(listener, 4), 0);
    // The thread accepts one connection, closes it without answering and stops listening, while
    // the socket file stays behind.
    std::thread closing([listener] {
        close(accept(listener, nullptr, nullptr));
        close(listener);
    });
    Peer second({"book.epub"}, peer_env());
    // 4: it became the first instance itself (it was given nothing to serve), instead of failing.
    EXPECT_EQ(second.exit_status(), 4);
    // The thread is joined before listener goes out of scope.
    closing.join();
}

// The frame carries bytes, never a joined text.
TEST(HandoverMessageTest, RoundTripKeepsEveryByte) {
    // Cases include an empty folder with no arguments, and 24 arguments of 64 KiB each, 1.5 MiB in
    // all.
    const std::vector<HandoverMessage> cases{
        {"/home/u", {"/usr/bin/app"}},
        {"/", {"/usr/bin/app", "a|b", "x\xff\xfe", "line\nbreak", std::string("nul\0inside", 10), ""}},
        {"", {}},
        {"/tmp/with|bar", {"p", std::string(70000, 'x')}},
        {"/", std::vector<std::string>(24, std::string(64 << 10, 'b'))},
    };
    for (const auto& message : cases) {
        auto frame = encode_handover(message);
        ASSERT_TRUE(frame);
        HandoverHeader header{};
        std::memcpy(header.data(), frame->data(), header.size());
        // The length in the header must equal exactly the bytes that follow the header.
        auto size = handover_payload_size(header);
        ASSERT_TRUE(size);
        ASSERT_EQ(*size, frame->size() - header.size());
        auto decoded = decode_handover_payload(std::string_view(*frame).substr(header.size()));
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(*decoded, message);
    }
}

TEST(HandoverMessageTest, RefusesOverlongArguments) {
    // An argument as long as the whole payload limit cannot fit once the payload's count and
    // length fields are added.
    EXPECT_FALSE(encode_handover({"/", {std::string(handover_max_payload, 'x')}}));
}

TEST(HandoverMessageTest, RefusesForeignOrOverlongHeaders) {
    auto header_of = [](std::string_view bytes) {
        HandoverHeader header{};
        std::memcpy(header.data(), bytes.data(), header.size());
        return header;
    };
    EXPECT_FALSE(handover_payload_size(header_of(std::string_view("GET / HT", 8))));
    // These bytes carry the same magic with a length one past the accepted 0x00800000 of the next
    // line, so the limit lies between the two.
    EXPECT_FALSE(handover_payload_size(header_of(std::string_view("GSI1\x00\x80\x00\x01", 8))));
    EXPECT_TRUE(handover_payload_size(header_of(std::string_view("GSI1\x00\x80\x00\x00", 8))));
}

TEST(HandoverMessageTest, RefusesMalformedPayloads) {
    // Each payload breaks the layout in a different place: missing fields, a short item, trailing
    // bytes, or a count too large for the bytes present.
    const std::vector<std::string> cases{
        std::string(""),               // no count
        std::string("\0\0\0\0", 4),    // no working folder
        std::string("\0\0\0\x01", 4),  // count without items
        std::string("\0\0\0\x01\0\0\0\x05"
                    "abc",
                    11),  // item shorter than its length
        std::string("\0\0\0\x01\0\0\0\x01"
                    "ab",
                    10),                             // bytes after the last item
        std::string("\xff\xff\xff\xff\0\0\0\0", 8),  // count beyond what the bytes can hold
    };
    for (const auto& payload : cases)
        EXPECT_FALSE(decode_handover_payload(payload)) << testing::PrintToString(payload);
}

}  // namespace
}  // namespace gantry::modules
