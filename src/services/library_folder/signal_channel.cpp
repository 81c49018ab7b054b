/*
 * Implements the one-slot signal channel: the sender and the receiver share a SignalQueue whose
 * pending and closed flags sit under one mutex and are announced on one condition variable. send()
 * sets pending, the sender's destructor sets closed, and both receive calls go through take(),
 * which reports a pending signal before the closing.
 */
#include "services/library_folder/signal_channel.h"

#include <condition_variable>
#include <mutex>

namespace lirva::services {

struct SignalQueue {
    std::mutex mutex;
    std::condition_variable changed;
    bool pending = false;
    bool closed = false;

    // Waits until a signal or the closing arrives, or until the wait gives up (timed out).
    template <class Wait>
    SignalReceiver::Outcome take(Wait wait) {
        std::unique_lock lock(mutex);
        // receive() hands take() a wait that always answers true, so only receive_for() can yield
        // timed_out.
        if (!wait(lock, [this] { return pending || closed; })) return SignalReceiver::Outcome::timed_out;
        if (!pending) return SignalReceiver::Outcome::closed;
        pending = false;
        return SignalReceiver::Outcome::signal;
    }
};

SignalSender::~SignalSender() {
    if (!queue_) return;  // moved from
    {
        std::lock_guard lock(queue_->mutex);
        queue_->closed = true;
    }
    queue_->changed.notify_all();
}

void SignalSender::send() {
    {
        std::lock_guard lock(queue_->mutex);
        // Sends repeated before a take only set the flag again, so they leave a single signal.
        queue_->pending = true;
    }
    queue_->changed.notify_all();
}

SignalReceiver::Outcome SignalReceiver::receive() {
    return queue_->take([this](auto& lock, auto ready) {
        queue_->changed.wait(lock, ready);
        return true;
    });
}

SignalReceiver::Outcome SignalReceiver::receive_for(std::chrono::milliseconds limit) {
    return queue_->take(
        [this, limit](auto& lock, auto ready) { return queue_->changed.wait_for(lock, limit, ready); });
}

std::pair<SignalSender, SignalReceiver> signal_channel() {
    auto queue = std::make_shared<SignalQueue>();
    return {SignalSender(queue), SignalReceiver(queue)};
}

}  // namespace lirva::services
