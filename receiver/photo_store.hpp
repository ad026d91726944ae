#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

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

// Checks an upload and stores it atomically in `folder`; returns the stored file's path.
// Throws InvalidPhotoError (fixed message for the phone) or OsError.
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
