// folder_list over a generated tree of 50,000 books against find(1) printing size, time and path of
// every file of the same tree. Prints times and ratios; never fails.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "services/library_folder/folder_listing.h"
#include "temp_root.h"

// Passed to posix_spawnp so that find runs with this process's environment.
extern char** environ;

namespace {

using namespace lirva;
using Clock = std::chrono::steady_clock;

// 20 top folders × 25 subfolders × 100 books gives the 50,000 files that find and folder_list both
// walk.
constexpr int kTopFolders = 20;
constexpr int kSubFolders = 25;
constexpr int kBooksPerFolder = 100;
constexpr int kRounds = 7;

void generate_tree(const std::filesystem::path& root) {
    // The extension cycles with book % 4, so each folder holds 25 files of each kind.
    static const char* kExts[] = {".epub", ".pdf", ".mobi", ".cbz"};
    for (int top = 0; top < kTopFolders; ++top) {
        for (int sub = 0; sub < kSubFolders; ++sub) {
            auto folder = root / ("Author " + std::to_string(top)) / ("Series " + std::to_string(sub));
            std::filesystem::create_directories(folder);
            for (int book = 0; book < kBooksPerFolder; ++book) {
                auto file = folder / ("Book " + std::to_string(book) + kExts[book % 4]);
                // ftruncate sets each size to 1000 + book (1000 to 1099 bytes) without writing
                // data, so sizes differ while creating the tree stays cheap.
                int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                ::ftruncate(fd, 1000 + book);
                ::close(fd);
            }
        }
    }
}

// Measures wall time on the steady clock around the whole body, including any allocation the body
// does.
double seconds(const std::function<void()>& body) {
    auto start = Clock::now();
    body();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// find's standard output goes to /dev/null, so the timing covers the walk and formatting rather
// than terminal output. If spawning fails, nothing is awaited and the measured time is near zero.
void run_find(const std::filesystem::path& root) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string root_text = root.string();
    const char* argv[] = {"find", root_text.c_str(), "-type", "f", "-printf", "%s %T@ %p\\n", nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
        ::waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

// Takes the value at index size/2 after sorting; with 7 rounds that is index 3, the true middle.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    TempRoot temp;
    generate_tree(temp.path);
    services::AdoptedRoot adopted;
    std::size_t listed = 0, json_bytes = 0;
    std::vector<double> list_times, json_times, find_times;
    run_find(temp.path);  // warm the caches for both
    for (int round = 0; round < kRounds; ++round) {
        // listed is overwritten every round, so the printed count comes from the last round.
        list_times.push_back(seconds([&] { listed = services::folder_list(temp.path, adopted)->size(); }));
        json_times.push_back(seconds([&] {
            // This timing includes a second full listing plus serialisation, so the JSON ratio
            // covers both.
            json_bytes = nlohmann::ordered_json(*services::folder_list(temp.path, adopted)).dump().size();
        }));
        find_times.push_back(seconds([&] { run_find(temp.path); }));
    }
    double list = median(list_times), json = median(json_times), find = median(find_times);
    std::printf("folder_list vs find over %zu books (%zu bytes of JSON), median of %d rounds\n", listed,
                json_bytes, kRounds);
    // The 1.20 target is only printed; main returns 0 whatever the ratio.
    std::printf("folder_list            %8.2f ms   find %8.2f ms   ratio %.2f (target <= 1.20)\n", list * 1e3,
                find * 1e3, list / find);
    std::printf("folder_list + JSON     %8.2f ms   find %8.2f ms   ratio %.2f\n", json * 1e3, find * 1e3,
                json / find);
    return 0;
}
