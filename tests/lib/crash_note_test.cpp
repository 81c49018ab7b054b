/*
 * Tests crash notes: single tab-separated lines of milliseconds, version, place and message,
 * appended to a capped file. The fixture points the shared CRASH_NOTE target at a temporary
 * crash.log and clears it afterwards, so panics in other tests have nowhere to write.
 * take_crash_report returns the first five non-blank lines and deletes the file, but only when a
 * readable text file is there. The panic hook writes through the same target, placing exceptions
 * where they were caught.
 */
#include "lib/crash_note.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lib/state.h"
#include "temp_folder.h"

namespace lirva {
namespace {

using lirva::testing::TempFolder;

TEST(CrashNoteLine, HasFourTabSeparatedFieldsAndACleanMessage) {
    // 650 'e's followed by an é and control characters, so the limit cuts before the tail is ever
    // reached.
    std::string message = std::string(650, 'e') + "\u00e9\tx\ny\rz";
    auto line = crash_note_line({message, "src/lib/run.cpp", 42}, "2.12.1151", 1765000000123);
    // The 44 characters are the timestamp and tab (14), the version and tab (10),
    // "src/lib/run.cpp:42" and tab (19), and the first 'e'.
    EXPECT_EQ(line.substr(0, 44), "1765000000123\t2.12.1151\tsrc/lib/run.cpp:42\t" + std::string(1, 'e'));
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3);
    std::string body = line.substr(line.rfind('\t') + 1);
    body.pop_back();
    EXPECT_EQ(body, std::string(600, 'e'));

    // 599 'a's plus two é's is 601 characters; the line keeps 599 'a's and one é. The limit
    // therefore counts 600 characters, not bytes, and never splits a character.
    auto accented = crash_note_line({std::string(599, 'a') + "\u00e9\u00e9", "f.cpp", 1}, "v", 0);
    EXPECT_EQ(accented, "0\tv\tf.cpp:1\t" + std::string(599, 'a') + "\u00e9\n");
    EXPECT_EQ(crash_note_line({std::nullopt, "f.cpp", 7}, "v", 5), "5\tv\tf.cpp:7\tpanic\n");
    // Each of tab, CR and LF becomes one space, so "\r\n" becomes two spaces. A missing message is
    // written as "panic".
    EXPECT_EQ(crash_note_line({"a\tb\r\nc", "f.cpp", 7}, "v", 5), "5\tv\tf.cpp:7\ta b  c\n");
}

// A file at 16383 bytes still takes a whole four-byte note, growing to 16387. At that size the
// next note is dropped.
TEST(CrashNote, AppendsUntilTheFileReachesItsCap) {
    TempFolder temp;
    auto file = temp.path() / "crash.log";
    temp.write("crash.log", std::string(16383, 'x'));
    append_crash_note(file, "one\n");
    EXPECT_EQ(std::filesystem::file_size(file), 16387u);
    append_crash_note(file, "two\n");
    EXPECT_EQ(std::filesystem::file_size(file), 16387u);
}

class TakeCrashReport : public ::testing::Test {
  protected:
    // CRASH_NOTE is locked shared state. Setting it here is what gives panics a destination.
    void SetUp() override {
        if (auto note = CRASH_NOTE.lock()) **note = CrashNoteTarget{temp.path() / "crash.log", "2.12.1151"};
    }
    void TearDown() override {
        if (auto note = CRASH_NOTE.lock()) (*note)->reset();
    }
    TempFolder temp;
};

TEST_F(TakeCrashReport, AnswersTheFirstFiveNotesAndDeletesTheFile) {
    // The \r before the newline is stripped. Lines that are empty or blank are skipped, "3\t"
    // counts as a note, and only five notes are returned.
    temp.write("crash.log", "1\tv\ta:1\tone\r\n \n2\tv\ta:1\ttwo\n3\t\n4\n\n5\n6\n7\n");
    auto lines = take_crash_report();
    EXPECT_EQ(lines, (std::vector<std::string>{"1\tv\ta:1\tone", "2\tv\ta:1\ttwo", "3\t", "4", "5"}));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "crash.log"));
    EXPECT_TRUE(take_crash_report().empty());
}

TEST_F(TakeCrashReport, SkipsLinesOfUnicodeWhiteSpaceOnly) {
    // Vertical tab, NEL, no-break space and ideographic space all make a line blank.
    temp.write("crash.log", "\v\n\u0085\n\u00a0\u3000\r\n1\tv\ta:1\tone\n");
    EXPECT_EQ(take_crash_report(), (std::vector<std::string>{"1\tv\ta:1\tone"}));
}

TEST_F(TakeCrashReport, ReadsOnlyTheStartOfAHugeNote) {
    std::string big;
    // 20000 lines make a file of several hundred kilobytes. Still only five notes come back, and
    // the file is removed.
    for (int i = 0; i < 20000; ++i) big += std::to_string(i) + "\tv\ta:1\tnote\n";
    temp.write("crash.log", big);
    EXPECT_EQ(take_crash_report().size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "crash.log"));
}

// What stands where the note should be is no note: answered at once, never read, never followed.
TEST_F(TakeCrashReport, AnswersNoNotesForAFolderAFifoOrALinkToADevice) {
    auto note = temp.path() / "crash.log";
    // A folder, a FIFO and a link to a device each stand where the note should be. Reading a FIFO
    // or /dev/zero could block or never end.
    const std::function<void()> make[] = {
        [&] { std::filesystem::create_directory(note); },
        [&] { ASSERT_EQ(::mkfifo(note.c_str(), 0600), 0); },
        [&] { std::filesystem::create_symlink("/dev/zero", note); },
    };
    for (const auto& put : make) {
        put();
        EXPECT_TRUE(take_crash_report().empty());
        // is_symlink is checked because the link is left in place rather than followed.
        EXPECT_TRUE(std::filesystem::is_symlink(note) || std::filesystem::exists(note));
        std::filesystem::remove(note);
    }
}

TEST_F(TakeCrashReport, LeavesAFileThatIsNotTextInPlace) {
    // Bytes that are not valid UTF-8 give no notes, and the file is kept rather than deleted.
    temp.write("crash.log", "1\tv\ta:1\t\xff\xfe\n");
    EXPECT_TRUE(take_crash_report().empty());
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "crash.log"));
}

TEST_F(TakeCrashReport, PanicsLeaveANoteOnceTheDestinationIsKnown) {
    install_panic_hook();
    // catch_panic returns false when its function panics. The hook writes the note to the target
    // set in SetUp, carrying the version, the place of the panic in this file and the message.
    EXPECT_FALSE(base::catch_panic([] { base::panic("the shelf fell"); }));
    auto lines = take_crash_report();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\t2.12.1151\t"), std::string::npos);
    EXPECT_NE(lines[0].find("crash_note_test.cpp:"), std::string::npos);
    EXPECT_TRUE(lines[0].ends_with("\tthe shelf fell"));
}

// An exception carries no place, so its note names where it was caught: here, this file. The hook is
// installed twice, as every test of this binary that panics installs it, and still writes each note once.
TEST_F(TakeCrashReport, AnExceptionIsPlacedWhereItWasCaught) {
    install_panic_hook();
    install_panic_hook();
    // Records the number of the next source line, where catch_panic is called without a location,
    // so the note must name that line.
    const unsigned line = __LINE__ + 1;
    EXPECT_FALSE(base::catch_panic([] { throw std::runtime_error("no such shelf"); }));
    // With an explicit location, a thrown value that is not a std::exception has no message and is
    // written as "panic".
    EXPECT_FALSE(base::catch_panic([] { throw 7; }, base::Location{"command folder_list", 0}));
    auto lines = take_crash_report();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("crash_note_test.cpp:" + std::to_string(line) + "\tno such shelf"),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(lines[1].ends_with("\tcommand folder_list:0\tpanic")) << lines[1];
}

}  // namespace
}  // namespace lirva
