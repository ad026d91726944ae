#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "desktop/qt_text.hpp"

class QLabel;
class QTimer;
class QWidget;

namespace zantrel {

// How long after the last edit of the folder entry the folder is checked, in milliseconds:
// the paths typed on the way to the one meant are not complained about.
inline constexpr int FOLDER_CHECK_DELAY_MS = 300;

// What stands in the way of storing photos in a folder, as far as can be told without
// writing a photo.
enum class FolderProblem {
    none,
    no_permission,  // the folder exists and can't be written
    not_folder,     // a file stands where the folder should be
    cannot_create,  // the folder is missing and can't be made (a parent is read-only or a file)
};

// Checks the folder as the server would store into it; the empty path is the working folder.
FolderProblem check_folder(const std::filesystem::path& folder);

// Why the folder couldn't be shown in the file manager: the catalogue key of the sentence,
// and the system's message, where there is one, to show below it.
struct OpenFailure {
    const char* key;
    QString detail;
};

// Creates the folder with its parents where it is missing, then shows it through `open`
// (which throws OsError when no file manager can be started).
std::optional<OpenFailure> open_photo_folder(
    std::filesystem::path folder, const std::function<void(const std::filesystem::path&)>& open);

// The line under the folder entry that says, before any photo arrives, what is wrong with
// the folder entered; empty while the folder is fine. It keeps one line of room while empty,
// so the rows below don't move when it speaks. The window owns the label; used on the UI
// thread.
class FolderCheck {
public:
    FolderCheck(QWidget* window, CatalogueText text);
    FolderCheck(const FolderCheck&) = delete;
    FolderCheck& operator=(const FolderCheck&) = delete;

    QLabel* line() const { return line_; }
    // Checks `folder` FOLDER_CHECK_DELAY_MS from now, dropping a check still pending.
    void schedule(std::filesystem::path folder);
    // Checks it now.
    void check(const std::filesystem::path& folder);
    FolderProblem problem() const { return problem_; }
    // The line in the language now current.
    void relabel();

private:
    CatalogueText text_;
    QLabel* line_;
    QTimer* delay_;
    std::filesystem::path pending_;
    FolderProblem problem_ = FolderProblem::none;
};

}  // namespace zantrel
