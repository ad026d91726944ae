#pragma once

#include <filesystem>

namespace zantrel {

// Whether this process may create files in the existing folder `folder` (a read-only file
// system counts as no). Asks the system without writing anything where it can tell.
bool folder_writable(const std::filesystem::path& folder);

}  // namespace zantrel
