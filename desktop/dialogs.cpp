/*
 * Supplies the controller's three modal dialogs as plain callables: an error box, a yes/no
 * question and a directory chooser. Each blocks its caller in a nested event loop until the user
 * answers. Closing or cancelling counts as no for a question and as an empty optional for a
 * folder.
 */
#include "desktop/dialogs.hpp"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace zantrel {

namespace {

bool ask_question(QWidget* parent, const Question& question) {
    // NoButton leaves the box without standard buttons, so only the two worded by the question
    // appear.
    QMessageBox box(QMessageBox::Question, question.title, question.text, QMessageBox::NoButton,
                    parent);
    QPushButton* yes = box.addButton(question.yes, QMessageBox::YesRole);
    QPushButton* no = box.addButton(question.no, QMessageBox::NoRole);
    // Return or a stray key press keeps things as they are; Escape and the close button too.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // For buttons added by hand the result of exec() is an opaque value, so the clicked pointer is
    // compared instead.
    return box.clickedButton() == yes;
}

std::optional<QString> choose_folder(QWidget* parent, const FolderChoice& choice) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    const QString picked = QFileDialog::getExistingDirectory(parent, choice.title, choice.start);
#else
    QFileDialog dialog(parent, choice.title, choice.start);
    // The label texts below reach only a dialog that Qt draws itself.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::LookIn, choice.look_in);
    dialog.setLabelText(QFileDialog::FileName, choice.folder);
    dialog.setLabelText(QFileDialog::FileType, choice.type);
    dialog.setLabelText(QFileDialog::Accept, choice.accept);
    dialog.setLabelText(QFileDialog::Reject, choice.cancel);
    const QString picked = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                               ? dialog.selectedFiles().constFirst()
                               : QString();
#endif
    // Both branches signal a cancelled choice by an empty string.
    if (picked.isEmpty()) return std::nullopt;
    return picked;
}

}  // namespace

Dialogs native_dialogs() {
    Dialogs dialogs;
    dialogs.error = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::critical(parent, title, text);
    };
    dialogs.ask = ask_question;
    dialogs.choose_directory = choose_folder;
    return dialogs;
}

}  // namespace zantrel
