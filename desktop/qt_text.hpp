#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zantrel {

// The catalogue's text for a key in the window's current language.
using CatalogueText = std::function<QString(const char* key)>;

// Conversions between the catalogue's UTF-8 texts, paths and the toolkit's strings.
inline QString qs(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Windows keeps paths in UTF-16 and the toolkit's strings are UTF-16: no conversion at all.
// Elsewhere paths are bytes, taken as UTF-8.
inline std::filesystem::path path_from_qstring(const QString& text) {
#ifdef _WIN32
    return std::filesystem::path(text.toStdWString());
#else
    return std::filesystem::path(text.toStdString());
#endif
}

inline QString path_to_qstring(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.wstring());
#else
    return QString::fromStdString(path.string());
#endif
}

// `text` with every "{name}" marker replaced by `value`.
inline std::string fill(std::string text, std::string_view marker, std::string_view value) {
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
    }
    return text;
}

}  // namespace zantrel
