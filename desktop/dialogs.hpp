#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace zantrel {

// The modal dialogs the controller shows. Tests replace them so that a question or an
// error box never blocks.
struct Dialogs {
    // An error box with a title and a message; returns when the user has closed it.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> error;
    // A yes/no question; true only for yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> ask;
    // A directory chooser starting in `start`; nothing when the user cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title,
                                         const QString& start)>
        choose_directory;
};

// The toolkit's own message boxes and directory chooser.
Dialogs native_dialogs();

}  // namespace zantrel
