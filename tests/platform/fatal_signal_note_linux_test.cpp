/*
 * Checks the fatal-signal note. After arm_fatal_signal_note, a process that dies of SIGSEGV,
 * SIGABRT, SIGFPE, SIGBUS or SIGILL appends one tab-separated line to the note: a number, the
 * version, "<signal>:" with the signal number, and "fatal signal" with its name. The process must
 * still end by that same signal. Each failure runs in a forked child through die_in_child, so the
 * test process survives and reads the exit status. The note must be left alone when it has already
 * reached its cap or is a symbolic link, and fatal_line must cut a long line to kFatalLineMax
 * while still ending it with a newline.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/fatal_line.h"
#include "platform/fatal_signal_note.h"
#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::TempFolder;

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The failure happens in a child of its own; the parent sees how it ended.
int die_in_child(const std::filesystem::path& note, std::uint64_t cap, const std::function<void()>& failure) {
    pid_t child = ::fork();
    if (child == 0) {
        // Only the child arms the note, so the test process keeps its own signal handling.
        arm_fatal_signal_note(note, "2.12.1151", cap);
        failure();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // -1 means the child ended without a signal, for example when the handler kept it alive until
    // _exit.
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST(FatalSignalNote, LeavesOneLineThenDiesOfTheSameSignal) {
    struct Case {
        const char* name;
        int number;
        std::function<void()> failure;
    };
    const Case cases[] = {
        {"SIGSEGV", SIGSEGV,
         [] {
             // A volatile null pointer means the compiler must really perform the write through
             // it.
             static int* volatile nowhere = nullptr;
             *nowhere = 1;
         }},
        {"SIGABRT", SIGABRT, [] { std::abort(); }},
        {"SIGFPE", SIGFPE, [] { ::raise(SIGFPE); }},
        {"SIGBUS", SIGBUS, [] { ::raise(SIGBUS); }},
        {"SIGILL", SIGILL, [] { ::raise(SIGILL); }},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        auto note = temp.path() / "crash.log";
        // A cap of 16384 bytes is far more than one line needs, so the cap plays no part here.
        EXPECT_EQ(die_in_child(note, 16384, c.failure), c.number) << c.name;
        const std::string line = read_text(note);
        const std::string tail =
            "\t2.12.1151\t<signal>:" + std::to_string(c.number) + "\tfatal signal " + c.name + "\n";
        ASSERT_GT(line.size(), tail.size()) << c.name;
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
        // stoull reads the leading digits up to the first tab, and that number must exceed
        // 1700000000000, which rules out a zero or missing time.
        EXPECT_GT(std::stoull(line), 1700000000000ull) << line;
    }
}

TEST(FatalSignalNote, WritesNothingToAFullNoteOrThroughALink) {
    TempFolder temp;
    auto full = temp.write("full.log", std::string(100, 'x'));
    EXPECT_EQ(die_in_child(full, 100, [] { std::abort(); }), SIGABRT);
    // The note already holds 100 bytes under a cap of 100, so the line must not be added.
    EXPECT_EQ(std::filesystem::file_size(full), 100u);
    auto target = temp.write("target.log", "");
    std::filesystem::create_symlink(target, temp.path() / "link.log");
    EXPECT_EQ(die_in_child(temp.path() / "link.log", 100, [] { std::abort(); }), SIGABRT);
    // Written through the link, the line would land in the target; the target stays empty.
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

TEST(FatalLine, IsCutToItsBufferAndStillEndsTheLine) {
    const std::string long_version(400, 'v');
    const FatalLine line = fatal_line(5, long_version.c_str(), 11, "SIGSEGV");
    EXPECT_EQ(line.size, kFatalLineMax);
    // The limit is kFatalLineMax bytes: "5\t" takes 2 and the newline 1, which leaves
    // kFatalLineMax - 3 bytes of version, and the signal fields are dropped entirely.
    EXPECT_EQ(std::string(line.bytes, line.size), "5\t" + std::string(kFatalLineMax - 3, 'v') + "\n");
    const FatalLine zero = fatal_line(0, "v", 6, "SIGABRT");
    // A zero time is still written as the digit 0.
    EXPECT_EQ(std::string(zero.bytes, zero.size), "0\tv\t<signal>:6\tfatal signal SIGABRT\n");
}

}  // namespace
}  // namespace lirva::platform
