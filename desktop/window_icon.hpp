#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QThread>

namespace zantrel {

// The icon in the application's icon file (.ico with PNG entries, as ensure_icon_file writes
// it), every size it holds. The entries are read as PNG by name: Qt's own ICO reader lets
// the image reader guess each entry's format, and guessing loads every image-format plugin
// with its libraries (WebP, TIFF, MNG and more), which was the largest cost left on the
// start-up's path. An unreadable file or entry is left out; nothing is thrown.
QIcon icon_from_ico_file(const std::filesystem::path& path);

// The entries of the icon file as images, without the pixmaps that only the UI thread may
// make, so that any thread can read the file.
std::vector<QImage> images_from_ico_file(const std::filesystem::path& path);

// The window icon, made while the window is built. On a first start ensure_icon_file draws
// the logo and writes the icon file, about half of that start's processor time. Here it runs
// on a thread of its own, started once the settings folder is in place; the window takes the
// drawn images as soon as they exist, while the encoding and writing of the file go on beside
// the rest of the start-up. An existing file is read on that thread too. take() gives the
// icon, empty when anything failed, which never stops the start; the thread is waited for
// when the object goes. Made and taken on the UI thread.
class WindowIconJob {
public:
    WindowIconJob();
    ~WindowIconJob();
    WindowIconJob(const WindowIconJob&) = delete;
    WindowIconJob& operator=(const WindowIconJob&) = delete;

    // The icon, the first time (empty after that); waits for the images only, never for
    // the file to be written.
    QIcon take();

private:
    bool taken_ = false;
    std::promise<std::vector<QImage>> images_;  // empty when there are none
    // A thread of Qt's own: Qt's image IO loads plugins, which crashed inside Qt Core in the
    // Windows build when done on a std::thread.
    std::unique_ptr<QThread> thread_;
};

}  // namespace zantrel
