// Runs the shell's folder watch on the folder given as its first argument, with the quiet period in
// milliseconds given as its second, as a process of its own that a test can pause. Prints "ready",
// then "callback" for each page callback. Answers the input line "root" with "root " and the watched
// root (or "none"), and "watch" by watching the folder again, then "watched" once the watch stands.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "services/library_folder/folder_watch.h"

using namespace lirva::services;

namespace {

// The set-up runs on a thread of its own; the root is recorded once the watch stands.
void wait_until_watched(WatchRoot& watch_root) {
    for (int i = 0; i < 20'000 && !**watch_root.lock(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: watch_probe FOLDER QUIET_MS\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::chrono::milliseconds quiet(std::stoi(argv[2]));
    WatcherSlot watcher;
    WatchRoot watch_root;
    WatchSetUp set_up;
    auto page = [](std::string_view) { std::cout << "callback" << std::endl; };
    folder_watch(folder, page, watcher, watch_root, set_up, quiet);
    wait_until_watched(watch_root);
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "root") {
            auto root = **watch_root.lock();
            std::cout << "root " << (root ? root->native() : "none") << std::endl;
        } else if (line == "watch") {
            folder_watch(folder, page, watcher, watch_root, set_up, quiet);
            wait_until_watched(watch_root);
            std::cout << "watched" << std::endl;
        }
    }
    folder_unwatch(watcher, watch_root, set_up);
    return 0;
}
