/*
 * Judges whether a folder can take photos, creates and opens it on request, and keeps a warning
 * line current while its path is edited. Edits go through schedule() to a single-shot timer whose
 * timeout runs check(), which stores the result and has relabel() turn it into text. In this code
 * only open_photo_folder() creates folders.
 */
#include "desktop/photo_folder.hpp"

#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <system_error>

#include "base/failures.hpp"
#include "desktop/accessibility.hpp"
#include "desktop/folder_access.hpp"
#include "desktop/ui_guard.hpp"
#include "desktop/window.hpp"

namespace zantrel {

namespace fs = std::filesystem;

namespace {

// A red dark enough to be read on the window's light grey (more than 4.5:1).
inline constexpr QRgb PROBLEM_COLOUR = qRgb(0xa4, 0x1e, 0x1e);

// Null means there is nothing to say: relabel() shows it as an empty line and measures only the
// three problems that have a key.
const char* problem_key(FolderProblem problem) {
    switch (problem) {
        case FolderProblem::no_permission:
            return "folder_no_permission";
        case FolderProblem::not_folder:
            return "folder_not_folder";
        case FolderProblem::cannot_create:
            return "folder_cannot_create";
        case FolderProblem::none:
            break;
    }
    return nullptr;
}

}  // namespace

FolderProblem check_folder(const fs::path& folder) {
    const fs::path path = folder.empty() ? fs::path(".") : folder;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) return FolderProblem::not_folder;
        return folder_writable(path) ? FolderProblem::none : FolderProblem::no_permission;
    }
    // Missing: the nearest folder that exists above it must take the new ones. (A parent
    // that is a file reads as missing below it, and then as no folder.)
    fs::path parent = fs::absolute(path, ec);
    // Climbs until something exists. With only /a present, /a/b/c steps to /a/b and then to /a,
    // which alone decides. Running out of parents, an unknown status, or a parent that is a file
    // or takes no folders all end in cannot_create.
    while (!ec && parent.has_relative_path()) {
        parent = parent.parent_path();
        const fs::file_status above = fs::status(parent, ec);
        if (!fs::exists(above)) {
            // A missing path may set ec too, which would end the loop, so it is cleared to go on
            // climbing. An unknown status leaves ec set and stops the climb.
            if (fs::status_known(above)) ec.clear();
            continue;
        }
        if (fs::is_directory(above) && folder_takes_folders(parent)) return FolderProblem::none;
        break;
    }
    return FolderProblem::cannot_create;
}

std::optional<OpenFailure> open_photo_folder(fs::path folder,
                                             const std::function<void(const fs::path&)>& open) {
    // An empty folder text names the current directory, as it does for the server.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    // An error in this test reads as "not there", which leaves create_directories() to report the
    // cause.
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
        return OpenFailure{"open_not_folder", {}};
    fs::create_directories(folder, ec);
    if (ec) {
        // A file in place of a parent, as in /a/file/photos, gets past the test above because the
        // full path merely looks missing.
        const bool file_in_way = ec == std::errc::not_a_directory || ec == std::errc::file_exists;
        return OpenFailure{file_in_way ? "open_not_folder" : "open_cannot_create",
                           qs(ec.message())};
    }
    try {
        open(folder);
    } catch (const OsError& failure) {
        return OpenFailure{"open_no_file_manager", qs(failure.what())};
    }
    return std::nullopt;
}

FolderCheck::FolderCheck(QWidget* window, CatalogueText text)
    : text_(std::move(text)), line_(new WrappingLabel(TEXT_WRAP)), delay_(new QTimer(window)) {
    line_->setObjectName("folder_problem");
    QPalette colours = line_->palette();
    colours.setColor(QPalette::WindowText, QColor(PROBLEM_COLOUR));
    line_->setPalette(colours);
    delay_->setSingleShot(true);
    delay_->setInterval(FOLDER_CHECK_DELAY_MS);
    // The callback holds `this` while the timer belongs to the window, so this object must still
    // exist whenever the timer fires.
    QObject::connect(delay_, &QTimer::timeout, window, guarded([this] { check(pending_); }));
}

void FolderCheck::schedule(fs::path folder) {
    pending_ = std::move(folder);
    // Starting a running timer restarts it: edits at 0 and 200 ms give one check, at 500 ms, of
    // the later folder.
    delay_->start();
}

void FolderCheck::check(const fs::path& folder) {
    // A direct check also cancels the pending one, which could otherwise replace this result with
    // that of an older path.
    delay_->stop();
    const FolderProblem found = check_folder(folder);
    const bool changed = found != problem_;
    problem_ = found;
    relabel();
    // Announced after relabel() so the line already holds the new text, and only on a change, so
    // repeated checks of the same problem stay quiet.
    if (changed && found != FolderProblem::none) announce(line_);
}

void FolderCheck::relabel() {
    const char* key = problem_key(problem_);
    line_->setText(key ? text_(key) : QString());
    // The room of the longest of its texts in this language, whether it speaks or not.
    int room = line_->fontMetrics().lineSpacing();
    for (FolderProblem problem :
         {FolderProblem::no_permission, FolderProblem::not_folder, FolderProblem::cannot_create}) {
        const QRect lines = line_->fontMetrics().boundingRect(
            QRect(0, 0, TEXT_WRAP, QWIDGETSIZE_MAX), Qt::TextWordWrap, text_(problem_key(problem)));
        room = std::max(room, lines.height());
    }
    // Set again at each relabel, since another language can wrap to a different number of lines.
    line_->setMinimumHeight(room);
}

}  // namespace zantrel
