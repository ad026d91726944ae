// The window's own actions: language, photo folder, auto-paste.
#include <QComboBox>
#include <QFontMetrics>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

#include "app_fixture.hpp"
#include "desktop/display_text.hpp"
#include "desktop/focus_style.hpp"
#include "desktop/pairing.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/shortcut.hpp"
#include "desktop/qt_text.hpp"
#include "lang/lang.hpp"
#include "receiver/photo_server.hpp"

namespace zantrel::testing {
namespace {

void pick_language(DesktopApp& app, int index) {
    app.ui().language_box->setCurrentIndex(index);
    emit app.ui().language_box->activated(index);
}

// A registered widget's text as the catalogue writes it: a wrapping label holds "Wi-Fi"
// together with a no-break hyphen or a word joiner.
QString registered_text(const DesktopApp& app, const std::string& key) {
    for (const auto& [registered, widgets] : app.labels())
        if (registered == key)
            return widgets.front()
                ->property("text")
                .toString()
                .replace(QChar(0x2011), '-')
                .remove(QChar(0x2060));
    return {};
}

QLabel* registered_label(const DesktopApp& app, const std::string& key) {
    for (const auto& [registered, widgets] : app.labels())
        if (registered == key) return qobject_cast<QLabel*>(widgets.front());
    return nullptr;
}

// The lines a word-wrapping label makes of `text` at `width` pixels in `font`.
QStringList wrapped_lines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

TEST_F(AppTest, LanguagePickRelabelsRefitsAndSaves) {
    DesktopApp& app = start();
    app.pairing().address()->setText("not an address");
    app.show_pairing();
    const QString link_before = app.pairing().link()->text();
    const QString status_before = app.ui().status->text();

    for (const auto& [code, name] : {std::pair{"en", 1}, std::pair{"vi", 0}, std::pair{"en", 1}}) {
        pick_language(app, name);
        EXPECT_EQ(app.lang(), code);
        for (const auto& [key, widgets] : app.labels())
            EXPECT_EQ(registered_text(app, key), qs(tr(code, key))) << key;
        EXPECT_EQ(app.root()->width(), WINDOW_WIDTH);
        EXPECT_EQ(app.root()->height(), app.root()->layout()->totalHeightForWidth(WINDOW_WIDTH));
        EXPECT_NE(read_all(settings_file()).find(std::string("\"lang\": \"") + code + "\""),
                  std::string::npos);
        // The link and the status line keep their text until they are next set.
        EXPECT_EQ(app.pairing().link()->text(), link_before);
        EXPECT_EQ(app.ui().status->text(), status_before);
    }
    // Every row is inside the fitted window, the status line last.
    EXPECT_LE(app.ui().status->mapTo(app.root(), QPoint(0, app.ui().status->height())).y(),
              app.root()->height());
}

// The hint keeps "Wi-Fi" whole on its line in both languages, at its own width and at any
// other, whether the font has a no-break hyphen or the word joiner holds it.
TEST_F(AppTest, TheHintNeverBreaksInsideWiFi) {
    DesktopApp& app = start();
    for (const auto& [code, index] : {std::pair{"vi", 0}, std::pair{"en", 1}}) {
        pick_language(app, index);
        QLabel* hint = registered_label(app, "firewall_hint");
        ASSERT_NE(hint, nullptr);
        const QString catalogue = qs(tr(code, "firewall_hint"));
        const QStringList shown = {hint->text(), display_text(catalogue, true),
                                   display_text(catalogue, false)};
        for (const QString& text : shown) {
            for (int width = 120; width <= TEXT_WRAP; ++width) {
                const QStringList lines = wrapped_lines(text, hint->font(), width);
                for (const QString& line : lines) {
                    const QString end = line.trimmed();
                    ASSERT_FALSE(end.endsWith("Wi-") ||
                                 end.endsWith("Wi-" + QString(QChar(0x2060))) ||
                                 end.endsWith(QString("Wi") + QChar(0x2011)))
                        << code << " at " << width << ": " << lines.join('|').toStdString();
                }
            }
        }
    }
}

// A wrapped label gets the height of its lines at its own wrap width, even for a link that
// would fit on one line in the wider row around it.
TEST_F(AppTest, FittedHeightHoldsEveryLineOfTheLink) {
    DesktopApp& app = start();
    const QFontMetrics metrics(app.pairing().link()->font());
    const int inner = WINDOW_WIDTH - 2 * 24;
    for (std::size_t length = 1; length < 80; ++length) {
        app.pairing().link()->setText(qs(pairing_link("10.0.0.1", PORT, std::string(length, 'W'))));
        const int width = metrics.horizontalAdvance(app.pairing().link()->text());
        if (width > app.pairing().link()->width() && width <= inner) break;
    }
    app.fit_window();
    QApplication::processEvents();
    EXPECT_GT(app.pairing().link()->heightForWidth(app.pairing().link()->width()),
              metrics.height());
    EXPECT_EQ(app.pairing().link()->height(),
              app.pairing().link()->heightForWidth(app.pairing().link()->width()));
}

// The rows scroll whenever they need more than the window leaves them, whether the window
// got shorter or a row got taller after the fit, and the bar takes no width from the rows.
TEST_F(AppTest, TheRowsScrollWhenTheyOutgrowTheirRoom) {
    DesktopApp& app = start();
    app.pairing().address()->setText("192.168.1.23");
    app.show_pairing();
    app.fit_window();
    QApplication::processEvents();
    RowsArea* rows = app.ui().rows;
    const int folder_width = app.ui().folder->width();
    EXPECT_FALSE(rows->scrolled());

    const auto same_width = [&] {
        return QTest::qWaitFor([&] { return app.ui().folder->width() == folder_width; }, 5000);
    };
    app.root()->setFixedSize(WINDOW_WIDTH, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows->scrolled(); }, 5000));
    EXPECT_TRUE(same_width());
    app.fit_window();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rows->scrolled(); }, 5000));

    // A hand-edited token four lines long, with no fit after it.
    app.pairing().link()->setText(qs(pairing_link("10.0.0.1", PORT, std::string(200, 'W'))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows->scrolled(); }, 5000))
        << rows->heightForWidth(rows->width()) << " in " << rows->height() << ", rows "
        << rows->widget()->height();
    EXPECT_TRUE(same_width()) << app.ui().folder->width() << " for " << folder_width;
}

TEST_F(AppTest, FolderEditsTakeEffectKeystrokeByKeystroke) {
    DesktopApp& app = start();
    app.ui().folder->clear();
    EXPECT_EQ(app.server()->folder(), std::filesystem::path(""));
    EXPECT_NE(read_all(settings_file()).find("\"folder\": \"\""), std::string::npos);

    const std::string typed = (home_ / "ab").string();
    std::string expected;
    for (char c : typed) {
        QTest::keyClick(app.ui().folder, c);
        expected += c;
        ASSERT_EQ(app.ui().folder->text().toStdString(), expected);
        EXPECT_EQ(app.server()->folder(), std::filesystem::path(expected));
        EXPECT_NE(read_all(settings_file()).find("\"folder\": \"" + expected + "\""),
                  std::string::npos)
            << expected;
    }
}

TEST_F(AppTest, ChooserSetsTheFolderOrLeavesItWhenCancelled) {
    DesktopApp& app = start();
    const QString before = app.ui().folder->text();
    const std::string settings_before = read_all(settings_file());

    rec_.chosen.reset();
    app.choose_folder();
    ASSERT_EQ(rec_.chooser_starts.size(), 1u);
    EXPECT_EQ(rec_.chooser_starts[0], before);
    EXPECT_EQ(app.ui().folder->text(), before);
    EXPECT_EQ(read_all(settings_file()), settings_before);

    const QString picked = path_to_qstring(home_ / "picked");
    rec_.chosen = picked;
    app.choose_folder();
    EXPECT_EQ(app.ui().folder->text(), picked);
    EXPECT_EQ(app.server()->folder(), home_ / "picked");
    EXPECT_NE(read_all(settings_file()).find(picked.toStdString()), std::string::npos);
}

TEST_F(AppTest, OpenCreatesAMissingFolderWithItsParents) {
    DesktopApp& app = start();
    const auto target = home_ / "deep" / "er" / "photos";
    app.ui().folder->setText(path_to_qstring(target));
    app.open_folder();
    EXPECT_TRUE(std::filesystem::is_directory(target));
    ASSERT_EQ(rec_.opened.size(), 1u);
    EXPECT_EQ(rec_.opened[0], target);

    // An empty folder text is the current directory.
    app.ui().folder->clear();
    app.open_folder();
    ASSERT_EQ(rec_.opened.size(), 2u);
    EXPECT_EQ(rec_.opened[1], std::filesystem::path("."));
}

TEST_F(AppTest, AutoPasteToggleReachesHandlersAndSettings) {
    DesktopApp& app = start();
    ASSERT_TRUE(app.auto_paste());
    app.ui().auto_box->click();
    EXPECT_FALSE(app.auto_paste());
    EXPECT_NE(read_all(settings_file()).find("\"auto\": false"), std::string::npos);

    EXPECT_FALSE(app.received(home_ / "IMG_1.jpg"));
    EXPECT_TRUE(rec_.pasted.empty());
    app.read_events();
    EXPECT_EQ(app.ui().status->text(), qs(fill(tr("vi", "saved_plain"), "{name}", "IMG_1.jpg")));

    app.ui().auto_box->click();
    EXPECT_TRUE(app.auto_paste());
    EXPECT_NE(read_all(settings_file()).find("\"auto\": true"), std::string::npos);
    EXPECT_TRUE(app.received(home_ / "IMG_2.png"));
    ASSERT_EQ(rec_.pasted.size(), 1u);
    EXPECT_EQ(rec_.pasted[0], home_ / "IMG_2.png");
    app.read_events();
    EXPECT_EQ(app.ui().status->text(), qs(fill(tr("vi", "saved_paste"), "{name}", "IMG_2.png")));
}

// The start-at-sign-in and shortcut boxes keep their own records, not the settings file.
TEST_F(AppTest, SignInAndShortcutBoxesWriteTheirEntries) {
    DesktopApp& app = start();
    const std::string settings = read_all(settings_file());
    EXPECT_FALSE(app.ui().autostart->isChecked());
    EXPECT_FALSE(app.ui().desktop_link->isChecked());

    app.ui().autostart->click();
    EXPECT_TRUE(app.ui().autostart->isChecked());
    EXPECT_FALSE(read_autostart().empty());
    app.ui().desktop_link->click();
    EXPECT_TRUE(std::filesystem::exists(shortcut_path()));
    EXPECT_TRUE(rec_.errors.empty());

    // A later start finds both records.
    app_.reset();
    DesktopApp& again = start();
    EXPECT_TRUE(again.ui().autostart->isChecked());
    EXPECT_TRUE(again.ui().desktop_link->isChecked());
    again.ui().autostart->click();
    again.ui().desktop_link->click();
    EXPECT_TRUE(read_autostart().empty());
    EXPECT_FALSE(std::filesystem::exists(shortcut_path()));
    EXPECT_EQ(read_all(settings_file()), settings);
}

// Entries that are links to files since removed are still entries: the boxes start on, and
// turning them off removes the links.
TEST_F(AppTest, BrokenLinksCountAsSignInEntryAndShortcut) {
    for (const auto& entry : {autostart_file(), shortcut_path()}) {
        std::filesystem::create_directories(entry.parent_path());
        std::filesystem::create_symlink(home_ / "gone" / entry.filename(), entry);
    }
    DesktopApp& app = start();
    EXPECT_TRUE(app.ui().autostart->isChecked());
    EXPECT_TRUE(app.ui().desktop_link->isChecked());
    app.ui().autostart->click();
    app.ui().desktop_link->click();
    EXPECT_TRUE(rec_.errors.empty());
    for (const auto& entry : {autostart_file(), shortcut_path()}) {
        std::error_code error;
        EXPECT_EQ(std::filesystem::symlink_status(entry, error).type(),
                  std::filesystem::file_type::not_found)
            << entry;
    }
}

TEST_F(AppTest, FailedSignInEntryTurnsTheBoxOffWithAnErrorBox) {
    DesktopApp& app = start();
    // A file where the entry's folder should be makes writing the entry fail.
    const auto blocker = autostart_file().parent_path();
    ASSERT_EQ(blocker.string().rfind(home_.string(), 0), 0u) << blocker;
    std::filesystem::remove_all(blocker);
    write_all(blocker, "not a folder");
    // The box says what failed and what to do in the window's language, the system's own
    // words below.
    for (const char* lang : {"vi", "en"}) {
        if (std::string(lang) == "en") {
            app.ui().language_box->setCurrentIndex(1);
            emit app.ui().language_box->activated(1);
        }
        rec_.errors.clear();
        app.ui().autostart->click();
        EXPECT_FALSE(app.ui().autostart->isChecked());
        ASSERT_EQ(rec_.errors.size(), 1u);
        EXPECT_EQ(rec_.errors[0].title, qs(tr(lang, "error_autostart")));
        const QStringList lines = rec_.errors[0].text.split('\n');
        ASSERT_EQ(lines.size(), 2) << rec_.errors[0].text.toStdString();
        EXPECT_EQ(lines[0], qs(tr(lang, "autostart_failed")));
        EXPECT_FALSE(lines[1].isEmpty());
    }
}

TEST_F(AppTest, FailedShortcutSaysWhatToDoAboveTheSystemsWords) {
    DesktopApp& app = start();
    const auto desktop = shortcut_path().parent_path();
    ASSERT_EQ(desktop.string().rfind(home_.string(), 0), 0u) << desktop;
    std::filesystem::remove_all(desktop);
    write_all(desktop, "not a folder");
    app.ui().desktop_link->click();
    EXPECT_FALSE(app.ui().desktop_link->isChecked());
    ASSERT_EQ(rec_.errors.size(), 1u);
    EXPECT_EQ(rec_.errors[0].title, qs(tr("vi", "error_shortcut")));
    const QStringList lines = rec_.errors[0].text.split('\n');
    ASSERT_GE(lines.size(), 2) << rec_.errors[0].text.toStdString();
    EXPECT_EQ(lines[0], qs(tr("vi", "shortcut_failed")));
    EXPECT_FALSE(lines[1].isEmpty());
}

}  // namespace
}  // namespace zantrel::testing

namespace zantrel::testing {
namespace {

QPushButton* button_of(DesktopApp& app, const std::string& key) {
    for (const auto& [registered, widgets] : app.labels())
        if (registered == key) return qobject_cast<QPushButton*>(widgets.front());
    return nullptr;
}

// Return and Enter press the button that has the keyboard focus, as Space does.
TEST_F(AppTest, ReturnAndEnterPressTheFocusedButton) {
    DesktopApp& app = start();
    app.root()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root()));
    QPushButton* rotate = button_of(app, "reset_button");
    ASSERT_NE(rotate, nullptr);
    rotate->setFocus();
    QTest::keyClick(rotate, Qt::Key_Return);
    EXPECT_EQ(rec_.questions.size(), 1u);
    QTest::keyClick(rotate, Qt::Key_Enter);
    EXPECT_EQ(rec_.questions.size(), 2u);
    QPushButton* choose = button_of(app, "choose");
    choose->setFocus();
    QTest::keyClick(choose, Qt::Key_Return);
    EXPECT_EQ(rec_.chooser_starts.size(), 1u);
    // In a text field Return stays the field's.
    app.ui().folder->setFocus();
    QTest::keyClick(app.ui().folder, Qt::Key_Return);
    EXPECT_EQ(rec_.chooser_starts.size(), 1u);
    EXPECT_EQ(rec_.questions.size(), 2u);
    // The address field's list button takes the focus too, and Return opens the list.
    auto* list = app.pairing().address()->findChild<QToolButton*>();
    ASSERT_NE(list, nullptr);
    app.pairing().address()->setFocus();
    QTest::keyClick(app.pairing().address(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_NE(app.pairing().address()->findChild<QMenu*>("address_menu"), nullptr);
}

// The pixels that differ between two pictures of the same size.
std::vector<QRgb> changed_pixels(const QImage& before, const QImage& after) {
    std::vector<QRgb> out;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) out.push_back(after.pixel(x, y));
    return out;
}

// The focus mark on a check box stands out from the window: at least 3:1.
TEST_F(AppTest, TheFocusMarkOfACheckBoxHasContrast) {
    DesktopApp& app = start();
    app.root()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root()));
    QCheckBox* box = app.ui().autostart;
    app.ui().folder->setFocus();
    const QImage plain = box->grab().toImage();
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    const QImage focused = box->grab().toImage();
    const std::vector<QRgb> mark = changed_pixels(plain, focused);
    ASSERT_FALSE(mark.empty()) << "no focus mark drawn";
    const QColor ground = box->palette().color(QPalette::Window);
    double best = 0;
    for (QRgb pixel : mark) best = std::max(best, contrast_ratio(QColor(pixel), ground));
    EXPECT_GE(best, 3.0);
    // Most of the mark, not a stray pixel, has it.
    const auto strong = std::count_if(mark.begin(), mark.end(), [&](QRgb pixel) {
        return contrast_ratio(QColor(pixel), ground) >= 3.0;
    });
    EXPECT_GE(strong * 2, static_cast<long>(mark.size()));
}

// The line that names the phone which opened the page can be read on the window: 4.5:1.
TEST_F(AppTest, TheOpenedLineHasTheContrastOfText) {
    DesktopApp& app = start();
    const QPalette colours = app.pairing().opened()->palette();
    EXPECT_GE(contrast_ratio(colours.color(QPalette::WindowText), colours.color(QPalette::Window)),
              4.5);
}

}  // namespace
}  // namespace zantrel::testing
