/*
 * Checks that file_kind tells a regular file, a folder, something else (a device) and nothing at
 * all apart, following symbolic links. A missing path, an empty path and a path with an embedded
 * NUL all count as nothing.
 */
#include "platform/file_kind.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace lirva::platform {
namespace {

using lirva::testing::TempFolder;

TEST(FileKind, TellsFilesFromFoldersAndNothing) {
    TempFolder temp;
    auto nul = (temp.path() / "book.epub").native();
    // Cut at the NUL, the string would name the existing book.epub, yet the path must count as
    // nothing.
    nul.push_back('\0');
    struct Case {
        std::filesystem::path path;
        FileKind kind;
    };
    for (const Case& c :
         {Case{temp.write("book.epub"), FileKind::regular}, Case{temp.folder("shelf.epub"), FileKind::folder},
          Case{temp.path() / "missing.epub", FileKind::none}, Case{"", FileKind::none},
          Case{std::filesystem::path(nul), FileKind::none}})
        EXPECT_EQ(file_kind(c.path), c.kind) << c.path;
}

TEST(FileKind, FollowsLinksAndIsNeverAFolderForADevice) {
#ifdef _WIN32
    // NUL is the Windows null device, which counts as other and never as a folder.
    EXPECT_EQ(file_kind("NUL"), FileKind::other);
#else
    TempFolder temp;
    // The link to a folder is followed, so it reports folder rather than some link kind.
    std::filesystem::create_directory_symlink(temp.folder("shelf"), temp.path() / "link");
    EXPECT_EQ(file_kind(temp.path() / "link"), FileKind::folder);
    // The null device is neither a regular file nor a folder.
    EXPECT_EQ(file_kind("/dev/null"), FileKind::other);
#endif
}

}  // namespace
}  // namespace lirva::platform
