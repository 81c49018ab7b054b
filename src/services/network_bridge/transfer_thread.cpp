/*
 * Runs one loop thread that repeatedly runs posted jobs, lets libcurl move every added transfer,
 * hands finished ones to their completions and then polls for activity. post is the entry for
 * other threads: it queues under the mutex and wakes the poll. add and active_ are used only on
 * the loop thread, and by the destructor after the join. The destructor sets stopping_, wakes and
 * joins the thread, then detaches every remaining handle without calling its completion.
 */
#include "services/network_bridge/transfer_thread.h"

#include <string>

#include "base/log.h"
#include "base/panic.h"
#include "services/network_bridge/client.h"

namespace lirva::services::bridge {
namespace {

// The longest the thread sleeps when nothing happens; libcurl shortens it for its own timers.
constexpr int kIdlePollMs = 1000;

CURLM* new_multi() {
    init_curl_once();
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) base::panic("cannot create the network bridge's transfer handle");
    return multi;
}

// A completion that throws ends only its own call, never the thread that serves every call.
void run_contained(const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& e) {
        base::log_warning("network_bridge", std::string("a transfer's completion failed: ") + e.what());
    } catch (...) {
        base::log_warning("network_bridge", "a transfer's completion failed");
    }
}

}  // namespace

TransferThread::TransferThread()
    : multi_(new_multi()), thread_([this] { base::catch_panic([this] { loop(); }); }) {}

TransferThread::~TransferThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Without the wakeup, the join could wait out a whole idle poll.
    curl_multi_wakeup(multi_.get());
    thread_.join();
    for (auto& [easy, done] : active_) curl_multi_remove_handle(multi_.get(), easy);
    active_.clear();
}

void TransferThread::post(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    curl_multi_wakeup(multi_.get());
}

void TransferThread::add(CURL* easy, std::function<void(CURLcode)> done) {
    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
        // A handle that libcurl refuses gets its completion at once, with CURLE_FAILED_INIT.
        done(CURLE_FAILED_INIT);
        return;
    }
    active_.emplace(easy, std::move(done));
}

void TransferThread::loop() {
    while (run_posted_jobs()) {
        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        complete_finished();
        curl_multi_poll(multi_.get(), nullptr, 0, kIdlePollMs, nullptr);
    }
}

bool TransferThread::run_posted_jobs() {
    std::vector<std::function<void()>> jobs;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return false;
        // Jobs run outside the lock, so a job may call post itself.
        jobs.swap(jobs_);
    }
    for (const auto& job : jobs) run_contained(job);
    return true;
}

void TransferThread::complete_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        // The handle leaves the multi handle, and its entry is erased, before its completion runs,
        // so the completion can add the same handle again for the next hop.
        curl_multi_remove_handle(multi_.get(), easy);
        const auto found = active_.find(easy);
        if (found == active_.end()) continue;
        auto done = std::move(found->second);
        active_.erase(found);
        run_contained([&] { done(code); });
    }
}

}  // namespace lirva::services::bridge
