/*
 * Each put and take holds the mutex throughout, so handler threads can add while the poll removes
 * the oldest.
 */
#include "desktop/events.hpp"

#include <utility>

namespace zantrel {

void EventQueue::put(PhotoEvent event) {
    MutexLock lock(mutex_);
    items_.push_back(std::move(event));
}

std::optional<PhotoEvent> EventQueue::take() {
    MutexLock lock(mutex_);
    if (items_.empty()) return std::nullopt;
    PhotoEvent event = std::move(items_.front());
    items_.pop_front();
    return event;
}

}  // namespace zantrel
