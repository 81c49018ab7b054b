// Feeds arbitrary bytes to the file server's request-line handling and its served-path rule, and
// checks what must hold for every input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/path_compare.h"
#include "services/file_server/file_request.h"
#include "services/text/pct_decode.h"
#include "services/file_server/served_files.h"
#include "services/text/utf8_text.h"

namespace {

using namespace lirva::services;

// A small library in a fresh temp folder, adopted, with a link that leads out of it. The current
// directory becomes the library so that relative paths land there too; give the corpus folder as an
// absolute path for that reason.
struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/lirva-fuzz-XXXXXX";
        root = std::filesystem::canonical(::mkdtemp(pattern));
        std::filesystem::create_directories(root / "Books/sub");
        std::filesystem::create_directories(root / "Private");
        std::ofstream(root / "Books/a.epub") << "a";
        std::ofstream(root / "Books/sub/b c.txt") << "b";
        std::ofstream(root / "Private/secret.txt") << "s";
        std::filesystem::create_symlink(root / "Private/secret.txt", root / "Books/escape.txt");
        std::filesystem::current_path(root / "Books");
        folder_adopt(root / "Books", adopted);
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path root;
    PathList allow;
    AdoptedRoot adopted;
};

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    require(is_valid_utf8(pct_decode(bytes)), "decoded text is valid UTF-8");

    RequestDecision decision = decide_request(bytes);
    if (std::holds_alternative<NoReply>(decision)) {
        require(!is_valid_utf8(bytes), "only a line that is not text gets no reply");
        return 0;
    }
    if (auto* refusal = std::get_if<Refusal>(&decision)) {
        require(
            refusal->status == kBadRequest || refusal->status == kForbidden || refusal->status == kNotFound,
            "a refusal carries one of the three statuses");
        return 0;
    }
    const auto& query = std::get<LibQuery>(decision);
    require(!query.t.empty(), "a query that reaches the token check has a token");
    require(is_valid_utf8(query.t) && is_valid_utf8(query.path), "decoded values are text");

    auto served = open_served_file(query.path, ServedFiles{fixture.allow, fixture.adopted});
    if (served) {
        require(lirva::platform::path_inside(served->canonical, fixture.root / "Books"),
                "only files below the adopted folder are served");
        require(served->canonical.filename() != "secret.txt", "a link out of the folder is not followed out");
    }
    return 0;
}
