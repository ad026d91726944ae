#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace zantrel {

// The name the application shows, and the id that names its folders and entries.
inline constexpr std::string_view APP_NAME = "Zantrel";
inline constexpr std::string_view APP_ID = "Zantrel";

// One language's texts by key, and the catalogue by language code ("vi", "en").
using TextTable = std::map<std::string, std::string, std::less<>>;
using Catalogue = std::map<std::string, TextTable, std::less<>>;

// Every text that the window, its dialogs and the tray show, in both languages.
// Texts with a placeholder ("{port}", "{detail}", "{name}", "{address}") are filled by the
// caller.
extern const Catalogue STRINGS;

// The languages offered in the picker, in the order shown: (code, display name).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> LANGUAGE_NAMES{{
    {"vi", "Ti\u1EBFng Vi\u1EC7t"},
    {"en", "English"},
}};

// The text for `key` in `lang`. An unknown language falls back to Vietnamese, a key that
// the chosen table lacks to its Vietnamese text, and a key that no table holds to itself.
std::string tr(std::string_view lang, std::string_view key);

}  // namespace zantrel
