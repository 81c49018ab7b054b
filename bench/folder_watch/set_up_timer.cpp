// Times the shell's folder_watch on the folder given as its argument: how long the call held its
// caller (the event loop, in the shell) and how long until the watch stood. Prints both, in ms.
#include <chrono>
#include <cstdio>
#include <thread>

#include "services/library_folder/folder_watch.h"

using namespace lirva::services;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc != 2) return std::fputs("usage: folder_watch_set_up FOLDER\n", stderr), 2;
    WatcherSlot watcher;
    WatchRoot watch_root;
    WatchSetUp set_up;
    const auto start = Clock::now();
    folder_watch(
        argv[1], [](std::string_view) {}, watcher, watch_root, set_up);
    const auto returned = Clock::now();
    while (!**watch_root.lock() && Clock::now() - start < std::chrono::minutes(2))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto standing = Clock::now();
    const auto ms = [](auto span) { return std::chrono::duration<double, std::milli>(span).count(); };
    std::printf("held %.3f\nset_up %.3f\n", ms(returned - start), ms(standing - start));
    folder_unwatch(watcher, watch_root, set_up);
    return 0;
}
