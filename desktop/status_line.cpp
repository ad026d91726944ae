/*
 * Turns the outcome of a photo into the line the user reads. Each outcome is first mapped to a
 * catalogue key, then the key's text has its placeholders filled with the photo, tool, folder or
 * port concerned. Every line reaches the label through one private method, which also announces
 * it.
 */
#include "desktop/status_line.hpp"

#include <QDir>
#include <QLabel>
#include <string>

#include "desktop/accessibility.hpp"

namespace zantrel {

namespace {

// The key for a photo that wasn't pasted. A tool with a package is one the user can
// install; the system's own parts (the Windows clipboard, the macOS pasteboard) are only
// named.
const char* not_pasted_key(const PasteResult& paste) {
    switch (paste.reason) {
        case PasteReason::pasted:
            return "saved_paste";
        case PasteReason::auto_paste_off:
            return "saved_plain";
        case PasteReason::own_window:
            return "not_pasted_own_window";
        case PasteReason::tool_missing:
            // Without a tool's name only the general failure can be told. With a name, the package
            // decides: an empty one gives "not_pasted_part_missing", any other
            // "not_pasted_tool_missing".
            if (paste.tool.empty()) return "not_pasted_failed";
            return paste.package.empty() ? "not_pasted_part_missing" : "not_pasted_tool_missing";
        case PasteReason::tool_failed:
            if (paste.tool.empty()) return "not_pasted_failed";
            return paste.package.empty() ? "not_pasted_part_failed" : "not_pasted_tool_failed";
        case PasteReason::keystroke_refused:
            return "not_pasted_refused";
        case PasteReason::photo_unreadable:
            return "not_pasted_unreadable";
    }
    // Reached only by a value outside the listed reasons. The photo is then reported with the same
    // key as when auto-paste is off.
    return "saved_plain";
}

const char* save_failed_key(SaveProblem problem) {
    switch (problem) {
        case SaveProblem::no_permission:
            return "save_no_permission";
        case SaveProblem::not_folder:
            return "save_not_folder";
        case SaveProblem::disk_full:
            return "save_disk_full";
        case SaveProblem::cannot_create:
            return "save_cannot_create";
        // A failed write shares the general text below with any value not listed.
        case SaveProblem::write_failed:
            break;
    }
    return "save_failed";
}

}  // namespace

QString photo_status(const CatalogueText& text, const PhotoEvent& event) {
    std::string line = text(not_pasted_key(event.paste)).toStdString();
    line = fill(std::move(line), "{name}", event.name);
    line = fill(std::move(line), "{tool}", event.paste.tool);
    line = fill(std::move(line), "{package}", event.paste.package);
    return qs(line);
}

QString folder_display(const std::filesystem::path& folder) {
    // A relative path resolves against the working folder, so an empty one is shown as that folder
    // instead of a blank.
    if (folder.empty()) return QDir::toNativeSeparators(QDir::currentPath());
    return QDir::toNativeSeparators(path_to_qstring(folder));
}

QString save_failed_status(const CatalogueText& text, const SaveFailedEvent& event) {
    return text(save_failed_key(event.problem))
        .replace(QStringLiteral("{folder}"), folder_display(event.folder));
}

void StatusLine::show_not_running(std::uint16_t port) {
    show(text_("port_busy").replace(QStringLiteral("{port}"), QString::number(port)));
}

void StatusLine::show(const QString& line) {
    // The text is set before the announcement, which is given only the label and not the line.
    label_->setText(line);
    announce(label_);
}

}  // namespace zantrel
