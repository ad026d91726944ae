#pragma once

#include <filesystem>

namespace zantrel {

// Whether this process may create files in the existing folder `folder` (a read-only file
// system counts as no). Asks the system without writing anything where it can tell.
bool folder_writable(const std::filesystem::path& folder);

// Whether this process may create a folder in the existing folder `parent`. On Windows that
// can differ from files (the root of a drive takes new folders, not files).
bool folder_takes_folders(const std::filesystem::path& parent);

}  // namespace zantrel
