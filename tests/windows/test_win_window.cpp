// The window of the Windows program, with the toolkit's Windows platform under Wine and the
// dialogs replaced so that nothing blocks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <memory>
#include <optional>

#include "desktop/desktop_app.hpp"
#include "desktop/platform/locations.hpp"
#include "desktop/qt_text.hpp"
#include "receiver/photo_server.hpp"
#include "support/temp_dir.hpp"
#include "windows/win_test_support.hpp"

namespace zantrel::testing {
namespace {

using test::TempDir;

// The toolkit for the tests of this file, made by the first of them. It is never destroyed:
// the test program ends as zantrel.exe does (test_win_main.cpp), with nothing left to run.
void start_toolkit() {
    static int argc = 1;
    static char name[] = "windows_system_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* const app = new QApplication(argc, argv);
    (void)app;
}

class WindowsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        start_toolkit();
        env.set(L"APPDATA", (profile / "AppData").wstring());
        env.set(L"USERPROFILE", profile.path().wstring());
        reload_locations();
    }
    void TearDown() override {
        app.reset();
        QApplication::processEvents();
        reload_locations();
        // As the program does at its end: Qt's pool threads left at the exit can hang it.
        end_pool_threads();
    }
    DesktopApp& start() {
        AppOptions options;
        options.port = 0;
        options.dialogs.error = [](QWidget*, const QString&, const QString&) {};
        options.dialogs.ask = [](QWidget*, const Question&) { return false; };
        options.dialogs.choose_directory = [this](QWidget*, const FolderChoice&) { return chosen; };
        options.open_path = [](const fs::path&) {};
        app = std::make_unique<DesktopApp>(std::move(options));
        return *app;
    }

    TempDir profile;
    EnvGuard env;
    std::optional<QString> chosen;
    std::unique_ptr<DesktopApp> app;
};

TEST_F(WindowsWindow, AChosenFolderShowsWithBackslashesAtOnce) {
    DesktopApp& desktop = start();
    // The toolkit's chooser answers with forward slashes.
    const fs::path picked = profile / u8"Ảnh chọn";
    chosen = path_to_qstring(picked).replace(u'\\', u'/');
    desktop.choose_folder();
    EXPECT_EQ(desktop.ui().folder->text(), path_to_qstring(picked));
    EXPECT_FALSE(desktop.ui().folder->text().contains(u'/'));
    EXPECT_EQ(desktop.server()->folder(), picked);
    const std::string settings = read_file(SETTINGS());
    EXPECT_EQ(settings.find('/'), std::string::npos) << settings;
}

}  // namespace
}  // namespace zantrel::testing
