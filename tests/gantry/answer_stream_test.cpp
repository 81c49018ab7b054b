/*
 * Tests AnswerStream, which carries an answer's bytes from a writer to a reader and then an ending
 * JSON text. The writer calls write, finish and, when it is ahead, wait_for_room. The reader calls
 * read with a callback that gets the byte count, when_ready, and ending once every byte is read;
 * cancel ends it from the reader's side. Events fired on a joined thread show that the waiting
 * callbacks are run by the writer's calls.
 */
#include "gantry/answer_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Everything the reader gets until the end, read in pieces of `piece` bytes.
std::string read_all(gantry::AnswerStream& stream, std::size_t piece) {
    // A count of zero is taken as the end. Callers use this only on finished streams, where each
    // read reports through its callback before returning.
    std::string all;
    std::string buffer(piece, '\0');
    for (;;) {
        std::size_t got = 0;
        stream.read(buffer.data(), piece, [&got](std::size_t n) { got = n; });
        if (got == 0) return all;
        all.append(buffer, 0, got);
    }
}

TEST(AnswerStream, TheBytesThenTheEndingOnItsOwn) {
    gantry::AnswerStream stream;
    EXPECT_TRUE(stream.write("abc"));
    EXPECT_TRUE(stream.write(""));
    EXPECT_TRUE(stream.write("defgh"));
    // finish takes a success flag, the value as JSON text and a field name. The ending wraps them
    // as resolved, field and value.
    stream.finish(true, R"({"ok":true,"body_b64":""})", "body_b64");
    EXPECT_TRUE(stream.write("late"));         // after the end: dropped
    EXPECT_EQ(stream.ending(), std::nullopt);  // not before every byte has been read
    // Writes of "abc", "" and "defgh" read in 3-byte pieces give "abc", "def" and "gh", then 0.
    // The late write adds nothing.
    EXPECT_EQ(read_all(stream, 3), "abcdefgh");
    EXPECT_EQ(stream.ending(), R"({"resolved":true,"field":"body_b64","value":{"ok":true,"body_b64":""}})");
}

TEST(AnswerStream, AFailureNamesNoFieldAndOnlyTheFirstEndCounts) {
    gantry::AnswerStream stream;
    // Only the first finish counts, so the later success is ignored. A failure ends with field
    // null.
    stream.finish(false, R"("gone")", "");
    stream.finish(true, "1", "x");
    EXPECT_TRUE(stream.finished());
    EXPECT_EQ(read_all(stream, 64), "");
    EXPECT_EQ(stream.ending(), R"({"resolved":false,"field":null,"value":"gone"})");
}

TEST(AnswerStream, ReadinessComesWithBytesAnEndingOrACancel) {
    const std::vector<std::pair<std::string, std::function<void(gantry::AnswerStream&)>>> cases = {
        {"bytes", [](gantry::AnswerStream& s) { s.write("x"); }},
        {"ending", [](gantry::AnswerStream& s) { s.finish(true, "null", ""); }},
        {"cancel", [](gantry::AnswerStream& s) { s.cancel(); }},
    };
    for (const auto& [name, event] : cases) {
        SCOPED_TRACE(name);
        gantry::AnswerStream stream;
        int ready = 0;
        stream.when_ready([&] { ++ready; });
        EXPECT_EQ(ready, 0);
        // The event runs on its own thread and is joined before the check, so the when_ready
        // callback was run from the event's call.
        std::thread writer([&, &event = event] { event(stream); });
        writer.join();
        EXPECT_EQ(ready, 1);
        stream.when_ready([&] { ++ready; });  // already ready: at once
        EXPECT_EQ(ready, 2);
        // has_bytes is true only after the write, and an ending is visible only after finish; a
        // cancel gives neither.
        EXPECT_EQ(stream.has_bytes(), name == "bytes");
        EXPECT_EQ(stream.ending().has_value(), name == "ending");
    }
}

TEST(AnswerStream, ASecondWaitIsAnsweredAtOnceAndLeavesTheFirst) {
    gantry::AnswerStream stream;
    char first[4];
    char second[4];
    std::size_t got_first = 99;
    std::size_t got_second = 99;
    // With nothing written, a second read while the first waits is answered at once with 0. The
    // first read keeps its buffer and callback until the write of "ab" fills them.
    stream.read(first, sizeof first, [&](std::size_t n) { got_first = n; });
    stream.read(second, sizeof second, [&](std::size_t n) { got_second = n; });
    EXPECT_EQ(got_second, 0u);
    EXPECT_EQ(got_first, 99u);
    stream.write("ab");
    EXPECT_EQ(got_first, 2u);
    EXPECT_EQ(std::string(first, 2), "ab");
}

TEST(AnswerStream, AWaitingReadIsAnsweredByTheWriterOrACancel) {
    gantry::AnswerStream stream;
    char buffer[16];
    std::size_t got = 99;
    bool called = false;
    stream.read(buffer, sizeof buffer, [&](std::size_t n) { got = n, called = true; });
    EXPECT_FALSE(called);
    std::thread writer([&] { stream.write("xyz"); });
    writer.join();
    ASSERT_TRUE(called);
    EXPECT_EQ(std::string(buffer, got), "xyz");

    called = false;
    stream.read(buffer, sizeof buffer, [&](std::size_t n) { got = n, called = true; });
    stream.cancel();
    EXPECT_TRUE(called);
    EXPECT_EQ(got, 0u);
    // Once the reader has cancelled, write returns false, and a later finish is not shown to the
    // reader.
    EXPECT_FALSE(stream.write("more"));  // the writer hears that nobody reads
    stream.finish(true, "null", "");
    EXPECT_EQ(stream.ending(), std::nullopt);  // a cancelled answer never ends for the reader
}

}  // namespace

namespace {

// After four 1 MiB writes, wait_for_room returns false and keeps the callback. The callback runs
// once the unread bytes fall to half: 3 MiB left after one read does not resume it, 2 MiB left
// after the second read does, and a third read does not resume it again.
TEST(AnswerStream, AWriterAheadOfTheReaderWaitsUntilHalfIsRead) {
    gantry::AnswerStream stream;
    int resumed = 0;
    const std::string mebibyte(1 << 20, 'x');
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(stream.wait_for_room([&] { ++resumed; }));
        stream.write(mebibyte);
    }
    EXPECT_FALSE(stream.wait_for_room([&] { ++resumed; }));
    std::string buffer(1 << 20, '\0');
    stream.read(buffer.data(), buffer.size(), [](std::size_t) {});
    EXPECT_EQ(resumed, 0);  // three left: more than half
    stream.read(buffer.data(), buffer.size(), [](std::size_t) {});
    EXPECT_EQ(resumed, 1);
    stream.read(buffer.data(), buffer.size(), [](std::size_t) {});
    EXPECT_EQ(resumed, 1);  // once

    // A reader that goes away lets a waiting writer on; an answer that ends forgets its writer.
    stream.write(mebibyte), stream.write(mebibyte), stream.write(mebibyte);
    // Three more writes on top of the 1 MiB still unread make 4 MiB again, so the writer waits.
    // The cancel then runs its callback, bringing resumed to 2.
    EXPECT_FALSE(stream.wait_for_room([&] { ++resumed; }));
    stream.cancel();
    EXPECT_EQ(resumed, 2);
    gantry::AnswerStream ended;
    for (int i = 0; i < 4; ++i) ended.write(mebibyte);
    EXPECT_FALSE(ended.wait_for_room([&] { ++resumed; }));
    ended.finish(true, "null", "");
    // After finish, wait_for_room returns true even with 4 MiB unread, and the callback stored
    // before finish never runs: draining leaves resumed at 2.
    EXPECT_TRUE(ended.wait_for_room([&] { ++resumed; }));
    while (ended.finished()) {
        std::size_t got = 0;
        ended.read(buffer.data(), buffer.size(), [&got](std::size_t n) { got = n; });
        if (got == 0) break;
    }
    EXPECT_EQ(resumed, 2);
}

}  // namespace
