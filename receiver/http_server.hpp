#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>

#include "base/thread_annotations.hpp"
#include "receiver/connection_threads.hpp"
#include "receiver/http_handler.hpp"
#include "receiver/socket.hpp"

namespace zantrel {

// The longest a connection may take to deliver its request line and headers, so that
// idle connections don't hold their threads.
inline constexpr std::chrono::milliseconds HEADER_TIMEOUT{10'000};

// A listening IPv4 socket whose accept loop hands each connection to a thread of its own,
// which answers one request with a handler from make_handler() and closes. The threads run
// on their own; once the server is gone, those still running go on alone.
class HttpServer {
public:
    // Binds and listens; throws OsError (the system's text), leaving no socket open.
    HttpServer(const std::string& host, std::uint16_t port);
    virtual ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The bound port (the one picked when 0 was asked for).
    std::uint16_t port() const { return port_; }

    // Accepts connections until shutdown(); blocks the calling thread. Once shut down, the
    // server doesn't serve again. Never throws: a connection that can't be taken or given a
    // thread is closed, and the loop goes on.
    void serve_forever();

    // Stops the accept loop from another thread and returns once it has ended. Connections
    // already accepted go on on their own threads and are not waited for (end_connections).
    void shutdown();

    // Releases the listening socket; stops the loop first if it still runs.
    void server_close();

    // For the end of the program, once the loop has stopped: cuts the connections still open
    // (each ends without a reply, or with the one it was sending) and waits up to `limit` for
    // their threads, so that none is left running when the process ends. True when all have
    // ended. No connection is served afterwards.
    bool end_connections(std::chrono::milliseconds limit);

    void set_header_timeout(std::chrono::milliseconds timeout) { header_timeout_ = timeout; }
    std::chrono::milliseconds header_timeout() const { return header_timeout_; }

protected:
    // A handler for the next connection; called on the accept loop's thread. Whatever the
    // handler needs must outlive the server: connection threads aren't waited for.
    virtual std::unique_ptr<HttpRequestHandler> make_handler() = 0;

private:
    void start_connection(Socket client);

    Socket listener_;
    std::uint16_t port_ = 0;
    const std::shared_ptr<ConnectionThreads> connections_ = std::make_shared<ConnectionThreads>();
    Waker waker_;
    std::atomic<std::chrono::milliseconds> header_timeout_{HEADER_TIMEOUT};

    Mutex mutex_;
    std::condition_variable_any loop_ended_;
    bool stop_requested_ GUARDED_BY(mutex_) = false;
    bool running_ GUARDED_BY(mutex_) = false;
};

}  // namespace zantrel
