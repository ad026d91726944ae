#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace zantrel {

// A yes/no question with its answers in the window's language.
struct Question {
    QString title;
    QString text;
    QString yes;
    QString no;
};

// The directory chooser: its title, the folder it starts in, and the texts of its fields and
// buttons in the window's language (the chooser that the toolkit draws itself uses them).
struct FolderChoice {
    QString title;
    QString start;
    QString look_in;
    QString folder;
    QString type;
    QString accept;
    QString cancel;
};

// The modal dialogs the controller shows. Tests replace them so that a question or an
// error box never blocks.
struct Dialogs {
    // An error box with a title and a message; returns when the user has closed it.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> error;
    // A yes/no question; true only for yes. The safe answer, no, is the default.
    std::function<bool(QWidget* parent, const Question& question)> ask;
    // A directory chooser; nothing when the user cancelled.
    std::function<std::optional<QString>(QWidget* parent, const FolderChoice& choice)>
        choose_directory;
};

// The toolkit's own message boxes and directory chooser: on Linux the one the toolkit draws
// (the desktop's own would speak the desktop's language, not the window's), elsewhere the
// system's.
Dialogs native_dialogs();

}  // namespace zantrel
