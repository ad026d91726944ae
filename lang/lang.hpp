#pragma once

#include <string_view>

namespace zantrel {

inline constexpr std::string_view APP_NAME = "Zantrel";
inline constexpr std::string_view APP_ID = "Zantrel";

}  // namespace zantrel
