#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace zantrel {

// The largest photo accepted, 25 MiB.
inline constexpr std::size_t MAX_PHOTO_BYTES = 26'214'400;

// Accepted formats: the image library's format name -> extension of the stored file.
// Complete once init_receiver() has run; only read afterwards.
const std::map<std::string, std::string>& FORMATS();

// Adds HEIF support when our HEIF plugin loads; call once at program start, before any
// server exists. Returns whether HEIF is now accepted.
bool init_receiver();

// Checks an upload and stores it atomically in `folder`; returns the stored file's path.
// Throws InvalidPhotoError (fixed message for the phone) or OsError.
std::filesystem::path save_photo(std::string_view data, std::string_view content_type,
                                 const std::filesystem::path& folder);

}  // namespace zantrel
