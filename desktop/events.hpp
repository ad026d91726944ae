#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/thread_annotations.hpp"
#include "desktop/platform/paste_result.hpp"
#include "receiver/photo_store.hpp"

namespace zantrel {

// A photo that a handler thread stored: its file name, whether it was pasted and why not,
// and where it lies, for the row of recent arrivals.
struct PhotoEvent {
    std::string name;
    PasteResult paste;
    std::filesystem::path path;

    bool pasted() const { return paste.pasted(); }
};

// A checked photo that could not be stored: why, and in which folder.
struct SaveFailedEvent {
    SaveProblem problem = SaveProblem::write_failed;
    std::filesystem::path folder;
};

// The pairing page was served to a phone with the right token: the phone's IPv4 address.
struct PageOpenedEvent {
    std::string peer;
};

// First-in-first-out queue from the handler threads (many producers) to the UI thread's
// poll (one consumer).
template <class Event>
class FifoQueue {
public:
    void put(Event event) {
        MutexLock lock(mutex_);
        items_.push_back(std::move(event));
    }
    // The oldest event, or nothing when the queue is empty; never waits.
    std::optional<Event> take() {
        MutexLock lock(mutex_);
        if (items_.empty()) return std::nullopt;
        Event event = std::move(items_.front());
        items_.pop_front();
        return event;
    }

private:
    Mutex mutex_;
    std::deque<Event> items_ GUARDED_BY(mutex_);
};

using EventQueue = FifoQueue<PhotoEvent>;
using PageOpenedQueue = FifoQueue<PageOpenedEvent>;
using SaveFailedQueue = FifoQueue<SaveFailedEvent>;

}  // namespace zantrel
