#pragma once
// A client's events and their delivery: the queue of a client's progress and completion events,
// delivered one at a time and in order, and what each download shows its client (its handlers,
// its cancel flag, its result).
//
// Threads: the transfer loop's driver posts events (PostProgress, PostEnd); a notification
// thread delivers them (Drain); the client's own calls read and wait under the channel's mutex.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/net/HttpClient.h"

namespace Engine {

namespace detail {

// Hands a delivery task to the notification threads (defined with the transfer loop).
void QueueDelivery(std::function<void()> task);

// One download as its client and its events see it; the loop's own state is in the job that
// derives from it.
struct Delivery : std::enable_shared_from_this<Delivery> {
    // Fixed before the download reaches the loop.
    HttpClient::ProgressHandler onProgress;
    HttpClient::CompletedHandler onCompleted;
    std::shared_ptr<HttpClient::Channel> channel;

    std::atomic<bool> cancelRequested{false};

    // Guarded by channel->mutex.
    int64_t reportedReceived = 0;
    int64_t reportedTotal = -1;
    bool progressQueued = false;  // a progress event of this download waits in channel->events
    bool ended = false;           // the transfer is over and the file closed; result is set
    bool delivered = false;       // the completion event has been handled
    HttpResult result;
};

}  // namespace detail

struct HttpClient::Channel : std::enable_shared_from_this<Channel> {
    struct Event {
        std::shared_ptr<detail::Delivery> job;
        bool completion;  // else progress
    };

    // Guards every field below, and the fields of this client's downloads marked as guarded by it.
    std::mutex mutex;
    // A download ended, its completion was delivered, draining became false, or an event was
    // queued while draining (for the delivery inside a blocking call).
    std::condition_variable changed;
    std::deque<Event> events;
    std::shared_ptr<detail::Delivery> current;  // the download in flight, until its transfer ends
    bool closing = false;                       // the client is being destroyed: no more events
    bool draining = false;                      // a delivery task of this client is queued or running

    // The channel whose events this thread is delivering, if any.
    static inline thread_local const Channel* delivering = nullptr;

    // On a notification thread: delivers this client's events, in order, until none is left.
    void Drain();
    // Delivers the oldest event, with the lock released while the handler runs.
    void DeliverFrontLocked(std::unique_lock<std::mutex>& lock);
    // The loop: the latest counts; queues a progress event unless one already waits.
    void PostProgress(detail::Delivery& job, int64_t received, int64_t total);
    // The loop: the download is over and its file closed. The download (and through it this
    // channel) is kept alive by the caller.
    void PostEnd(detail::Delivery& job, HttpResult result);

private:
    void PostLocked(std::shared_ptr<detail::Delivery> job, bool completion);
};

}  // namespace Engine
