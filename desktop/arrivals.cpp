#include "desktop/arrivals.hpp"

#include <exception>
#include <utility>

#include "base/path_text.hpp"

namespace zantrel {

Arrivals::Arrivals(PasteFunction paste, PasteFunction copy)
    : paste_(std::move(paste)), copy_(std::move(copy)) {}

void Arrivals::set_owner(std::uintptr_t owner) {
    MutexLock lock(paste_lock_);
    owner_hwnd_ = owner;
}

bool Arrivals::receive(const std::filesystem::path& path) {
    bool pasted = false;
    {
        MutexLock lock(paste_lock_);
        if (auto_paste.load()) {
            // Whatever a paste throws (a photo beyond the memory at hand, a thread that can't
            // start) leaves the photo stored and answered: it was not pasted, and the window
            // must still hear of it.
            try {
                pasted = paste_(path, owner_hwnd_);
            } catch (const std::exception&) {
                pasted = false;
            }
        }
    }
    events.put({path_text(path.filename()), pasted, path});
    return pasted;
}

bool Arrivals::copy(const std::filesystem::path& path) {
    MutexLock lock(paste_lock_);
    try {
        return copy_(path, owner_hwnd_);
    } catch (const std::exception&) {
        // Moved away since, or beyond what can be opened: the photo simply isn't copied.
        return false;
    }
}

}  // namespace zantrel
