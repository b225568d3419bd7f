/*
 * Queues a client's download events and runs its handlers one at a time, with the channel's mutex
 * released around each call. The first event posted while no delivery task exists queues one;
 * later events join the deque, which that task empties unless the client closes first.
 */
#include "net/HttpEvents.h"

#include <exception>
#include <string>
#include <utility>

#include "engine/services/Log.h"

namespace Engine {

namespace {

template <class F>
void Invoke(const char* what, F&& call) {
    // An exception stops here, so the caller still retakes the lock and marks a completion
    // delivered; otherwise a blocking download would wait forever.
    try {
        call();
    } catch (...) {
        Log::Error(std::string("HttpClient: the ") + what +
                   " handler failed: " + Log::ExceptionText(std::current_exception()));
    }
}

}  // namespace

void HttpClient::Channel::Drain() {
    std::unique_lock lock(mutex);
    const Channel* outer = std::exchange(delivering, this);
    while (!closing && !events.empty()) DeliverFrontLocked(lock);
    delivering = outer;
    // Cleared under the same lock hold that found the deque empty, so a later post queues a new
    // task and no event is stranded.
    draining = false;
    changed.notify_all();
}

void HttpClient::Channel::DeliverFrontLocked(std::unique_lock<std::mutex>& lock) {
    Event event = std::move(events.front());
    events.pop_front();
    detail::Delivery& job = *event.job;
    if (event.completion) {
        const HttpResult result = job.result;
        lock.unlock();
        Invoke("completion", [&] {
            if (job.onCompleted) job.onCompleted(result);
        });
        lock.lock();
        job.delivered = true;
        changed.notify_all();
    } else {
        const int64_t received = job.reportedReceived;
        const int64_t total = job.reportedTotal;
        // Cleared before the handler runs, so counts arriving meanwhile queue another event.
        // Counts of 100 and then 250 posted before delivery give one call, with 250.
        job.progressQueued = false;
        lock.unlock();
        Invoke("progress", [&] {
            if (job.onProgress) job.onProgress(received, total);
        });
        lock.lock();
    }
}

void HttpClient::Channel::PostLocked(std::shared_ptr<detail::Delivery> job, bool completion) {
    events.push_back({std::move(job), completion});
    if (draining) {
        changed.notify_all();
    } else {
        draining = true;
        detail::QueueDelivery([self = shared_from_this()] { self->Drain(); });
    }
}

void HttpClient::Channel::PostProgress(detail::Delivery& job, int64_t received, int64_t total) {
    if (!job.onProgress) return;
    std::lock_guard lock(mutex);
    job.reportedReceived = received;
    job.reportedTotal = total;
    if (closing || job.progressQueued) return;
    job.progressQueued = true;
    PostLocked(job.shared_from_this(), false);
}

void HttpClient::Channel::PostEnd(detail::Delivery& job, HttpResult result) {
    {
        std::lock_guard lock(mutex);
        job.result = std::move(result);
        job.ended = true;
        // Cleared before the completion is queued, so its handler can already start the next
        // download.
        if (current.get() == &job) current.reset();
        if (!job.onProgress && !job.onCompleted)
            job.delivered = true;  // nothing to deliver: a blocking caller may go on at once
        else if (!closing)
            PostLocked(job.shared_from_this(), true);
    }
    // After unlocking, so that a woken waiter finds the lock free.
    changed.notify_all();
}

}  // namespace Engine
