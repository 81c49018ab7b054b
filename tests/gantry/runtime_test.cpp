#include "gantry/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/panic.h"

namespace {

using namespace std::chrono_literals;

// Only a guard against hanging the suite when the pool is broken; no test measures time.
constexpr auto hang_guard = 60s;

// Waits until count threads have arrived, or gives up after the guard.
class Rendezvous {
  public:
    explicit Rendezvous(std::size_t count) : left_(count) {}
    bool arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (left_ > 0 && --left_ == 0) all_.notify_all();
        return all_.wait_for(lock, hang_guard, [this] { return left_ == 0; });
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return all_.wait_for(lock, hang_guard, [this] { return left_ == 0; });
    }
    void arrive() {
        std::lock_guard lock(mutex_);
        if (left_ > 0 && --left_ == 0) all_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable all_;
    std::size_t left_;
};

// Records panic messages instead of printing them, and puts the previous hook back afterwards.
class PanicRecorder {
  public:
    PanicRecorder() : previous_(base::take_panic_hook()) {
        base::set_panic_hook([this](const base::PanicInfo& info) {
            std::lock_guard lock(mutex_);
            messages_.push_back(info.message.value_or("<none>"));
        });
    }
    ~PanicRecorder() { base::set_panic_hook(previous_); }
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        auto copy = messages_;
        std::sort(copy.begin(), copy.end());
        return copy;
    }

  private:
    base::PanicHook previous_;
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

std::size_t worker_count() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }

TEST(Runtime, EveryWorkerSurvivesAPanickingTask) {
    PanicRecorder recorder;
    gantry::Runtime runtime;
    const std::size_t workers = worker_count();

    // Each worker takes one task that panics, held together so that no worker is left out.
    Rendezvous panicking(workers);
    Rendezvous panicked(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        runtime.spawn([&] {
            panicking.arrive_and_wait();
            panicked.arrive();
            base::panic("task failed");
        });
    }
    ASSERT_TRUE(panicked.wait());

    // Then every worker must still be there to take one of these at the same time.
    Rendezvous after(workers);
    std::atomic<std::size_t> met{0};
    Rendezvous done(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        runtime.spawn([&] {
            if (after.arrive_and_wait()) ++met;
            done.arrive();
        });
    }
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(met.load(), workers);
    EXPECT_EQ(recorder.messages(), std::vector<std::string>(workers, "task failed"));
}

TEST(Runtime, AnEscapingExceptionIsContainedAsAPanic) {
    PanicRecorder recorder;
    {
        gantry::ThreadPool pool(1, "test-pool");
        pool.post([] { throw std::runtime_error("socket closed"); });
        pool.post([] {});
    }
    EXPECT_EQ(recorder.messages(), std::vector<std::string>{"socket closed"});
}

TEST(Runtime, BlockingJobsDoNotHoldUpTasks) {
    gantry::Runtime runtime;
    // More blocking waits than the blocking pool has threads, all waiting for a task to let them go.
    constexpr std::size_t waits = 40;
    Rendezvous gate(1);
    Rendezvous released(waits);
    std::atomic<std::size_t> went_through{0};
    for (std::size_t i = 0; i < waits; ++i) {
        runtime.spawn_blocking([&] {
            if (gate.wait()) ++went_through;
            released.arrive();
        });
    }
    // Tasks still run, side by side, while the blocking pool is full.
    Rendezvous pair(2);
    for (int i = 0; i < 2; ++i) {
        runtime.spawn([&] {
            if (pair.arrive_and_wait()) gate.arrive();
        });
    }
    ASSERT_TRUE(released.wait());
    EXPECT_EQ(went_through.load(), waits);
}

TEST(Runtime, ShutdownDrainsTasksAndTheWaitsTheyHandOverThenDropsLaterOnes) {
    gantry::Runtime runtime;
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; ++i)
        runtime.spawn([&] {
            ++ran;
            runtime.spawn_blocking([&] { ++ran; });
        });
    runtime.shutdown();
    EXPECT_EQ(ran.load(), 200);
    // A job that comes too late is destroyed at once, never run.
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watched = witness;
    runtime.spawn([&ran, witness = std::move(witness)] { ++ran; });
    EXPECT_TRUE(watched.expired());
    runtime.shutdown();
    EXPECT_EQ(ran.load(), 200);
}

TEST(ThreadPool, FinishesQueuedJobsBeforeItEnds) {
    std::atomic<int> ran{0};
    {
        gantry::ThreadPool pool(2, "test-pool");
        for (int i = 0; i < 500; ++i) pool.post([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 500);
}

TEST(ThreadPool, AJobMayPostMoreWorkWhileThePoolEnds) {
    std::atomic<int> ran{0};
    {
        gantry::ThreadPool pool(1, "test-pool");
        pool.post([&] {
            pool.post([&] { ++ran; });
            ++ran;
        });
    }
    EXPECT_EQ(ran.load(), 2);
}

}  // namespace
