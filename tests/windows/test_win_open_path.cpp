// Opening the photo folder with the Windows shell's default action: a file manager window
// of another process shows the folder.
#include <gtest/gtest.h>

#include <string>

#include <QGuiApplication>

#include "desktop/open_path.hpp"
#include "support/temp_dir.hpp"
#include "windows/win_test_support.hpp"

namespace zantrel::testing {
namespace {

using test::TempDir;

struct Found {
    std::wstring name;
    HWND window = nullptr;
};

// Called by EnumWindows for each top-level window; returning FALSE ends the enumeration at the
// first match. Windows of this process are passed over, so a match proves that another program
// shows the folder.
BOOL CALLBACK find_window(HWND window, LPARAM context) {
    auto* found = reinterpret_cast<Found*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    std::wstring title(512, L'\0');
    // Cuts the buffer to the characters copied; an untitled window gives an empty string, which
    // can't contain the name.
    title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), 512)));
    if (process != GetCurrentProcessId() && IsWindowVisible(window) &&
        title.find(found->name) != std::wstring::npos) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

TEST(WindowsOpenPath, TheShellShowsTheFolderInAFileManagerWindow) {
    int argc = 1;
    char name[] = "windows_system_tests";
    char* argv[] = {name, nullptr};
    // Qt keeps references to argc and argv, so both are declared first and outlive app.
    QGuiApplication app(argc, argv);
    TempDir dir;
    const fs::path folder = dir / L"\u1ea2nh Zantrel";
    fs::create_directory(folder);

    EXPECT_NO_THROW(open_path(folder));
    Found found{folder.filename().wstring()};
    // Up to 200 looks, 100 ms apart: about 20 seconds for the window to appear.
    for (int waited = 0; waited < 20000 && !found.window; waited += 100) {
        EnumWindows(find_window, reinterpret_cast<LPARAM>(&found));
        if (!found.window) Sleep(100);
    }
    ASSERT_NE(found.window, nullptr) << "no window shows the folder";
    // Posted because DestroyWindow can't close another thread's window.
    PostMessageW(found.window, WM_CLOSE, 0, 0);
}

}  // namespace
}  // namespace zantrel::testing
