#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/thread_annotations.hpp"
#include "desktop/events.hpp"

namespace zantrel {

// Pastes a stored photo into the active window, naming the owner window; says whether it
// was pasted, and why not.
using PasteFunction =
    std::function<PasteResult(const std::filesystem::path&, std::uintptr_t owner)>;
// Puts a stored photo on the clipboard only; true when the clipboard took it.
using CopyFunction = std::function<bool(const std::filesystem::path&, std::uintptr_t owner)>;

// What the handler threads share with the controller: the auto-paste choice, the paste lock
// with what runs under it, and the queues to the UI thread's poll. Handler threads and copy
// jobs hold it by shared_ptr, so a photo that arrives while the application ends never
// reaches a destroyed controller.
//
// Locks: `paste_lock_` is held for a whole paste or copy, since the clipboard and the
// keystroke belong to the whole desktop: pastes of photos that arrive together run one after
// the other, and a copy never lands between a paste's copy and its keystroke. It guards the
// owner window and the two clipboard functions. `auto_paste` is atomic, written on the UI
// thread; each queue has a lock of its own and is never waited on.
class Arrivals {
public:
    // `paste` puts a photo on the clipboard and sends the keystroke; `copy` only puts it on
    // the clipboard.
    Arrivals(PasteFunction paste, CopyFunction copy);

    // The native handle of the window, which names the clipboard's owner on Windows.
    void set_owner(std::uintptr_t owner);

    // A stored photo, on its handler thread: pasted under the lock when auto-paste is on, then
    // its event queued for the poll with the paste's result. Whatever the paste throws counts
    // as a failed paste.
    PasteResult receive(const std::filesystem::path& path);

    // The photo on the clipboard again, under the lock; true when copied. Whatever the copy
    // throws counts as not copied.
    bool copy(const std::filesystem::path& path);

    // The auto-paste choice as the handler threads read it, once per photo under the lock.
    std::atomic<bool> auto_paste{true};
    // Photos stored, pages served and photos that could not be stored, from the handler
    // threads to the UI thread's poll.
    EventQueue events;
    PageOpenedQueue openings;
    SaveFailedQueue save_failures;

private:
    Mutex paste_lock_;
    std::uintptr_t owner_hwnd_ GUARDED_BY(paste_lock_) = 0;
    const PasteFunction paste_ GUARDED_BY(paste_lock_);
    const CopyFunction copy_ GUARDED_BY(paste_lock_);
};

}  // namespace zantrel
