#include "services/launch/opened_files.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "temp_folder.h"

namespace lirva::services {
namespace {

using lirva::testing::InFolder;
using lirva::testing::TempFolder;
using Paths = std::vector<std::filesystem::path>;

TEST(IsBookArg, AcceptsExistingRegularBookFilesAsTheirCanonicalPath) {
    TempFolder temp;
    auto book = temp.write("shelf/Book.EPUB");
    std::filesystem::create_symlink(book, temp.path() / "link.epub");
    InFolder here(temp.path());
    for (const std::string& arg :
         {book.string(), std::string("shelf/Book.EPUB"), std::string("./shelf/../shelf/Book.EPUB"),
          (temp.path() / "link.epub").string()}) {
        auto accepted = is_book_arg(arg);
        ASSERT_TRUE(accepted) << arg;
        EXPECT_EQ(*accepted, book) << arg;
    }
}

TEST(IsBookArg, RefusesOptionsFoldersMissingFilesAndOtherTypes) {
    TempFolder temp;
    temp.write("-dash.epub");
    temp.folder("folder.epub");
    temp.write("notes.doc");
    std::filesystem::create_symlink(temp.path() / "gone.epub", temp.path() / "dangling.epub");
    InFolder here(temp.path());
    for (const std::string& arg :
         {std::string("-dash.epub"), std::string("--continue"), std::string("folder.epub"),
          std::string("missing.epub"), std::string("notes.doc"), std::string("dangling.epub"),
          std::string(""), std::string("-"), std::string("a\0.epub", 7)})
        EXPECT_FALSE(is_book_arg(arg)) << arg;
}

TEST(BookArgs, SkipsTheProgramPathAndKeepsOrderAndRepeats) {
    TempFolder temp;
    auto a = temp.write("a.epub");
    auto b = temp.write("b.pdf");
    std::vector<std::string> args = {a.string(), b.string(), "--continue", a.string(), "missing.epub"};
    EXPECT_EQ(book_args(args), (Paths{b, a}));
}

TEST(BookArgs, OneBookSpelledTwoWaysReachesEachListOnce) {
    TempFolder temp;
    auto book = temp.write("book.epub");
    InFolder here(temp.path());
    Paths books = book_args({"lirva", "book.epub", book.string(), "./book.epub"});
    EXPECT_EQ(books, (Paths{book, book, book}));
    PathList allow;
    OpenedQueue queue;
    allow_opened_files(allow, books);
    queue_opened_files(queue, books);
    EXPECT_EQ(**allow.lock(), Paths{book});
    EXPECT_EQ((*queue.lock())->paths, Paths{book});
}

TEST(HasContinueArg, MatchesOnlyTheExactArgumentAnywhere) {
    struct Case {
        std::vector<std::string> args;
        bool found;
    };
    const Case cases[] = {
        {{"lirva"}, false},
        {{"lirva", "--continue"}, true},
        {{"--continue"}, true},
        {{"lirva", "book.epub", "--continue", "x"}, true},
        {{"lirva", "--Continue"}, false},
        {{"lirva", "--continue=1"}, false},
        {{"lirva", " --continue"}, false},
        {{"lirva", "--continue "}, false},
        {{"lirva", "-continue"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(has_continue_arg(c.args), c.found) << c.args.back();
}

TEST(AllowOpenedFiles, AppendsOnlyPathsNotThereYet) {
    PathList allow(Paths{"/books/old.epub"});
    allow_opened_files(allow, {"/books/a.epub", "/books/old.epub", "/books/a.epub", "/books//b.epub"});
    allow_opened_files(allow, {"/books/b.epub", "/books/B.epub"});
    EXPECT_EQ(**allow.lock(), (Paths{"/books/old.epub", "/books/a.epub", "/books//b.epub", "/books/B.epub"}));
}

TEST(QueueOpenedFiles, QueuesAgainWhatThePageHasDrained) {
    OpenedQueue queue;
    queue_opened_files(queue, {"/books/a.epub", "/books/a.epub"});
    queue_opened_files(queue, {"/books/a.epub"});
    EXPECT_EQ(take_opened_files(queue), (Paths{"/books/a.epub"}));
    clear_taken_files(queue);
    EXPECT_EQ(take_opened_files(queue), Paths{});
    queue_opened_files(queue, {"/books/a.epub"});
    EXPECT_EQ(take_opened_files(queue), (Paths{"/books/a.epub"}));
}

// Books that arrive while the page fetches what it took stay queued for its next drain.
TEST(ClearTakenFiles, KeepsWhatArrivedAfterTheTake) {
    OpenedQueue queue;
    queue_opened_files(queue, {"/books/a.epub", "/books/b.epub"});
    EXPECT_EQ(take_opened_files(queue), (Paths{"/books/a.epub", "/books/b.epub"}));
    queue_opened_files(queue, {"/books/b.epub", "/books/c.epub"});
    clear_taken_files(queue);
    EXPECT_EQ(take_opened_files(queue), (Paths{"/books/c.epub"}));
    queue_opened_files(queue, {"/books/d.epub"});
    EXPECT_EQ(take_opened_files(queue), (Paths{"/books/c.epub", "/books/d.epub"}));
    clear_taken_files(queue);
    clear_taken_files(queue);
    EXPECT_EQ(take_opened_files(queue), Paths{});
}

TEST(OpenedFiles, BrokenListsReceiveNothing) {
    PathList allow;
    OpenedQueue queue;
    allow.break_for_test();
    queue.break_for_test();
    allow_opened_files(allow, {"/a.epub"});
    queue_opened_files(queue, {"/a.epub"});
    clear_taken_files(queue);
    EXPECT_FALSE(allow.lock());
    EXPECT_EQ(take_opened_files(queue), Paths{});
}

TEST(QueueOpenedFiles, AnEmptyListNeverWaitsForTheLock) {
    OpenedQueue queue;
    std::promise<void> locked, release;
    std::thread holder([&] {
        auto held = queue.lock();
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    auto call = std::async(std::launch::async, [&] { queue_opened_files(queue, {}); });
    bool returned = call.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    release.set_value();
    holder.join();
    EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace lirva::services
