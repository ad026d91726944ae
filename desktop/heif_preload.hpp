#pragma once

#include <memory>

#include <QThread>

namespace zantrel {

// Loading our HEIF plugin with libheif and its codec libraries is the largest single cost of
// the start-up. It runs on a thread of its own while the window is built; the server is
// created only once it has ended (finish_heif_preload), so that HEIF is among the accepted
// formats before the first upload can arrive. One object for the run, made right after the
// QApplication; it waits for the thread when it goes, if nothing did before.
class HeifPreload {
public:
    HeifPreload();
    ~HeifPreload();
    HeifPreload(const HeifPreload&) = delete;
    HeifPreload& operator=(const HeifPreload&) = delete;

private:
    friend void finish_heif_preload();
    // A thread of Qt's own: Qt's plugin loading on a thread it didn't start (std::thread)
    // crashed inside Qt Core in the Windows build.
    std::unique_ptr<QThread> thread_;
};

// Waits for the loading to end; returns at once when none was started or it was waited for.
// Call on the thread that made the HeifPreload.
void finish_heif_preload();

}  // namespace zantrel
