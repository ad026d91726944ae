// The pairing page and its files: routes, the token in the query, and the reply layout.
#include <string>

#include "test_photo_server_fixture.hpp"

namespace zantrel::test {
namespace {

// Must stay equal to the index.html text in write_page_files.
const std::string PAGE = "<!doctype html><p>Xin chào</p>\n";
const std::string REFUSAL = "Pairing link required";

std::string page(const std::string& body, const std::string& type) {
    return app_reply("200 OK", type, body);
}

TEST_F(PhotoServerTest, RefusalOfThePageIsExactToTheByte) {
    // Written out in full instead of through app_reply, so it also pins the layout which that
    // helper builds for the other tests. The length of 21 is that of the refusal text.
    EXPECT_EQ(reply("GET /?token=nope HTTP/1.1\r\nHost: pc\r\n\r\n"),
              "HTTP/1.0 403 Forbidden\r\n"
              "Server: Zantrel\r\n"
              "Date: <date>\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n"
              "Content-Length: 21\r\n"
              "Cache-Control: no-store\r\n"
              "Referrer-Policy: no-referrer\r\n"
              "X-Content-Type-Options: nosniff\r\n"
              "Content-Security-Policy: default-src 'none'; img-src 'self' blob:; "
              "style-src 'self'; script-src 'self'; connect-src 'self'; base-uri 'none'\r\n"
              "\r\n"
              "Pairing link required");
}

// The first token parameter with a value decides: an empty one is skipped, so token=, then the
// right token, then token=bad gets the page, while token=bad ahead of the right one is refused.
// The script, style and icon need no token and ignore the query, but their path must match as
// written, so app%2Ejs, App.js and a trailing slash give 404. A POST to a page path is a 404 too,
// while HEAD gives 501 even with the right token.
TEST_F(PhotoServerTest, EveryRouteGivesItsReply) {
    const std::string html = "text/html; charset=utf-8";
    const std::string forbidden = app_reply("403 Forbidden", "text/plain; charset=utf-8", REFUSAL);
    const struct {
        std::string request_line;
        std::string reply;
    } cases[] = {
        {"GET /?token=" + TOKEN + " HTTP/1.1", page(PAGE, html)},
        {"GET http://192.168.1.20:8765/?token=" + TOKEN + " HTTP/1.1", page(PAGE, html)},
        {"GET /?x=1&token=&token=" + TOKEN + "&token=bad HTTP/1.1", page(PAGE, html)},
        {"GET /?token=" + TOKEN + "#frag HTTP/1.0", page(PAGE, html)},
        {"GET /?token=bad&token=" + TOKEN + " HTTP/1.1", forbidden},
        {"GET /?token= HTTP/1.1", forbidden},
        {"GET /?token HTTP/1.1", forbidden},
        {"GET / HTTP/1.1", forbidden},
        {"GET /?token=%C3%A9 HTTP/1.1", forbidden},
        {"GET /?token=" + TOKEN.substr(1) + " HTTP/1.1", forbidden},
        {"GET /app.js HTTP/1.1", page("'use strict';\n", "text/javascript; charset=utf-8")},
        {"GET /app.js?v=2 HTTP/1.0", page("'use strict';\n", "text/javascript; charset=utf-8")},
        {"GET /style.css HTTP/1.1", page("p{}\n", "text/css; charset=utf-8")},
        {"GET /icon.png HTTP/1.1", page("\x89PNG icon", "image/png")},
        {"GET /icon.png?v=1 HTTP/1.0", page("\x89PNG icon", "image/png")},
        {"GET /favicon.ico HTTP/1.1", standard_error("404 Not Found")},
        {"POST /icon.png HTTP/1.1", standard_error("404 Not Found")},
        {"GET /index.html HTTP/1.1", standard_error("404 Not Found")},
        {"GET /app%2Ejs HTTP/1.1", standard_error("404 Not Found")},
        {"GET /App.js HTTP/1.1", standard_error("404 Not Found")},
        {"GET /style.css/ HTTP/1.1", standard_error("404 Not Found")},
        {"GET /../web/app.js HTTP/1.1", standard_error("404 Not Found")},
        {"GET /upload HTTP/1.1", standard_error("404 Not Found")},
        {"POST / HTTP/1.1", standard_error("404 Not Found")},
        {"POST /app.js HTTP/1.1", standard_error("404 Not Found")},
        {"PUT /upload HTTP/1.1", standard_error("501 Not Implemented")},
        {"OPTIONS / HTTP/1.1", standard_error("501 Not Implemented")},
        {"HEAD /?token=" + TOKEN + " HTTP/1.1", standard_error("501 Not Implemented", false)},
    };
    // All rows fail at the same source line, so the request line is printed to tell them apart.
    for (const auto& c : cases) {
        EXPECT_EQ(reply(c.request_line + "\r\nHost: pc\r\n\r\n"), c.reply) << c.request_line;
    }
}

TEST_F(PhotoServerTest, PageFilesAreReadAtEveryRequest) {
    // The server is already set up here, so a copy kept from before this write would still give
    // the old 'use strict' text.
    write_text(dir / "web" / "app.js", "changed();\n");
    EXPECT_EQ(reply("GET /app.js HTTP/1.0\r\n\r\n"),
              page("changed();\n", "text/javascript; charset=utf-8"));
}

TEST_F(PhotoServerTest, MissingPageEndsTheConnectionWithoutReplyAndServingGoesOn) {
    std::filesystem::remove(dir / "web" / "index.html");
    // Read through the client itself, so that the closing and the lack of any bytes are checked
    // apart.
    LoopbackClient client(server->port());
    client.send("GET /?token=" + TOKEN + " HTTP/1.1\r\n\r\n");
    auto got = client.read_all();
    EXPECT_TRUE(got.closed);
    EXPECT_EQ(got.bytes, "");
    // The failed request must cost only its own connection; the next one is served as usual.
    EXPECT_EQ(reply("GET /style.css HTTP/1.1\r\n\r\n"), page("p{}\n", "text/css; charset=utf-8"));
}

TEST_F(PhotoServerTest, NewTokenAppliesToTheNextRequest) {
    server->set_token("second-token");
    EXPECT_EQ(server->token(), "second-token");
    // The change has to work both ways without a restart: the old token is refused and the new one
    // opens the page.
    EXPECT_EQ(reply("GET /?token=" + TOKEN + " HTTP/1.1\r\n\r\n"),
              app_reply("403 Forbidden", "text/plain; charset=utf-8", REFUSAL));
    EXPECT_EQ(reply("GET /?token=second-token HTTP/1.1\r\n\r\n"),
              page(PAGE, "text/html; charset=utf-8"));
}

TEST_F(PhotoServerTest, DefaultPageFolderIsWebBesideTheExecutable) {
    // Built without a set_web_dir call, so the default shows. Port 0 lets the system pick a free
    // port, so it can't clash with the fixture's server.
    PhotoServer other("127.0.0.1", 0, dir / "photos", TOKEN, nullptr);
    EXPECT_EQ(other.web_dir(), executable_dir() / "web");
    EXPECT_EQ(executable_dir().filename(), "tests");  // test programs live in build/<preset>/tests
}

}  // namespace
}  // namespace zantrel::test
