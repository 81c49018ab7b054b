#pragma once
// Empty signals from one sender to one receiver. Signals carry nothing, so those not yet taken coalesce
// into one and the channel never grows; dropping the sender closes it.
#include <chrono>
#include <memory>
#include <utility>

namespace lirva::services {

struct SignalQueue;

class SignalSender {
  public:
    explicit SignalSender(std::shared_ptr<SignalQueue> queue) : queue_(std::move(queue)) {}
    SignalSender(SignalSender&&) noexcept = default;
    SignalSender& operator=(SignalSender&&) noexcept = delete;
    ~SignalSender();
    void send();

  private:
    std::shared_ptr<SignalQueue> queue_;
};

class SignalReceiver {
  public:
    explicit SignalReceiver(std::shared_ptr<SignalQueue> queue) : queue_(std::move(queue)) {}
    enum class Outcome { signal, timed_out, closed };
    // Takes the signal; one that is pending is taken before the closing is seen.
    Outcome receive();
    Outcome receive_for(std::chrono::milliseconds limit);

  private:
    std::shared_ptr<SignalQueue> queue_;
};

std::pair<SignalSender, SignalReceiver> signal_channel();

}  // namespace lirva::services
