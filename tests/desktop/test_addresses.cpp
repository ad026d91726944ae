// Several addresses: in a network namespace of its own, veth pairs give this computer three
// IPv4 addresses on interfaces that are up, a fourth on one that is down and a fifth on the
// loopback interface. The address list offers exactly the three. Needs root (CI runs as root);
// elsewhere the tests are skipped. Also writes the screenshots of the window with its rows of
// arrivals and of the open address list, when ZANTREL_SCREENSHOTS names a folder.
#include <sched.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <set>

#include "app_fixture.hpp"
#include "arrival_helpers.hpp"
#include "desktop/platform/interface_addresses.hpp"
#include "desktop/platform/ipv4.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/recent_row.hpp"
#include "lang/lang.hpp"
#include "platform/test_paste_support.hpp"
#include "receiver/photo_server.hpp"
#include "test_x_session.hpp"

namespace zantrel::testing {
namespace {

// This computer on the Wi-Fi, a VPN and a container bridge, all up; a wired adapter that is
// down; and the phone, on the loopback interface, so that it can connect from its address.
const std::vector<InterfaceAddress> UP = {
    {"192.168.1.23", "wlan0"}, {"10.8.0.2", "tun0"}, {"172.17.0.1", "docker0"}};
const std::string DOWN = "10.99.0.5";
const std::string PHONE = "192.168.1.57";

// Moves this thread, and so the threads and programs it starts from now on, into a network
// namespace of its own with the interfaces above. The X server stays outside and is reached
// through its socket file.
bool isolate_network() {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    std::vector<std::vector<std::string>> steps = {
        {"ip", "link", "set", "lo", "up"}, {"ip", "addr", "add", PHONE + "/32", "dev", "lo"}};
    const auto veth = [&](const std::string& name, const std::string& cidr, bool up) {
        steps.push_back(
            {"ip", "link", "add", name, "type", "veth", "peer", "name", name + "-peer"});
        steps.push_back({"ip", "addr", "add", cidr, "dev", name});
        steps.push_back({"ip", "link", "set", name + "-peer", "up"});
        if (up) steps.push_back({"ip", "link", "set", name, "up"});
    };
    veth("wlan0", "192.168.1.23/24", true);
    veth("tun0", "10.8.0.2/24", true);
    veth("docker0", "172.17.0.1/16", true);
    veth("eth9", DOWN + "/24", false);
    // The route to everything else goes through the Wi-Fi, as at home.
    steps.push_back({"ip", "route", "add", "default", "via", "192.168.1.1", "dev", "wlan0"});
    for (const auto& step : steps)
        if (run_quietly(step) != 0) return false;
    return true;
}

class AddressesTest : public AppTest {
protected:
    static void SetUpTestSuite() { isolated_ = isolate_network(); }
    void SetUp() override {
        if (!isolated_) GTEST_SKIP() << "needs root for a network namespace with veth pairs";
        AppTest::SetUp();
    }

    // Opens the list from the field's own button; the list once it is on screen.
    static QMenu* open_list(DesktopApp& app) {
        QAction* button = app.pairing().address()->findChild<QAction*>("address_list");
        if (button == nullptr) return nullptr;
        button->trigger();
        QMenu* menu = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr && menu->isVisible();
            },
            5000);
        return menu;
    }

    static inline bool isolated_ = false;
};

TEST_F(AddressesTest, InterfaceAddressesAreThoseOfTheInterfacesThatAreUp) {
    const auto found = interface_addresses();
    std::set<std::pair<std::string, std::string>> got;
    for (const auto& item : found) got.insert({item.address, item.name});
    std::set<std::pair<std::string, std::string>> expected;
    for (const auto& item : UP) expected.insert({item.address, item.name});
    EXPECT_EQ(got, expected);
    EXPECT_EQ(found.size(), UP.size());

    // An interface taken down leaves the list; brought up again, it is back.
    ASSERT_EQ(run_quietly({"ip", "link", "set", "tun0", "down"}), 0);
    EXPECT_EQ(interface_addresses().size(), UP.size() - 1);
    ASSERT_EQ(run_quietly({"ip", "link", "set", "tun0", "up"}), 0);
    // The link takes a moment to report its carrier.
    EXPECT_TRUE(QTest::qWaitFor([] { return interface_addresses().size() == UP.size(); }, 5000));
}

TEST_F(AddressesTest, TheListOffersExactlyTheUpAddressesAndAPickRedrawsTheLink) {
    DesktopApp& app = start();
    // The automatic choice is the route's, as before.
    EXPECT_EQ(app.pairing().address()->text(), "192.168.1.23");

    QMenu* menu = open_list(app);
    ASSERT_NE(menu, nullptr);
    QStringList offered;
    QAction* vpn = nullptr;
    for (QAction* entry : menu->actions()) {
        offered << entry->data().toString();
        EXPECT_EQ(entry->font().bold(), entry->data().toString() == "192.168.1.23");
        if (entry->data().toString() == "10.8.0.2") vpn = entry;
    }
    EXPECT_EQ(offered, (QStringList{"192.168.1.23", "10.8.0.2", "172.17.0.1"}));
    ASSERT_NE(vpn, nullptr);
    EXPECT_EQ(vpn->text(), "10.8.0.2  (tun0)");

    const QImage before = app.pairing().qr_image();
    vpn->trigger();
    menu->close();
    EXPECT_EQ(app.pairing().address()->text(), "10.8.0.2");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return app.pairing().link()->text().startsWith("http://10.8.0.2:8765/?token="); },
        5000));
    EXPECT_NE(app.pairing().qr_image(), before);

    // From the keyboard too, as a drop-down opens.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    app.pairing().address()->setFocus();
    QTest::keyClick(app.pairing().address(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
}

TEST_F(AddressesTest, WithEveryInterfaceDownTheListSaysSo) {
    DesktopApp& app = start();
    for (const auto& item : UP) ASSERT_EQ(run_quietly({"ip", "link", "set", item.name, "down"}), 0);
    QMenu* menu = open_list(app);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), qs(tr("vi", "address_none")));
    EXPECT_FALSE(menu->actions().front()->isEnabled());
    menu->close();
    // Back as they were, with the route that went down with the Wi-Fi.
    for (const auto& item : UP) ASSERT_EQ(run_quietly({"ip", "link", "set", item.name, "up"}), 0);
    ASSERT_EQ(
        run_quietly({"ip", "route", "replace", "default", "via", "192.168.1.1", "dev", "wlan0"}),
        0);
    EXPECT_TRUE(QTest::qWaitFor([] { return interface_addresses().size() == UP.size(); }, 5000));
}

// The Wi-Fi's address replaced while the application runs, as on a new lease: the guessed
// link follows; an address of the user's own stays; with only loopback left the window says
// to connect the computer instead of showing a link; the network back, the link is back.
TEST_F(AddressesTest, TheGuessedLinkFollowsTheNetworkAndAnOwnAddressStays) {
    DesktopApp& app = start();
    ASSERT_EQ(app.pairing().address()->text(), "192.168.1.23");
    const auto link_for = [&](const std::string& address) {
        return QTest::qWaitFor(
            [&] {
                return app.pairing().link()->text().startsWith(qs("http://" + address + ":8765/"));
            },
            20000);
    };
    const auto move_wifi = [](const std::string& from, const std::string& to) {
        return run_quietly({"ip", "addr", "del", from + "/24", "dev", "wlan0"}) == 0 &&
               run_quietly({"ip", "addr", "add", to + "/24", "dev", "wlan0"}) == 0 &&
               run_quietly({"ip", "route", "replace", "default", "via", "192.168.1.1", "dev",
                            "wlan0"}) == 0;
    };

    ASSERT_TRUE(move_wifi("192.168.1.23", "192.168.1.77"));
    EXPECT_TRUE(link_for("192.168.1.77")) << app.pairing().link()->text().toStdString();
    EXPECT_EQ(app.pairing().address()->text(), "192.168.1.77");
    EXPECT_FALSE(app.pairing().qr_image().isNull());

    // Every interface down: only loopback is left.
    for (const auto& item : UP) ASSERT_EQ(run_quietly({"ip", "link", "set", item.name, "down"}), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return app.pairing().link()->text() == qs(tr("vi", "no_network")); }, 20000))
        << app.pairing().link()->text().toStdString();
    EXPECT_TRUE(app.pairing().qr_image().isNull());
    if (const QString target = qEnvironmentVariable("ZANTREL_SCREENSHOTS"); !target.isEmpty()) {
        EXPECT_TRUE(app.root()->grab().save(target + "/window-no-network-vi.png"));
    }
    for (const auto& item : UP) ASSERT_EQ(run_quietly({"ip", "link", "set", item.name, "up"}), 0);
    ASSERT_EQ(
        run_quietly({"ip", "route", "replace", "default", "via", "192.168.1.1", "dev", "wlan0"}),
        0);
    EXPECT_TRUE(link_for("192.168.1.77"));
    EXPECT_FALSE(app.pairing().qr_image().isNull());

    // The user's own address is kept through the next change.
    app.pairing().address()->selectAll();
    QTest::keyClicks(app.pairing().address(), "10.8.0.2");
    ASSERT_TRUE(link_for("10.8.0.2"));
    ASSERT_TRUE(move_wifi("192.168.1.77", "192.168.1.23"));
    // Long enough for several looks at the addresses, each of which would have changed it.
    QTest::qWait(3 * ADDRESS_POLL_MS);
    EXPECT_EQ(app.pairing().address()->text(), "10.8.0.2");
    EXPECT_TRUE(app.pairing().link()->text().startsWith("http://10.8.0.2:8765/"));
}

void save_screen(const QRect& area, const QString& file) {
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(file));
}

TEST_F(AddressesTest, Screenshots) {
    const QString target = qEnvironmentVariable("ZANTREL_SCREENSHOTS");
    if (target.isEmpty()) GTEST_SKIP() << "set ZANTREL_SCREENSHOTS to write the screenshots";
    for (const char* code : {"vi", "en"}) {
        const auto photos = home_ / "Pictures" / "Zantrel";
        write_all(settings_file(),
                  std::string(R"({"token": "q7Hc2xN0-vTgK4bWm9EoZs_1RjLpYd3A", )") +
                      R"("folder": ")" + photos.string() + R"(", "auto": true, "lang": ")" + code +
                      R"("})");
        DesktopApp& app = start();
        app.server()->set_web_dir(path_from_qstring(QCoreApplication::applicationDirPath()) / ".." /
                                  "web");
        app.root()->move(40, 40);
        for (int hue : {200, 20, 120})
            ASSERT_FALSE(
                upload_as_page(app.server_port(), app.token(), scene(hue, hue == 20), "image/jpeg")
                    .empty());
        app.read_events();
        ASSERT_EQ(open_page(PHONE, app.server_port(), app.token()), "HTTP/1.0 200 OK");
        app.read_events();
        ASSERT_TRUE(app.pairing().opened()->isVisible());
        const auto thumbs = app.ui().recent->thumbnails();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(thumbs.begin(), thumbs.end(),
                                   [](const ThumbnailLabel* t) { return !t->pixmap().isNull(); });
            },
            10000));
        // The folder as a user's would read; the photos were stored before the change.
        app.ui().folder->setText("/home/minh/Pictures/Zantrel");
        QTest::qWait(200);
        EXPECT_TRUE(app.root()->grab().save(target + "/window-arrivals-" + code + ".png"));

        QMenu* menu = open_list(app);
        ASSERT_NE(menu, nullptr);
        QTest::qWait(200);
        const QRect field(app.pairing().address()->mapToGlobal(QPoint(0, 0)),
                          app.pairing().address()->size());
        const QRect area = field.united(menu->geometry()).adjusted(-16, -26, 16, 12);
        save_screen(area, target + "/address-list-" + code + ".png");
        menu->close();
        app_.reset();
    }
}

}  // namespace
}  // namespace zantrel::testing
