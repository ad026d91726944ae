#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>

#include "desktop/events.hpp"
#include "desktop/qt_text.hpp"

class QLabel;

namespace zantrel {

// What the status line says of a stored photo: pasted, or why not, with the tool to install
// where a tool is missing or failed. Auto-paste switched off keeps the plain "saved" text.
QString photo_status(const CatalogueText& text, const PhotoEvent& event);

// What the status line says of a photo that could not be stored: the reason and the folder.
QString save_failed_status(const CatalogueText& text, const SaveFailedEvent& event);

// A folder as the user reads it: the system's separators, and the working folder for the
// empty path (where an empty folder entry stores photos).
QString folder_display(const std::filesystem::path& folder);

// The status line: what the application is doing, and what became of the latest photo. Each
// text is in the window's language at the time it is set and stays so until the next one;
// each is announced to screen readers. Used on the UI thread.
class StatusLine {
public:
    StatusLine(QLabel* label, CatalogueText text) : label_(label), text_(std::move(text)) {}

    void show_key(const char* key) { show(text_(key)); }
    // The server could not listen on `port`.
    void show_not_running(std::uint16_t port);
    void show_photo(const PhotoEvent& event) { show(photo_status(text_, event)); }
    void show_save_failed(const SaveFailedEvent& event) { show(save_failed_status(text_, event)); }

private:
    void show(const QString& line);

    QLabel* label_;
    CatalogueText text_;
};

}  // namespace zantrel
