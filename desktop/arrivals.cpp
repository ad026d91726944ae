#include "desktop/arrivals.hpp"

#include <exception>
#include <utility>

#include "base/failures.hpp"
#include "base/path_text.hpp"

namespace zantrel {

Arrivals::Arrivals(PasteFunction paste, CopyFunction copy)
    : paste_(std::move(paste)), copy_(std::move(copy)) {}

void Arrivals::set_owner(std::uintptr_t owner) {
    MutexLock lock(paste_lock_);
    owner_hwnd_ = owner;
}

PasteResult Arrivals::receive(const std::filesystem::path& path) {
    PasteResult result = PasteResult::because(PasteReason::auto_paste_off);
    {
        MutexLock lock(paste_lock_);
        if (auto_paste.load()) {
            // Whatever a paste throws leaves the photo stored and answered: it was not pasted,
            // and the window must still hear of it. A photo beyond what can be opened or
            // decoded is the photo's fault; anything else (memory, a thread that can't start)
            // is the paste's.
            try {
                result = paste_(path, owner_hwnd_);
            } catch (const InvalidPhotoError&) {
                result = PasteResult::because(PasteReason::photo_unreadable);
            } catch (const OsError&) {
                result = PasteResult::because(PasteReason::photo_unreadable);
            } catch (const std::exception&) {
                result = PasteResult::because(PasteReason::tool_failed);
            }
        }
    }
    events.put({path_text(path.filename()), result, path});
    return result;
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
