#pragma once

#include <deque>
#include <optional>
#include <string>

#include "base/thread_annotations.hpp"

namespace zantrel {

// A photo that a handler thread stored: its file name and whether it was pasted.
struct PhotoEvent {
    std::string name;
    bool pasted = false;
};

// First-in-first-out queue from the handler threads (many producers) to the UI thread's
// poll (one consumer).
class EventQueue {
public:
    void put(PhotoEvent event);
    // The oldest event, or nothing when the queue is empty; never waits.
    std::optional<PhotoEvent> take();

private:
    Mutex mutex_;
    std::deque<PhotoEvent> items_ GUARDED_BY(mutex_);
};

}  // namespace zantrel
