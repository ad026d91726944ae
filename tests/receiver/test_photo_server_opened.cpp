// The sign that a phone got through: the pairing page served to a holder of the token tells
// the callback the phone's address, and nothing else does.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "receiver/photo_server.hpp"
#include "support/loopback_client.hpp"
#include "support/scoped_server.hpp"
#include "support/temp_dir.hpp"
#include "test_photo_server_fixture.hpp"

namespace zantrel::test {
namespace {

// Unlike PhotoServerTest, this fixture passes a second callback, which collects the peer addresses
// in the order they are reported.
class PageOpenedTest : public ::testing::Test {
protected:
    PageOpenedTest() {
        write_page_files(dir / "web");
        server->set_web_dir(dir / "web");
    }

    std::vector<std::string> openings() {
        std::lock_guard lock(mutex_);
        return openings_;
    }

    TempDir dir;
    std::mutex mutex_;
    std::vector<std::string> openings_;
    std::atomic<bool> fail{false};
    // Listens on all interfaces, so clients can use different 127.0.0.x addresses. It comes last
    // because the callback uses the members above, which must outlive it.
    ScopedServer<PhotoServer> server{"0.0.0.0",
                                     std::uint16_t{0},
                                     dir / "photos",
                                     TOKEN,
                                     [](const std::filesystem::path&) { return false; },
                                     [this](const std::string& peer) {
                                         {
                                             std::lock_guard lock(mutex_);
                                             openings_.push_back(peer);
                                         }
                                         // Throws only after the address is recorded, so a test
                                         // can prove that the failing callback was really called.
                                         if (fail) throw std::runtime_error("window gone");
                                     }};
};

// The body begins like a PNG but is no image, so even with the right token the upload ends in 400.
std::string upload(const std::string& token) {
    const std::string body = "\x89PNG not really";
    return "POST /upload HTTP/1.0\r\nX-Pair-Token: " + token +
           "\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The cases cover bad or absent tokens, but also requests that carry the right token to another
// route or method. Each comes from its own address, so a wrong entry in the list points to the
// request that caused it.
TEST_F(PageOpenedTest, OnlyThePageServedWithTheTokenNamesThePhone) {
    const struct {
        const char* from;
        std::string request;
        int status;
    } cases[] = {
        {"127.0.0.58", "GET /?token=wrong HTTP/1.0\r\n\r\n", 403},
        {"127.0.0.59", "GET /?token= HTTP/1.0\r\n\r\n", 403},
        {"127.0.0.60", "GET / HTTP/1.0\r\n\r\n", 403},
        {"127.0.0.61", "GET /app.js?token=" + TOKEN + " HTTP/1.0\r\n\r\n", 200},
        {"127.0.0.62", "GET /style.css HTTP/1.0\r\n\r\n", 200},
        {"127.0.0.63", "GET /index.html?token=" + TOKEN + " HTTP/1.0\r\n\r\n", 404},
        {"127.0.0.64", upload(TOKEN), 400},
        {"127.0.0.65", "HEAD /?token=" + TOKEN + " HTTP/1.0\r\n\r\n", 501},
    };
    for (const auto& c : cases) {
        const std::string reply = exchange_from(c.from, server->port(), c.request);
        EXPECT_TRUE(reply.starts_with("HTTP/1.0 " + std::to_string(c.status))) << c.request;
    }
    // Checked once after all eight requests, since any one of them could have added an entry.
    EXPECT_TRUE(openings().empty());

    // The reply is whole before the window hears of it, and each load counts.
    const std::string page = "GET /?token=" + TOKEN + " HTTP/1.1\r\nHost: pc\r\n\r\n";
    EXPECT_TRUE(exchange_from("127.0.0.57", server->port(), page).ends_with("<p>Xin chào</p>\n"));
    EXPECT_TRUE(exchange_from("127.0.0.9", server->port(), page).starts_with("HTTP/1.0 200"));
    // Two loads from two addresses give two entries, in the order of the requests.
    EXPECT_EQ(openings(), (std::vector<std::string>{"127.0.0.57", "127.0.0.9"}));
}

TEST_F(PageOpenedTest, APageThatCantBeServedTellsNothingAndAFailingCallbackChangesNoReply) {
    const std::string page = "GET /?token=" + TOKEN + " HTTP/1.0\r\n\r\n";
    std::filesystem::remove(dir / "web" / "index.html");
    // The token is right, but without its file the page can't be sent: the connection yields no
    // bytes and no opening is reported.
    EXPECT_EQ(exchange_from("127.0.0.70", server->port(), page), "");
    EXPECT_TRUE(openings().empty());

    write_text(dir / "web" / "index.html", "<p>back</p>");
    fail = true;
    // The phone gets the complete page although the callback throws.
    EXPECT_TRUE(exchange_from("127.0.0.71", server->port(), page).ends_with("<p>back</p>"));
    fail = false;
    EXPECT_TRUE(exchange_from("127.0.0.72", server->port(), page).ends_with("<p>back</p>"));
    EXPECT_EQ(openings(), (std::vector<std::string>{"127.0.0.71", "127.0.0.72"}));
}

}  // namespace
}  // namespace zantrel::test
