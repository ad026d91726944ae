#pragma once

// The normal form of path texts, for the per-system files behind path_text.hpp.

#include <string>

namespace zantrel {

// `text` with repeated separators and "." components dropped and no trailing separator; with
// `windows`, "/" becomes "\" and a drive ("C:") or UNC ("\\") prefix is kept as it stands.
std::string normal_form(std::string text, bool windows);

}  // namespace zantrel
