#include "desktop/dialogs.hpp"

#include <QFileDialog>
#include <QMessageBox>

namespace zantrel {

Dialogs native_dialogs() {
    Dialogs dialogs;
    dialogs.error = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::critical(parent, title, text);
    };
    dialogs.ask = [](QWidget* parent, const QString& title, const QString& text) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    dialogs.choose_directory = [](QWidget* parent, const QString& title,
                                  const QString& start) -> std::optional<QString> {
        const QString picked = QFileDialog::getExistingDirectory(parent, title, start);
        if (picked.isEmpty()) return std::nullopt;
        return picked;
    };
    return dialogs;
}

}  // namespace zantrel
