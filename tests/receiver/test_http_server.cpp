// The HTTP/1.0 layer over real loopback sockets, with a small handler that echoes what it
// was given.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <system_error>
#include <thread>

#include "base/failures.hpp"
#include "receiver/http_reply.hpp"
#include "receiver/http_server.hpp"
#include "support/loopback_client.hpp"
#include "support/scoped_server.hpp"
#include "test_http_replies.hpp"

namespace zantrel {
namespace {

using namespace std::chrono_literals;
using test::exchange;
using test::LoopbackClient;
using test::mask_date;
using test::standard_error;

class EchoHandler : public HttpRequestHandler {
protected:
    // Answers with the path, the query and the first X-Test header; /big answers 64 MiB.
    void do_GET() override {
        std::string body =
            request().path + "|" + request().query + "|" + request().header("x-test");
        if (request().path == "/big") body.assign(64u << 20, 'x');
        send_reply(200, reply_head(200) + "\r\n" + body);
    }
    void log_message(std::string_view) override {}
};

class EchoServer : public HttpServer {
public:
    using HttpServer::HttpServer;

protected:
    std::unique_ptr<HttpRequestHandler> make_handler() override {
        return std::make_unique<EchoHandler>();
    }
};

using ScopedEcho = test::ScopedServer<EchoServer>;

TEST(HttpServer, PortZeroPicksAPortThatNoOtherSocketCanTake) {
    ScopedEcho server("127.0.0.1", 0);
    ASSERT_NE(server->port(), 0);
    try {
        EchoServer second("127.0.0.1", server->port());
        FAIL() << "a second server bound the same port";
    } catch (const OsError& e) {
        EXPECT_STRNE(e.what(), "");
    }
    // The same on all interfaces, as the application binds.
    EXPECT_THROW(EchoServer("0.0.0.0", server->port()), OsError);
    EXPECT_THROW(EchoServer("not an address", 0), OsError);
}

TEST(HttpServer, RepliesInHttp10WithServerAndDateFirst) {
    ScopedEcho server("127.0.0.1", 0);
    EXPECT_EQ(mask_date(exchange(server->port(),
                                 "GET /a?b=c HTTP/1.1\r\nHost: x\r\nx-TEST: one\r\n"
                                 "X-Test: two\r\n\r\n")),
              "HTTP/1.0 200 OK\r\nServer: Zantrel\r\nDate: <date>\r\n\r\n/a|b=c|one");
    // Absolute form, and empty lines before the request line.
    EXPECT_EQ(mask_date(exchange(server->port(), "\r\nGET http://h:1/p HTTP/1.0\r\n\r\n")),
              "HTTP/1.0 200 OK\r\nServer: Zantrel\r\nDate: <date>\r\n\r\n/p||");
}

TEST(HttpServer, StandardErrorRepliesCarryNoOtherHeaders) {
    ScopedEcho server("127.0.0.1", 0);
    const struct {
        std::string request;
        std::string reply;
    } cases[] = {
        {"PUT / HTTP/1.1\r\n\r\n", standard_error("501 Not Implemented")},
        {"DELETE /x HTTP/1.0\r\n\r\n", standard_error("501 Not Implemented")},
        {"HEAD / HTTP/1.1\r\n\r\n", standard_error("501 Not Implemented", false)},
        {"POST / HTTP/1.0\r\n\r\n", standard_error("501 Not Implemented")},
        {"nonsense\r\n\r\n", standard_error("400 Bad Request")},
        {"GET / HTTP/3.0\r\n\r\n", standard_error("505 HTTP Version Not Supported")},
        {"GET / HTTP/1.0\r\nNo colon here\r\n\r\n", standard_error("400 Bad Request")},
        {"GET /" + std::string(20000, 'a') + " HTTP/1.0\r\n\r\n",
         standard_error("414 URI Too Long")},
        {"GET / HTTP/1.0\r\n" + std::string(70000, 'h') + "\r\n\r\n",
         standard_error("431 Request Header Fields Too Large")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mask_date(exchange(server->port(), c.request)), c.reply)
            << c.request.substr(0, 40);
    }
}

TEST(HttpServer, HeadWaitIsBounded) {
    ScopedEcho server("127.0.0.1", 0);
    server->set_header_timeout(300ms);
    {
        // Never starts a request: closed without a word.
        LoopbackClient idle(server->port());
        auto got = idle.read_all(10s);
        EXPECT_TRUE(got.closed);
        EXPECT_EQ(got.bytes, "");
    }
    {
        // Starts one and stalls.
        LoopbackClient slow(server->port());
        slow.send("GET / HTTP/1.0\r\nHost:");
        auto got = slow.read_all(10s);
        EXPECT_TRUE(got.closed);
        EXPECT_EQ(mask_date(got.bytes), standard_error("408 Request Timeout"));
    }
    {
        // Ends its side in the middle of the head.
        LoopbackClient cut(server->port());
        cut.send("GET / HTTP/1.0\r\n");
        cut.shutdown_send();
        EXPECT_EQ(mask_date(cut.read_all(10s).bytes), standard_error("400 Bad Request"));
    }
}

TEST(HttpServer, APeerThatLeavesDuringTheReplyCostsOnlyItsConnection) {
    ScopedEcho server("127.0.0.1", 0);
    for (int i = 0; i < 3; ++i) {
        LoopbackClient gone(server->port());
        gone.send("GET /big HTTP/1.0\r\n\r\n");
        gone.read_all(50ms);  // leaves with most of the reply unread: writes hit a reset
    }
    // Still alive (no SIGPIPE) and serving.
    EXPECT_EQ(mask_date(exchange(server->port(), "GET /ok HTTP/1.0\r\n\r\n")),
              "HTTP/1.0 200 OK\r\nServer: Zantrel\r\nDate: <date>\r\n\r\n/ok||");
}

// A connection that can't get its handler (or its thread) is closed; the loop goes on.
class FailingOnceServer : public EchoServer {
public:
    using EchoServer::EchoServer;

protected:
    std::unique_ptr<HttpRequestHandler> make_handler() override {
        if (!failed_.exchange(true)) throw std::system_error(EAGAIN, std::generic_category());
        return EchoServer::make_handler();
    }

private:
    std::atomic<bool> failed_{false};
};

TEST(HttpServer, AConnectionWithoutAThreadCostsOnlyThatConnection) {
    test::ScopedServer<FailingOnceServer> server("127.0.0.1", 0);
    LoopbackClient first(server->port());
    first.send("GET /a HTTP/1.0\r\n\r\n");
    auto got = first.read_all();
    EXPECT_TRUE(got.closed);
    EXPECT_EQ(got.bytes, "");
    EXPECT_EQ(mask_date(exchange(server->port(), "GET /b HTTP/1.0\r\n\r\n")),
              "HTTP/1.0 200 OK\r\nServer: Zantrel\r\nDate: <date>\r\n\r\n/b||");
}

TEST(HttpServer, ShutdownEndsTheLoopWithoutWaitingForConnections) {
    auto server = std::make_unique<EchoServer>("127.0.0.1", 0);
    server->set_header_timeout(60s);
    std::thread loop([&] { server->serve_forever(); });
    LoopbackClient idle(server->port());  // its thread waits for a head for a minute
    EXPECT_EQ(mask_date(exchange(server->port(), "GET /x HTTP/1.0\r\n\r\n")),
              "HTTP/1.0 200 OK\r\nServer: Zantrel\r\nDate: <date>\r\n\r\n/x||");

    auto stopped = std::async(std::launch::async, [&] { server->shutdown(); });
    // A guard against a hang, not a measure of speed.
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
    loop.join();
    server->server_close();
    EXPECT_THROW(LoopbackClient{server->port()}, std::runtime_error);
    // The connection's thread outlives the server object.
    server.reset();
    idle.send("GET /late HTTP/1.0\r\n\r\n");
    EXPECT_EQ(mask_date(idle.read_all(10s).bytes),
              "HTTP/1.0 200 OK\r\nServer: Zantrel\r\nDate: <date>\r\n\r\n/late||");
}

TEST(HttpServer, ShutdownBeforeTheLoopStartsMakesItReturnAtOnce) {
    EchoServer server("127.0.0.1", 0);
    server.shutdown();
    auto returned = std::async(std::launch::async, [&] { server.serve_forever(); });
    // A guard against a hang, not a measure of speed. A loop that missed the early request is
    // stopped by a second one, so that the test fails instead of hanging.
    if (returned.wait_for(20s) != std::future_status::ready) {
        server.shutdown();
        returned.wait();
        FAIL() << "serve_forever() ran on after an earlier shutdown()";
    }
    EXPECT_NO_THROW(returned.get());
    server.server_close();
    EXPECT_NO_THROW(server.server_close());  // a second close is harmless
    EXPECT_THROW(LoopbackClient{server.port()}, std::runtime_error);
}

// A handler that holds its thread inside the request until the test opens the gate.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<int> inside{0};
};

class HoldingHandler : public HttpRequestHandler {
public:
    explicit HoldingHandler(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}

protected:
    void do_GET() override {
        ++gate_->inside;
        gate_->opened.wait();
        send_reply(200, reply_head(200) + "\r\nlate");
    }
    void log_message(std::string_view) override {}

private:
    std::shared_ptr<Gate> gate_;
};

class HoldingServer : public EchoServer {
public:
    using EchoServer::EchoServer;
    const std::shared_ptr<Gate> gate = std::make_shared<Gate>();

protected:
    std::unique_ptr<HttpRequestHandler> make_handler() override {
        return std::make_unique<HoldingHandler>(gate);
    }
};

// Runs the accept loop of `server` on a thread until stop().
template <class Server>
struct RunningLoop {
    Server& server;
    std::thread loop{[this] { server.serve_forever(); }};
    void stop() {
        server.shutdown();
        loop.join();
        server.server_close();
    }
};

TEST(HttpServer, EndingTheConnectionsCutsTheWaitingOnesAndJoinsTheirThreads) {
    EchoServer server("127.0.0.1", 0);
    server.set_header_timeout(60s);
    RunningLoop<EchoServer> running{server};
    LoopbackClient idle(server.port());
    LoopbackClient partial(server.port());
    partial.send("GET / HTTP/1.0\r\nHost:");
    // Served after the two above were accepted: the loop takes connections in order.
    EXPECT_EQ(mask_date(exchange(server.port(), "GET /x HTTP/1.0\r\n\r\n")),
              "HTTP/1.0 200 OK\r\nServer: Zantrel\r\nDate: <date>\r\n\r\n/x||");
    running.stop();

    // Their threads would wait a minute for the heads; they end now. The limit guards
    // against a hang and is not a measure of speed.
    auto ended = std::async(std::launch::async, [&] { return server.end_connections(20s); });
    ASSERT_EQ(ended.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(ended.get());
    EXPECT_TRUE(idle.read_all(10s).closed);
    EXPECT_TRUE(partial.read_all(10s).closed);
}

TEST(HttpServer, AHandlerBusyBeyondTheLimitIsLetGoAndEndsOnItsOwn) {
    auto server = std::make_unique<HoldingServer>("127.0.0.1", 0);
    const std::shared_ptr<Gate> gate = server->gate;
    RunningLoop<HoldingServer> running{*server};
    LoopbackClient held(server->port());
    held.send("GET / HTTP/1.0\r\n\r\n");
    for (int i = 0; i < 400 && gate->inside == 0; ++i) std::this_thread::sleep_for(25ms);
    ASSERT_EQ(gate->inside, 1);
    running.stop();

    EXPECT_FALSE(server->end_connections(200ms));
    server.reset();
    // The handler finishes after the server has gone, and its thread lets go of it.
    gate->open.set_value();
    for (int i = 0; i < 400 && gate.use_count() > 1; ++i) std::this_thread::sleep_for(25ms);
    EXPECT_EQ(gate.use_count(), 1);
}

}  // namespace
}  // namespace zantrel
