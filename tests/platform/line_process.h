#pragma once
// A helper program run as a process of its own, talked to in lines through its standard input and
// output; a test can pause it (the system keeps queueing what it would read) and resume it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace lirva::testing {

class LineProcess {
  public:
    explicit LineProcess(std::vector<std::string> args) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = base::UniqueFd(in[1]);
        output_ = base::UniqueFd(out[0]);
    }
    ~LineProcess() {
        input_.reset();  // the end of its input ends it
        ::kill(pid_, SIGCONT);
        ::waitpid(pid_, nullptr, 0);
    }
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;

    // Returns once the process is stopped, so nothing that follows is read before it resumes.
    void pause() {
        ::kill(pid_, SIGSTOP);
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOWAIT);
    }
    void resume() { ::kill(pid_, SIGCONT); }
    pid_t pid() const { return pid_; }

    void send_line(const std::string& line) {
        std::string text = line + '\n';
        if (::write(input_.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("write");
    }

    // The first line starting with `prefix`, skipping the others; empty after `patience`.
    std::optional<std::string> wait_for_line(const std::string& prefix,
                                             std::chrono::milliseconds patience = std::chrono::seconds(20)) {
        auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (line.starts_with(prefix)) return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable{output_.get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buffer[65536];
            ssize_t got = ::read(output_.get(), buffer, sizeof buffer);
            if (got <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

  private:
    pid_t pid_;
    base::UniqueFd input_, output_;
    std::string pending_;
};

// Creates more files in folder than the system queues changes for one watcher.
inline void overflow_change_queue(const std::filesystem::path& folder) {
    int limit = 16384;
    if (FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(f, "%d", &limit) != 1) limit = 16384;
        std::fclose(f);
    }
    for (int i = 0; i < limit + 1000; ++i)
        base::UniqueFd(::open((folder / std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
}

}  // namespace lirva::testing
