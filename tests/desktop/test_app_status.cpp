// What the window says went wrong and what to do: a photo that can't be stored, a folder that
// won't do, a server that can't listen and its second try, a folder that can't be opened.
// The full and read-only disks are small file systems in the tests' own mount namespace.
#include <sys/mount.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app_fixture.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/receiving_notice.hpp"
#include "desktop/status_line.hpp"
#include "lang/lang.hpp"
#include "receiver/socket.hpp"

namespace zantrel::testing {
namespace {

namespace fs = std::filesystem;

QString said(const char* lang, const char* key, const fs::path& folder) {
    return qs(tr(lang, key)).replace("{folder}", folder_display(folder));
}

class StatusTest : public AppTest {
protected:
    void TearDown() override {
        app_.reset();
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
        AppTest::TearDown();
    }

    // A small tmpfs at `at`; false where this system won't mount one for us.
    bool mount_tmpfs(const fs::path& at, unsigned long flags, const char* options) {
        fs::create_directories(at);
        if (::geteuid() != 0 || ::mount("tmpfs", at.c_str(), "tmpfs", flags, options) != 0)
            return false;
        mounts_.push_back(at);
        return true;
    }

    // The folder entry set as the user types it; its check runs after the pause.
    void type_folder(DesktopApp& app, const fs::path& folder) {
        app.ui().folder->setText(path_to_qstring(folder));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return app.folder_check().problem() == check_folder(folder); }, 5000));
        QTest::qWait(2 * FOLDER_CHECK_DELAY_MS);
    }

    std::vector<fs::path> mounts_;
};

// The four causes, each through a real upload: the phone's reply stays what it was, and the
// status line says at once why, with the folder, in the window's language.
TEST_F(StatusTest, AFailedSaveSaysWhyAndWhereAtOnce) {
    const fs::path file = home_ / "a-file";
    write_all(file, "not a folder");
    const fs::path read_only = home_ / "read-only";
    const fs::path full = home_ / "full";
    const bool mounts =
        mount_tmpfs(read_only, MS_RDONLY, "size=64k") && mount_tmpfs(full, 0, "size=64k");
    if (mounts) {
        // Fill it to the last block.
        std::FILE* filler = std::fopen((full / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        std::fclose(filler);
    }
    struct Case {
        fs::path folder;
        const char* key;
        bool needs_mount;
    };
    const std::vector<Case> cases = {
        {file, "save_not_folder", false},
        {file / "photos", "save_not_folder", false},
        {read_only, "save_no_permission", true},
        {read_only / "new" / "photos", "save_cannot_create", true},
        {full, "save_disk_full", true},
    };
    DesktopApp& app = start();
    app.ui().language_box->setCurrentIndex(1);
    emit app.ui().language_box->activated(1);
    for (const Case& c : cases) {
        if (c.needs_mount && !mounts) continue;
        app.ui().folder->setText(path_to_qstring(c.folder));
        const std::string reply = upload_photo(app.server_port(), app.token());
        EXPECT_TRUE(reply.starts_with("HTTP/1.0 500")) << reply;
        EXPECT_TRUE(reply.ends_with(R"({"error": "PC không ghi được ảnh vào thư mục"})")) << reply;
        app.read_events();
        EXPECT_EQ(app.ui().status->text(), said("en", c.key, c.folder)) << c.folder;
    }
    if (!mounts) GTEST_SKIP() << "no tmpfs here: only the file in the folder's place was tried";
}

// The entry's folder is checked once typing pauses, and a problem is said under it before
// any photo comes; the line keeps its room, so nothing below it moves.
TEST_F(StatusTest, TheFolderIsCheckedAsItIsTyped) {
    const fs::path file = home_ / "a-file";
    write_all(file, "not a folder");
    const fs::path read_only = home_ / "read-only";
    const bool mounted = mount_tmpfs(read_only, MS_RDONLY, "size=64k");
    struct Case {
        fs::path folder;
        FolderProblem problem;
        const char* key;
    };
    std::vector<Case> cases = {
        {home_ / "photos", FolderProblem::none, nullptr},
        {home_ / "new" / "deeper", FolderProblem::none, nullptr},
        {file, FolderProblem::not_folder, "folder_not_folder"},
        {file / "photos", FolderProblem::cannot_create, "folder_cannot_create"},
    };
    if (mounted) {
        cases.push_back({read_only, FolderProblem::no_permission, "folder_no_permission"});
        cases.push_back({read_only / "new", FolderProblem::cannot_create, "folder_cannot_create"});
    }
    DesktopApp& app = start();
    QLabel* line = app.folder_check().line();
    const int paste_box_at = app.ui().auto_box->y();
    for (const Case& c : cases) {
        type_folder(app, c.folder);
        EXPECT_EQ(app.folder_check().problem(), c.problem) << c.folder;
        EXPECT_EQ(line->text(), c.key ? qs(tr("vi", c.key)) : QString()) << c.folder;
        QApplication::processEvents();
        EXPECT_EQ(app.ui().auto_box->y(), paste_box_at) << c.folder;
    }
    // Nothing was made on the way: the check writes nothing.
    EXPECT_FALSE(fs::exists(home_ / "new"));
    if (!mounted) GTEST_SKIP() << "no tmpfs here: the read-only folder wasn't tried";
}

// Another program holds the port: the QR code and the link give way to a plain notice, and
// Try again starts the server once the port is free, as a normal start would.
TEST_F(StatusTest, ABusyPortCoversTheQrCodeAndTryAgainStartsTheServer) {
    auto holder = std::make_unique<Socket>(listen_tcp4("0.0.0.0", 0));
    const std::uint16_t port = local_port(*holder);
    DesktopApp& app = start(options(port));
    ASSERT_EQ(rec_.errors.size(), 1u);
    ReceivingNotice* notice = app.receiving_notice();
    QApplication::processEvents();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(app.pairing().qr()->isVisible());
    EXPECT_FALSE(app.pairing().link()->isVisible());
    EXPECT_TRUE(notice->geometry().contains(app.pairing().qr()->geometry()));
    EXPECT_EQ(notice->message()->text(),
              qs(fill(tr("vi", "not_receiving"), "{port}", std::to_string(port))));
    EXPECT_EQ(notice->retry_button()->text(), qs(tr("vi", "retry_server")));

    // A new address draws a new QR code, which stays hidden.
    app.pairing().address()->setText("10.0.0.7");
    app.pairing().show();
    QApplication::processEvents();
    EXPECT_FALSE(app.pairing().qr()->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int rows_at = app.ui().auto_box->y();

    // Still held: nothing changes, and no second box.
    notice->retry_button()->click();
    EXPECT_EQ(app.server(), nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(rec_.errors.size(), 1u);
    EXPECT_EQ(app.ui().status->text(),
              qs(fill(tr("vi", "port_busy"), "{port}", std::to_string(port))));

    holder.reset();
    notice->retry_button()->click();
    ASSERT_NE(app.server(), nullptr);
    EXPECT_EQ(app.server_port(), port);
    QApplication::processEvents();
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(app.pairing().qr()->isVisible());
    EXPECT_TRUE(app.pairing().link()->isVisible());
    EXPECT_EQ(app.ui().status->text(), qs(tr("vi", "waiting")));
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(app.ui().auto_box->y(), rows_at) << "the rows moved";
    // And it receives.
    EXPECT_TRUE(upload_photo(port, app.token()).starts_with("HTTP/1.0 200"));
}

// Open says why it couldn't: a file as the folder, a folder that can't be made, no file
// manager; each box in the window's language with the system's words below.
TEST_F(StatusTest, OpenSaysWhyItFailed) {
    const fs::path file = home_ / "a-file";
    write_all(file, "not a folder");
    const fs::path read_only = home_ / "read-only";
    const bool mounted = mount_tmpfs(read_only, MS_RDONLY, "size=64k");
    const fs::path empty_bin = home_ / "bin";
    fs::create_directories(empty_bin);
    AppOptions o = options();
    o.open_path = nullptr;  // the real file manager, which the empty PATH doesn't have
    DesktopApp& app = start(std::move(o));
    app.ui().language_box->setCurrentIndex(1);
    emit app.ui().language_box->activated(1);
    const char* old_path = std::getenv("PATH");
    const std::string saved_path = old_path ? old_path : "";
    ::setenv("PATH", empty_bin.c_str(), 1);

    struct Case {
        fs::path folder;
        const char* key;
        bool detail;
    };
    std::vector<Case> cases = {
        {file, "open_not_folder", false},
        {file / "photos", "open_not_folder", true},
        {home_ / "to-make", "open_no_file_manager", true},
    };
    if (mounted) cases.push_back({read_only / "new", "open_cannot_create", true});
    for (const Case& c : cases) {
        rec_.errors.clear();
        app.ui().folder->setText(path_to_qstring(c.folder));
        app.open_folder();
        ASSERT_EQ(rec_.errors.size(), 1u) << c.folder;
        EXPECT_EQ(rec_.errors[0].title, qs(tr("en", "error_open")));
        const QStringList lines = rec_.errors[0].text.split('\n');
        EXPECT_EQ(lines[0], said("en", c.key, c.folder));
        EXPECT_EQ(lines.size(), c.detail ? 2 : 1) << rec_.errors[0].text.toStdString();
    }
    ::setenv("PATH", saved_path.c_str(), 1);
    EXPECT_TRUE(fs::is_directory(home_ / "to-make")) << "made before the file manager was asked";
    if (!mounted) GTEST_SKIP() << "no tmpfs here: the folder that can't be made wasn't tried";
}

}  // namespace
}  // namespace zantrel::testing
