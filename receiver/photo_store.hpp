#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "base/failures.hpp"

namespace zantrel {

// The largest photo accepted, 25 MiB.
inline constexpr std::size_t MAX_PHOTO_BYTES = 26'214'400;

// The most pixels (width x height) an accepted photo may have; exactly this many is fine.
inline constexpr std::int64_t MAX_PHOTO_PIXELS = 80'000'000;

// Accepted formats: the image library's format name -> extension of the stored file.
// Complete once init_receiver() has run; only read afterwards.
const std::map<std::string, std::string>& FORMATS();

// Adds HEIF support when our HEIF plugin loads; call once at program start, after the
// QCoreApplication exists and before any server exists. Looks for the plugin in "plugins"
// beside the executable. Returns whether HEIF is now accepted.
bool init_receiver();
// The same with the folder that holds "imageformats/" given (tests, other layouts).
bool init_receiver(const std::filesystem::path& plugin_root);

// Why a checked photo could not be stored, as the user can mend it.
enum class SaveProblem {
    no_permission,  // the folder (or its file system) can't be written
    not_folder,     // a file, not a folder, stands where the folder should be
    disk_full,      // no space left on the folder's disk
    cannot_create,  // the missing folder, or one of its parents, could not be created
    write_failed,   // any other failure of the system while writing
};

// A checked photo that could not be stored in `folder`; the message is the system's.
class SaveError : public OsError {
public:
    SaveError(SaveProblem problem, std::filesystem::path folder, const OsError& cause)
        : OsError(cause.what(), cause.code()), problem_(problem), folder_(std::move(folder)) {}
    SaveProblem problem() const noexcept { return problem_; }
    const std::filesystem::path& folder() const noexcept { return folder_; }

private:
    SaveProblem problem_;
    std::filesystem::path folder_;
};

// The problem that a failure's code names; `creating` when it came while the folder was
// being made, where every cause other than a file in the way is "can't be created".
SaveProblem save_problem(const std::error_code& code, bool creating);

// Checks an upload and stores it atomically in `folder`; returns the stored file's path.
// Throws InvalidPhotoError (fixed message for the phone) or SaveError.
std::filesystem::path save_photo(std::string_view data, std::string_view content_type,
                                 const std::filesystem::path& folder);

// The checks of save_photo after the declared type and size: identification, format and
// pixel count, integrity. Stores nothing. Returns the extension for the stored file, or
// throws InvalidPhotoError. Thread-safe.
std::string check_photo(std::string_view data);

// Removes the temporary files of uploads that were being written when an earlier run ended
// (a crash, a power cut): files in `folder` named like save_photo's temporary files and last
// changed more than STALE_RECEIVING_AGE before `started`. They are never a finished photo.
// A missing or unreadable folder is left alone; nothing is thrown.
inline constexpr std::chrono::seconds STALE_RECEIVING_AGE{60};
void remove_stale_uploads(const std::filesystem::path& folder,
                          std::filesystem::file_time_type started);

}  // namespace zantrel
