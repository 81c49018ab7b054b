#pragma once
// A call that reads a path where a FIFO lies, run so that a call stuck on it fails the test rather than
// holding it for good.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>

namespace lirva::testing {

inline bool make_fifo(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    return ::mkfifo(path.c_str(), 0600) == 0;
}

// The call's answer, or nothing when it has not returned within a generous bound. The FIFO is then
// removed and a writer opened and closed on it, which lets a reader stuck on it go, so that the test
// ends and reports.
template <class Call>
auto answer_beside_fifo(const std::filesystem::path& fifo, Call call) -> std::optional<decltype(call())> {
    auto answer = std::async(std::launch::async, call);
    if (answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return answer.get();
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    std::filesystem::remove(fifo);
    if (writer >= 0) ::close(writer);
    return std::nullopt;
}

}  // namespace lirva::testing
