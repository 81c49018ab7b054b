#pragma once
// One thread that drives every exchange of the bridge through libcurl's multi interface, so a slow
// server holds a socket, never a worker of the runtime.
#include <curl/curl.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace lirva::services::bridge {

class TransferThread {
  public:
    TransferThread();
    // Stops and joins the thread; exchanges still under way are dropped with their completions.
    ~TransferThread();
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    // From any thread: runs the job on the transfer thread.
    void post(std::function<void()> job);
    // On the transfer thread only: drives the handle until its exchange ends, then calls done there.
    void add(CURL* easy, std::function<void(CURLcode)> done);

  private:
    struct MultiDeleter {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };

    void loop();
    bool run_posted_jobs();  // false once stopping
    void complete_finished();

    std::unique_ptr<CURLM, MultiDeleter> multi_;
    std::mutex mutex_;
    std::vector<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::unordered_map<CURL*, std::function<void(CURLcode)>> active_;
    std::thread thread_;  // last: starts once everything it uses exists
};

}  // namespace lirva::services::bridge
