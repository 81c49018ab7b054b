/*
 * Runs a real file server on the loopback interface and talks to it over sockets, checking the
 * exact bytes of each reply. The fixture writes an opened book outside the library and a novel
 * inside it, allows the first by list and adopts the Books folder, so tests can tell list access
 * from folder access. Later tests start their own RunningFileServer with chosen FileServerLimits.
 * They watch timing, thread count and resident memory through /proc/self/status, which measures
 * the whole process, test threads included.
 */
#include "services/file_server/file_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "loopback_client.h"
#include "platform/loopback_socket.h"
#include "running_file_server.h"
#include "temp_folder.h"

namespace lirva::services {
namespace {

using lirva::testing::connect_loopback;
using lirva::testing::exchange;
using lirva::testing::read_reply;
using lirva::testing::RunningFileServer;
using lirva::testing::send_text;
using lirva::testing::TempFolder;

// Refusals carry no body and announce Connection: close; these constants are compared byte for
// byte with whole replies.
const std::string kBadRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string kForbidden = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Builds the exact success reply: the header fields in this order, a Content-Length equal to
// body.size() (for "small", "Content-Length: 5"), then the body itself.
std::string ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\n"
           "Content-Type: application/octet-stream\r\n"
           "Content-Length: " +
           std::to_string(body.size()) +
           "\r\n"
           "Access-Control-Allow-Origin: gantry://localhost\r\n"
           "Cache-Control: no-store\r\n"
           "Connection: close\r\n"
           "\r\n" +
           body;
}

// Closed without a single byte; unread request bytes may turn the close into a reset.
bool no_reply(const std::string& reply) { return reply.empty() || reply == "<reset>"; }

// Returns the number after a field such as "Threads:" or "VmRSS:", matched only at a line's start;
// stol skips the whitespace before the number and stops at a trailing " kB". Gives -1 when no line
// starts with the field.
long status_field(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

class FileServerTest : public ::testing::Test {
  protected:
    // The opened book sits under Desktop, outside Books, so it is reachable only through the allow
    // list, while inside is reachable only through the adopted folder.
    FileServerTest() {
        book = temp.write("Desktop/Opened Book.epub", "opened book bytes");
        inside = temp.write("Books/Author/Novel.epub", "novel bytes");
        allow_opened_files(server.serve_allow, {book});
        folder_adopt(temp.path() / "Books", server.adopted_root);
    }

    // Sends one request with a Host line and returns everything written before the close; the
    // query goes in as given, so callers encode paths themselves.
    std::string get(const std::string& query, const std::string& method = "GET") {
        return exchange(server.port(), method + " /lib?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    std::string path_query(const std::string& path) { return "t=" + server.token() + "&path=" + path; }

    // Declared before server, so server is destroyed before temp.
    TempFolder temp;
    RunningFileServer server;
    std::filesystem::path book, inside;
};

TEST_F(FileServerTest, ServesAnOpenedBookWithTheExactHeaderToAnyMethod) {
    // BREW is no real method, yet it is served like GET.
    for (const char* method : {"GET", "POST", "HEAD", "DELETE", "BREW"})
        EXPECT_EQ(exchange(server.port(), server.request_for(book.string(), method)), ok("opened book bytes"))
            << method;
    EXPECT_EQ(exchange(server.port(), server.request_for(inside.string())), ok("novel bytes"));
}

TEST_F(FileServerTest, ServesEmptyAndBinaryFilesWhole) {
    auto empty = temp.write("Books/empty.txt", "");
    std::string binary;
    // 31 is odd, so i * 31 % 256 runs through all 256 byte values, NUL included, in each block of
    // 256.
    for (int i = 0; i < 300'000; ++i) binary.push_back(static_cast<char>(i * 31 % 256));
    auto large = temp.write("Books/binary.cbz", binary);
    EXPECT_EQ(exchange(server.port(), server.request_for(empty.string())), ok(""));
    EXPECT_EQ(exchange(server.port(), server.request_for(large.string())), ok(binary));
}

TEST_F(FileServerTest, RefusesMalformedRequestsWithEmptyReplies) {
    const std::string token = server.token();
    // Percent-encoded so the space in "Opened Book.epub" and each separator survive in the query.
    const std::string path = lirva::testing::encode_component(book.string());
    struct Case {
        std::string request;
        std::string reply;
    };
    // A token that differs in its 32nd character, or has one character more, is refused, so the
    // whole token must match. With repeated keys the later one counts, for t and for path alike.
    // Once the token passes, a missing, empty or escaped ("%70ath") path key gives 404.
    const Case cases[] = {
        {"\r\n", kBadRequest},
        {"GET\r\n", kBadRequest},
        {"GET /lib HTTP/1.1\r\n\r\n", kNotFound},
        {"GET /lib/?t=" + token + "&path=" + path + " HTTP/1.1\r\n\r\n", kNotFound},
        {"GET /LIB?t=" + token + "&path=" + path + " HTTP/1.1\r\n\r\n", kNotFound},
        {"GET /files?t=" + token + "&path=" + path + " HTTP/1.1\r\n\r\n", kNotFound},
        {"GET /lib?path=" + path + " HTTP/1.1\r\n\r\n", kForbidden},
        {"GET /lib?t=&path=" + path + " HTTP/1.1\r\n\r\n", kForbidden},
        {"GET /lib?t&path=" + path + " HTTP/1.1\r\n\r\n", kForbidden},
        {"GET /lib?%74=" + token + "&path=" + path + " HTTP/1.1\r\n\r\n", kForbidden},
        {"GET /lib?t=" + token.substr(0, 31) + (token[31] == '0' ? "1" : "0") + "&path=" + path +
             " HTTP/1.1\r\n\r\n",
         kForbidden},
        {"GET /lib?t=" + token + "0&path=" + path + " HTTP/1.1\r\n\r\n", kForbidden},
        {"GET /lib?t=" + token + "&t=bad&path=" + path + " HTTP/1.1\r\n\r\n", kForbidden},
        {"GET /lib?t=bad&t=" + token + "&path=" + path + " HTTP/1.1\r\n\r\n", ok("opened book bytes")},
        {"GET /lib?t=" + token + " HTTP/1.1\r\n\r\n", kNotFound},
        {"GET /lib?t=" + token + "&path= HTTP/1.1\r\n\r\n", kNotFound},
        {"GET /lib?t=" + token + "&path=" + path + "&path=%2Fnowhere HTTP/1.1\r\n\r\n", kNotFound},
        {"GET /lib?t=" + token + "&path=%2Fnowhere&path=" + path + " HTTP/1.1\r\n\r\n",
         ok("opened book bytes")},
        {"GET /lib?t=" + token + "&%70ath=" + path + " HTTP/1.1\r\n\r\n", kNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(exchange(server.port(), c.request), c.reply) << c.request;
}

TEST_F(FileServerTest, ChecksTheTokenCaseSensitivelyBeforeThePath) {
    std::string upper = server.token();
    // The cast to unsigned char keeps toupper clear of negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A token with no letters is unchanged by upper-casing and would test nothing.
    if (upper == server.token()) GTEST_SKIP() << "token has no letters";
    EXPECT_EQ(get("t=" + upper + "&path=" + lirva::testing::encode_component(book.string())), kForbidden);
    // /nowhere does not exist, so a 404 would mean the path was judged first; 403 shows the token
    // is checked before it.
    EXPECT_EQ(get("t=" + upper + "&path=%2Fnowhere"), kForbidden);
}

TEST_F(FileServerTest, RefusesFoldersStrangersAndMissingFilesAlike) {
    TempFolder other;
    auto stranger = other.write("stranger.epub");
    // Folders are refused, even the adopted one and the opened book's own folder. So are files
    // outside and missing ones. Books2 starts with the same text as Books, yet its file is refused
    // like the others.
    for (const auto& path : {temp.path() / "Books", temp.path() / "Books/Author", book.parent_path(),
                             stranger, temp.path() / "Books/missing.epub", temp.path() / "Books2/x.epub"})
        EXPECT_EQ(get(path_query(lirva::testing::encode_component(path.string()))), kNotFound) << path;
}

TEST_F(FileServerTest, DecodesPathValuesAsTheRulesSay) {
    temp.write("Books/a b.txt", "space");
    temp.write("Books/a+b.txt", "plus");
    temp.write("Books/100%zz.txt", "zz");
    temp.write("Books/end%4", "end");
    temp.write("Books/pct%\xC3\xA9.txt", "non-ascii");
    // Raw paths below are sent unencoded, so each decoding rule acts on them directly.
    const std::string root = temp.path().string() + "/Books/";
    struct Case {
        std::string raw_path;
        std::string body;
    };
    // Raw "a+b.txt" reaches "a b.txt" because '+' decodes to a space, while "%2B" gives a real
    // plus; "%zz" and the trailing "%4" are not escapes and stay literal. The last row encodes the
    // leading slash and every separator and uses lowercase hex in "%2b".
    for (const Case& c :
         {Case{root + "a+b.txt", "space"}, Case{root + "a%20b.txt", "space"},
          Case{root + "a%2Bb.txt", "plus"}, Case{root + "100%zz.txt", "zz"}, Case{root + "end%4", "end"},
          Case{root + "pct%\xC3\xA9.txt", "non-ascii"},
          Case{"%2F" + lirva::testing::encode_component(root.substr(1)) + "a%2bb.txt", "plus"}})
        EXPECT_EQ(get(path_query(c.raw_path)), ok(c.body)) << c.raw_path;
}

TEST_F(FileServerTest, JudgesDotDotAndEncodedSeparatorsOnTheResolvedPath) {
    auto private_file = temp.write("Private/secret.txt", "secret");
    const std::string root = temp.path().string();
    // "..%2F" decodes to "../", so Books/Author/../Author/./Novel.epub resolves back to the novel
    // and is served.
    EXPECT_EQ(get(path_query(root + "/Books/Author/..%2FAuthor%2F.%2FNovel.epub")), ok("novel bytes"));
    // This path passes through Private but resolves into Books, so it is served; the next two
    // start in Books but resolve into Private and are refused.
    EXPECT_EQ(get(path_query(root + "/Private/%2E%2E/Books/Author/Novel.epub")), ok("novel bytes"));
    EXPECT_EQ(get(path_query(root + "/Books/..%2FPrivate%2Fsecret.txt")), kNotFound);
    EXPECT_EQ(get(path_query(root + "/Books/%2E%2E/Private/secret.txt")), kNotFound);
}

TEST_F(FileServerTest, ServesLinksOnlyWhenTheirTargetIsAllowed) {
    auto secret = temp.write("Private/secret.txt", "secret");
    // Links are judged by their target: one in Books leading out to Private is refused, one to the
    // opened book is served through the allow list, and one in Private leading into Books is
    // served.
    std::filesystem::create_symlink(secret, temp.path() / "Books/escape.txt");
    std::filesystem::create_symlink(book, temp.path() / "Books/to-opened.epub");
    std::filesystem::create_symlink(inside, temp.path() / "Private/into-books.epub");
    auto query = [&](const std::filesystem::path& p) {
        return path_query(lirva::testing::encode_component(p.string()));
    };
    EXPECT_EQ(get(query(temp.path() / "Books/escape.txt")), kNotFound);
    EXPECT_EQ(get(query(temp.path() / "Books/to-opened.epub")), ok("opened book bytes"));
    EXPECT_EQ(get(query(temp.path() / "Private/into-books.epub")), ok("novel bytes"));
}

TEST_F(FileServerTest, WithdrawsTheOldFolderWhenAnotherIsAdopted) {
    auto other = temp.write("Other/x.txt", "other");
    auto query = [&](const std::filesystem::path& p) {
        return path_query(lirva::testing::encode_component(p.string()));
    };
    ASSERT_EQ(get(query(inside)), ok("novel bytes"));
    // Adopting Other replaces Books rather than adding to it.
    ASSERT_TRUE(folder_adopt(temp.path() / "Other", server.adopted_root));
    EXPECT_EQ(get(query(inside)), kNotFound);
    EXPECT_EQ(get(query(other)), ok("other"));
    EXPECT_EQ(get(query(book)), ok("opened book bytes"));  // the allow list is unaffected
}

TEST_F(FileServerTest, ReadsOnlyTheFirstLineHoweverItArrives) {
    base::UniqueFd client = connect_loopback(server.port());
    const std::string request = server.request_for(inside.string());
    const std::size_t split = request.size() / 2;
    // The line goes out in three pieces with pauses, then 100000 extra bytes follow, so the reply
    // must come from the first line alone, however it was split and whatever follows.
    ASSERT_TRUE(send_text(client.get(), request.substr(0, 3)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(send_text(client.get(), request.substr(3, split - 3)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(send_text(client.get(), request.substr(split) + std::string(100'000, 'b')));
    EXPECT_EQ(read_reply(client.get()), ok("novel bytes"));
}

TEST_F(FileServerTest, AnswersAClientThatEndsBeforeAnyLineWithBadRequest) {
    base::UniqueFd client = connect_loopback(server.port());
    // Shutting the write side ends the stream: with nothing sent the server answers 400, while a
    // line ended by the stream rather than a line feed is decided and served.
    ASSERT_EQ(::shutdown(client.get(), SHUT_WR), 0);
    EXPECT_EQ(read_reply(client.get()), kBadRequest);
    base::UniqueFd partial = connect_loopback(server.port());
    ASSERT_TRUE(send_text(partial.get(), "GET /lib?t=" + server.token() +
                                             "&path=" + lirva::testing::encode_component(inside.string())));
    ASSERT_EQ(::shutdown(partial.get(), SHUT_WR), 0);
    EXPECT_EQ(read_reply(partial.get()), ok("novel bytes"));
}

TEST_F(FileServerTest, ClosesWithoutReplyForInvalidTextAndOverlongLines) {
    // A byte that is not valid UTF-8 and a line of over 9000 bytes both end the connection with
    // nothing written.
    EXPECT_PRED1(no_reply, exchange(server.port(), "GET /lib?t=\xFF HTTP/1.1\r\n\r\n"));
    EXPECT_PRED1(no_reply,
                 exchange(server.port(), "GET /lib?t=" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n"));
    // Just under the limit, the line is still read and decided.
    std::string padded = "GET /lib?t=" + server.token() + "&x=";
    // Pads with 'p' so the whole line, CRLF included, is exactly 8192 bytes; the token passes and
    // there is no path, hence 404 and not a silent close.
    padded += std::string(8192 - padded.size() - std::string(" HTTP/1.1\r\n").size(), 'p') + " HTTP/1.1\r\n";
    ASSERT_EQ(padded.size(), 8192u);
    EXPECT_EQ(exchange(server.port(), padded), kNotFound);
}

TEST(FileServerBase, IsTheAddressThePageAppendsPathsTo) {
    // The expected text fixes SERVE_PORT at 47018 and ends the base with an empty path value, so a
    // page appends an encoded path directly.
    EXPECT_EQ(folder_serve_base(SERVE_PORT, "00ff"), "http://127.0.0.1:47018/lib?t=00ff&path=");
}

TEST(FileServerLoop, TakesAPortOfTheSystemsChoiceWhenItsOwnIsHeld) {
    // Port 0 lets the system pick a free port, which holder keeps bound so the server cannot take
    // it.
    auto holder = platform::listen_loopback(0);
    ASSERT_TRUE(holder);
    const std::uint16_t held = *platform::bound_port(*holder);
    PathList allow;
    AdoptedRoot root;
    TokenSlot token;
    auto server = FileServer::start({held, "gantry://localhost", {}}, {{allow, root}, token});
    ASSERT_TRUE(server);
    // The server binds another port and still answers on it.
    EXPECT_NE((*server)->port(), held);
    EXPECT_EQ(exchange((*server)->port(), "\r\n"), kBadRequest);
}

TEST(FileServerLoop, StopsWhenAskedAndReleasesThePort) {
    std::uint16_t port;
    {
        RunningFileServer server;
        port = server.port();
        ASSERT_NE(port, 0);
        EXPECT_EQ(exchange(port, "\r\n"), kBadRequest);
    }
    // Once server leaves scope nothing listens on its port, so the connect fails.
    EXPECT_FALSE(connect_loopback(port));
}

TEST(FileServerLoop, ClosesConnectionsThatMissTheReadDeadline) {
    FileServerLimits limits;
    limits.read_deadline = std::chrono::milliseconds(300);
    RunningFileServer server(limits);
    base::UniqueFd slow = connect_loopback(server.port());
    ASSERT_TRUE(send_text(slow.get(), "GET /lib?t="));
    // The half line never ends, so the server closes the connection when the 300 ms deadline
    // passes; the next exchange shows it still answers others.
    EXPECT_PRED1(no_reply, read_reply(slow.get()));
    EXPECT_EQ(exchange(server.port(), "\r\n"), kBadRequest);
}

TEST(FileServerLoop, ClosesTheLongestWaitingConnectionWhenFull) {
    FileServerLimits limits;
    limits.max_waiting_connections = 4;
    RunningFileServer server(limits);
    std::vector<base::UniqueFd> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(connect_loopback(server.port()));
        ASSERT_TRUE(send_text(idle.back().get(), "GET"));
    }
    // Connections are accepted in the order they arrived, so the first one is the oldest.
    EXPECT_EQ(exchange(server.port(), "\r\n"), kBadRequest);
    // The exchange's connection is a fifth waiting one beyond the limit of four, so the oldest
    // idle connection is closed unanswered while the new one is answered.
    EXPECT_PRED1(no_reply, read_reply(idle.front().get()));
}

// A client whose receive buffer is tiny, so the server's writes soon wait on it.
base::UniqueFd connect_narrow(std::uint16_t port) { return connect_loopback(port, 4096); }

// Narrow as well, with a small segment size that keeps the server's send buffer small: the first span
// of a download then already shows the reader's own pace.
base::UniqueFd connect_slow(std::uint16_t port) { return connect_loopback(port, 4096, 1024); }

// ftruncate sets the size without writing data, so the file reads back as zeros; the path is
// returned whatever the call gave.
std::filesystem::path sparse_file(const TempFolder& temp, const char* name, off_t size) {
    auto file = temp.path() / name;
    base::UniqueFd fd(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    EXPECT_EQ(::ftruncate(fd.get(), size), 0);
    return file;
}

// Reads up to and including the empty line that ends the header.
std::string read_header(int fd) {
    std::string header;
    char c;
    while (header.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) header.push_back(c);
    return header;
}

TEST(FileServerLoop, SendsExactlyTheAnnouncedLengthOfAFileThatGrows) {
    TempFolder temp;
    std::string content;
    // 8 * 1024 * 1024 is 8388608 bytes, the Content-Length checked below.
    for (int i = 0; i < 8 * 1024 * 1024; ++i) content.push_back(static_cast<char>(i * 13 % 251));
    auto growing = temp.write("growing.epub", content);
    RunningFileServer server;
    allow_opened_files(server.serve_allow, {growing});
    // The small receive buffer keeps most of the 8 MiB unsent when the file grows.
    base::UniqueFd client = connect_narrow(server.port());
    ASSERT_TRUE(send_text(client.get(), server.request_for(growing.string())));
    std::string header = read_header(client.get());
    ASSERT_NE(header.find("Content-Length: 8388608\r\n"), std::string::npos) << header;
    // The rest of the file arrives while most of the body is still unsent.
    {
        std::ofstream more(growing, std::ios::binary | std::ios::app);
        more << std::string(16 * 1024 * 1024, 'x');
    }
    // The reply must equal the 8 MiB present when the header went out; none of the 16 MiB appended
    // later may follow.
    EXPECT_TRUE(read_reply(client.get()) == content);
}

// Expected in place of a download when every connection thread is busy.
const std::string kUnavailable =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

using Clock = std::chrono::steady_clock;

// Downloads that read `step` bytes every `pause` until the server ends them; answers for each how long
// after the start the end came (or `give_up` when it did not), and the bytes each received.
struct Trickled {
    std::vector<Clock::duration> ended_after;
    std::vector<std::uint64_t> received;
};
Trickled trickle(std::vector<base::UniqueFd>& readers, std::size_t step, Clock::duration pause,
                 Clock::duration give_up) {
    const auto start = Clock::now();
    // Readers that never end keep give_up as their time.
    Trickled result{std::vector<Clock::duration>(readers.size(), give_up),
                    std::vector<std::uint64_t>(readers.size())};
    std::size_t open = readers.size();
    std::vector<char> buffer(step);
    // Looks often, so the end is seen soon, but reads only every pause.
    for (auto next_read = start; open > 0 && Clock::now() - start < give_up;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        // reading is true at most once per pause and next_read advances from start by whole
        // pauses, so reads keep their schedule however long each 50 ms sleep takes.
        const bool reading = Clock::now() >= next_read;
        if (reading) next_read += pause;
        for (std::size_t i = 0; i < readers.size(); ++i) {
            if (!readers[i]) continue;
            // With no events asked, poll still reports POLLERR and POLLHUP, which is all the end
            // check needs.
            pollfd state{readers[i].get(), 0, 0};
            ::poll(&state, 1, 0);
            // Between reads got is -1, so only the poll state can end a reader then; MSG_DONTWAIT
            // keeps an empty socket from blocking the loop.
            ssize_t got = reading ? ::recv(readers[i].get(), buffer.data(), buffer.size(), MSG_DONTWAIT) : -1;
            if (got > 0) result.received[i] += static_cast<std::uint64_t>(got);
            // The server's abort resets the connection, which shows at once though bytes are unread;
            // a whole reply ends with the stream.
            bool ended =
                (state.revents & (POLLERR | POLLHUP)) || got == 0 || (reading && got < 0 && errno != EAGAIN);
            if (!ended) continue;
            result.ended_after[i] = Clock::now() - start;
            // Closing the socket marks the slot so later passes skip it; the caller's vector is
            // changed in place.
            readers[i].reset();
            --open;
        }
    }
    return result;
}

// One copy into a socket whose reader takes a little now and then could wait far longer than the
// send timeout, so a reader below the minimum rate kept its thread for several spans. The pace is
// now judged while a copy waits: every such reader is cut within the span it failed.
TEST(FileServerLoop, RefusesConnectionsBeyondTheBoundAtOnceAndCutsSlowReadersWithinASpan) {
    TempFolder temp;
    // 64 << 20 is 64 MiB, far more than any trickling reader takes.
    auto large = sparse_file(temp, "large.bin", 64 << 20);
    auto small = temp.write("small.txt", "small");
    FileServerLimits limits;
    // 1 << 20 bytes a second, judged over one-second spans.
    limits.min_send_rate = 1 << 20;
    limits.rate_window = std::chrono::milliseconds(1000);
    RunningFileServer server(limits);
    allow_opened_files(server.serve_allow, {large, small});

    // Seventy downloads that read nothing yet: the bound's worth hold every thread, the rest are refused.
    std::vector<base::UniqueFd> slow;
    // Each client sends its request and reads nothing; the assertion below requires exactly
    // max_connection_threads of the seventy to be answered 200.
    for (int i = 0; i < 70; ++i) {
        slow.push_back(connect_slow(server.port()));
        ASSERT_TRUE(send_text(slow.back().get(), server.request_for(large.string()))) << i;
    }
    // With every thread held, even a five-byte file is refused at once with 503.
    EXPECT_EQ(exchange(server.port(), server.request_for(small.string())), kUnavailable);
    std::vector<base::UniqueFd> served;
    for (auto& client : slow) {
        std::string header = read_header(client.get());
        if (header == kUnavailable) continue;
        EXPECT_EQ(header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << header;
        served.push_back(std::move(client));
    }
    ASSERT_EQ(served.size(), limits.max_connection_threads);

    // They read 4 KiB twice a span, far below the minimum rate, yet often enough that a blocking copy
    // would go on past the span.
    Trickled got = trickle(served, 4096, limits.rate_window / 2, std::chrono::seconds(20));
    for (std::size_t i = 0; i < served.size(); ++i) {
        // Each must end before 1.5 s, within the span in which its rate first fell short, and
        // before the whole 64 MiB arrived.
        EXPECT_LT(got.ended_after[i], limits.rate_window * 3 / 2) << i;
        EXPECT_LT(got.received[i], std::uint64_t{64 << 20}) << i;
    }
    // Cutting the readers frees their threads, so a new request is served again.
    EXPECT_EQ(exchange(server.port(), server.request_for(small.string())), ok("small"));
}

// The same at the shell's own limits (16 KiB a second over 20 s), with one reader that takes 4 KiB
// every ten seconds: it must be cut soon after the first span, where a blocking copy held it for
// another span or more.
TEST(FileServerLoop, CutsASlowReaderWithinTheFirstSpanAtTheShellsOwnLimits) {
    TempFolder temp;
    auto large = sparse_file(temp, "large.bin", 64 << 20);
    const FileServerLimits limits;
    RunningFileServer server(limits);
    allow_opened_files(server.serve_allow, {large});
    std::vector<base::UniqueFd> reader;
    reader.push_back(connect_slow(server.port()));
    ASSERT_TRUE(send_text(reader.back().get(), server.request_for(large.string())));
    ASSERT_EQ(read_header(reader.back().get()).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    // One 4 KiB read every ten seconds; giving up after three windows records a reader that was
    // never cut.
    Trickled got = trickle(reader, 4096, std::chrono::seconds(10), 3 * limits.rate_window);
    EXPECT_LT(got.ended_after[0], limits.rate_window + std::chrono::seconds(5));
}

// Clients without the token that send a bad line and then junk without end: they are refused without
// taking a worker, so every request that carries the token is served all the while, on two cores too.
TEST(FileServerLoad, NeighboursSendingBadLinesAndJunkNeverShutOutTheToken) {
    TempFolder temp;
    auto book = temp.write("book.epub", "book");
    RunningFileServer server;
    allow_opened_files(server.serve_allow, {book});
    const std::string lines[] = {"BAD\r\n", "\r\n", "GET /nope HTTP/1.1\r\n", "GET /lib?t=guess HTTP/1.1\r\n",
                                 "GET /lib?path=%2Fetc%2Fpasswd HTTP/1.1\r\n"};
    const std::string junk(16 * 1024, 'j');
    // refused counts each connection a neighbour finished, whether the server ended it or stop was
    // set.
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> refused{0};
    std::vector<std::thread> neighbours;
    for (int n = 0; n < 80; ++n)
        neighbours.emplace_back([&, n] {
            for (std::size_t round = 0; !stop; ++round) {
                base::UniqueFd fd = connect_loopback(server.port());
                // A failed connect or first send simply starts the next round.
                if (!fd || !send_text(fd.get(), lines[(n + round) % std::size(lines)])) continue;
                while (!stop && send_text(fd.get(), junk)) {
                }
                ++refused;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every neighbour is at it
    std::vector<std::future<std::string>> requests;
    // Forty requests with the token run in parallel with the neighbours, and each must get the
    // book.
    for (int i = 0; i < 40; ++i)
        requests.push_back(std::async(
            std::launch::async, [&] { return exchange(server.port(), server.request_for(book.string())); }));
    std::size_t served = 0;
    for (auto& request : requests) served += request.get() == ok("book");
    stop = true;
    for (auto& neighbour : neighbours) neighbour.join();
    EXPECT_EQ(served, 40u);
    EXPECT_GT(refused.load(), 80u);  // the neighbours were turned away and came back
}

TEST(FileServerLoop, StoppingEndsTheConnectionsBeingServedAndJoinsEveryThread) {
    TempFolder temp;
    auto large = sparse_file(temp, "large.bin", 64 << 20);
    // Counted before the server starts, so a return to this count after stop means every server
    // thread has ended.
    const long threads_before = status_field("Threads:");
    RunningFileServer server;
    allow_opened_files(server.serve_allow, {large});
    base::UniqueFd reader = connect_narrow(server.port());
    ASSERT_TRUE(send_text(reader.get(), server.request_for(large.string())));
    // Only the header is read; the small buffer then fills and the server's writes wait.
    ASSERT_EQ(read_header(reader.get()).rfind("HTTP/1.1 200 OK", 0), 0u);
    // The reader takes nothing, so without an abort the stop would wait out the rate window.
    auto stopped = std::async(std::launch::async, [&] { server.stop(); });
    // stop must return within ten seconds even though the reader takes nothing.
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    stopped.get();
    EXPECT_EQ(status_field("Threads:"), threads_before);
    std::string rest = read_reply(reader.get());
    // Less than the whole file arrives, so the download was cut, not finished.
    EXPECT_LT(rest.size(), std::size_t{64 << 20});
}

TEST(FileServerLoad, IdleConnectionsDoNotHoldUpARequest) {
    TempFolder temp;
    auto book = temp.write("book.epub", "book");
    RunningFileServer server;
    allow_opened_files(server.serve_allow, {book});
    std::vector<base::UniqueFd> idle;
    // Five hundred connections, each holding an unfinished line.
    for (int i = 0; i < 500; ++i) {
        idle.push_back(connect_loopback(server.port()));
        ASSERT_TRUE(idle.back()) << i;
        ASSERT_TRUE(send_text(idle.back().get(), "GET /lib?t=")) << i;
    }
    auto answer = std::async(std::launch::async,
                             [&] { return exchange(server.port(), server.request_for(book.string())); });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(answer.get(), ok("book"));
}

TEST(FileServerLoad, ThreadCountStaysBoundedUnderManyConnections) {
    TempFolder temp;
    auto file = temp.path() / "sixteen.bin";
    {
        base::UniqueFd fd(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        // 16 << 20 is 16 MiB of zeros.
        ASSERT_EQ(::ftruncate(fd.get(), 16 << 20), 0);
    }
    RunningFileServer server;
    allow_opened_files(server.serve_allow, {file});
    const long baseline = status_field("Threads:");
    std::vector<base::UniqueFd> clients;
    const std::string request = server.request_for(file.string());
    // All 300 requests are sent before any client reads.
    for (int i = 0; i < 300; ++i) {
        clients.push_back(connect_loopback(server.port()));
        ASSERT_TRUE(send_text(clients.back().get(), request)) << i;
    }
    long most = 0;
    // Samples the thread count twenty times, 25 ms apart, keeping the highest.
    for (int i = 0; i < 20; ++i) {
        most = std::max(most, status_field("Threads:"));
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_LE(most, baseline + 64);
    // Every client got either the whole file or an immediate refusal, and the server still answers.
    // All read at once: read one after another, the last would wait long enough to be cut as slow.
    const std::uint64_t size = 16 << 20;
    // ok("") holds "Content-Length: 0"; replacing the 9 characters "Length: 0" gives "Length:
    // 16777216", the header expected for this file.
    const std::string header = ok("").replace(ok("").find("Length: 0"), 9, "Length: " + std::to_string(size));
    std::vector<std::future<std::string>> replies;
    for (auto& client : clients)
        replies.push_back(std::async(std::launch::async, [&header, size, fd = client.get()] {
            std::string head = read_header(fd);
            if (head == kUnavailable) return std::string("refused");
            if (head != header) return "header " + head;
            std::vector<char> buffer(64 * 1024);
            std::uint64_t body = 0;
            // The file is all zeros, so any other byte ends the read as "wrong bytes".
            for (ssize_t got; (got = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0; body += got)
                if (std::any_of(buffer.begin(), buffer.begin() + got, [](char c) { return c != 0; }))
                    return std::string("wrong bytes");
            return body == size ? std::string("whole") : "body of " + std::to_string(body);
        }));
    std::size_t served = 0;
    for (auto& reply : replies) {
        std::string outcome = reply.get();
        if (outcome == "refused") continue;
        EXPECT_EQ(outcome, "whole");
        ++served;
    }
    // At least 64 clients must have received the whole file.
    EXPECT_GE(served, 64u);
    EXPECT_EQ(exchange(server.port(), "\r\n"), kBadRequest);
    EXPECT_LE(status_field("Threads:"), baseline + 64);
}

TEST(FileServerLoad, StreamsAHugeFileToParallelClientsInConstantMemory) {
    TempFolder temp;
    auto huge = temp.path() / "huge.bin";
    // 1 << 30 is 1 GiB.
    constexpr std::uint64_t kSize = std::uint64_t{1} << 30;
    constexpr int kClients = 32;
    const std::string marker = "the last sixteen";  // a sparse file's only data, at its very end
    {
        base::UniqueFd fd(::open(huge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(kSize)), 0);
        // The 16-byte marker is the file's only data; everything before it reads as zeros, so the
        // tail shows the last bytes arrive in place.
        ASSERT_EQ(::pwrite(fd.get(), marker.data(), marker.size(), static_cast<off_t>(kSize - marker.size())),
                  static_cast<ssize_t>(marker.size()));
    }
    RunningFileServer server;
    allow_opened_files(server.serve_allow, {huge});
    const std::string request = server.request_for(huge.string());
    // ok("") has one digit for length 0, and 1073741824 has ten, so the real header is
    // ok("").size() + 9 bytes.
    const std::size_t header_size = ok("").size() + std::to_string(kSize).size() - 1;
    const long rss_before = status_field("VmRSS:");
    struct Received {
        std::uint64_t total = 0;
        std::string tail;
    };
    std::vector<std::future<Received>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::async(std::launch::async, [&] {
            Received got;
            base::UniqueFd fd = connect_loopback(server.port());
            if (!send_text(fd.get(), request)) return got;
            std::vector<char> buffer(64 * 1024);
            for (ssize_t n; (n = ::recv(fd.get(), buffer.data(), buffer.size(), 0)) > 0;) {
                got.total += static_cast<std::uint64_t>(n);
                got.tail.append(buffer.data(), static_cast<std::size_t>(n));
                // Keeps only the last 16 bytes, so a client's own memory stays small however much
                // arrives.
                if (got.tail.size() > marker.size()) got.tail.erase(0, got.tail.size() - marker.size());
            }
            return got;
        }));
    long rss_peak = rss_before;
    // While waiting on each client, samples VmRSS every 50 ms.
    for (auto& client : clients)
        while (client.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            rss_peak = std::max(rss_peak, status_field("VmRSS:"));
    for (auto& client : clients) {
        Received got = client.get();
        EXPECT_EQ(got.total, header_size + kSize);
        EXPECT_EQ(got.tail, marker);
    }
    rss_peak = std::max(rss_peak, status_field("VmRSS:"));
    // VmRSS is in kB, so growth must stay under 16 MiB, though the 32 clients receive 32 GiB in
    // all.
    EXPECT_LT(rss_peak - rss_before, 16 * 1024) << "kB";
}

}  // namespace
}  // namespace lirva::services
