#include "desktop/open_path.hpp"

#include <QDesktopServices>
#include <QProcess>
#include <QString>
#include <QUrl>

#include "base/failures.hpp"
#include "desktop/qt_text.hpp"

namespace zantrel {

void open_path(const std::filesystem::path& folder) {
    const QString text = path_to_qstring(folder);
    // Each system's own way to show a folder: the shell on Windows, "open" on macOS,
    // xdg-open on the freedesktop.org systems.
#ifdef _WIN32
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(text)))
        throw OsError("The folder could not be opened: " + folder.string());
#else
#ifdef __APPLE__
    const QString program = QStringLiteral("open");
#else
    const QString program = QStringLiteral("xdg-open");
#endif
    if (!QProcess::startDetached(program, {text}))
        throw OsError("Could not start " + program.toStdString());
#endif
}

}  // namespace zantrel
