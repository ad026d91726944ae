#include "receiver/http_server.hpp"

#include <exception>
#include <functional>
#include <memory>

namespace zantrel {

namespace {

// What a connection's thread is given: the socket, its handler and the header limit.
struct ConnectionJob {
    Socket client;
    std::unique_ptr<HttpRequestHandler> handler;
    std::chrono::milliseconds header_timeout;
};

// The body of a connection's thread: one request, one reply at most, then the socket is
// closed. Any failure ends only this connection.
void run_connection(ConnectionJob& job, const std::function<void()>& forget) {
    try {
        const auto deadline = std::chrono::steady_clock::now() + job.header_timeout;
        HttpConnection connection(std::move(job.client), job.header_timeout);
        // Declared after the connection, so it runs before the socket is closed.
        const struct Forget {
            const std::function<void()>& forget;
            ~Forget() { forget(); }
        } forget_before_close{forget};
        job.handler->handle(connection, deadline);
        if (job.handler->replied()) connection.close_gracefully();
    } catch (...) {
        // The connection is closed without a reply; nothing else is affected.
    }
    // The handler's own state goes now, on this thread, not with the last copy of the job.
    job.handler.reset();
}

}  // namespace

HttpServer::HttpServer(const std::string& host, std::uint16_t port)
    : listener_(listen_tcp4(host, port)), port_(local_port(listener_)) {}

HttpServer::~HttpServer() {
    server_close();
    connections_->let_go();
}

void HttpServer::serve_forever() {
    {
        MutexLock lock(mutex_);
        if (stop_requested_ || !listener_.valid()) return;
        running_ = true;
    }
    // Tells shutdown() that the loop has ended, however it ends.
    struct LoopEnd {
        HttpServer& server;
        ~LoopEnd() {
            MutexLock lock(server.mutex_);
            server.running_ = false;
            server.loop_ended_.notify_all();
        }
    } loop_end{*this};

    while (wait_for_connection(listener_, waker_)) {
        Socket client = accept_connection(listener_);
        if (client.valid()) {
            start_connection(std::move(client));
            continue;
        }
        // Out of descriptors or memory: give the system a moment instead of spinning, while
        // staying ready to stop.
        if (wait_readable(waker_.read_handle(), std::chrono::milliseconds(100)) ==
            WaitResult::ready)
            break;
    }
}

void HttpServer::start_connection(Socket client) {
    try {
        const socket_handle handle = client.get();
        auto job = std::make_shared<ConnectionJob>(
            ConnectionJob{std::move(client), make_handler(), header_timeout_.load()});
        connections_->start(
            handle, [job](const std::function<void()>& forget) { run_connection(*job, forget); });
    } catch (...) {
        // No thread (or no handler) for this connection: it alone is closed, by the
        // destruction of the arguments that were moved in.
    }
}

void HttpServer::shutdown() {
    MutexLock lock(mutex_);
    stop_requested_ = true;
    waker_.wake();
    while (running_) loop_ended_.wait(mutex_);
}

void HttpServer::server_close() {
    shutdown();
    listener_.close();
}

bool HttpServer::end_connections(std::chrono::milliseconds limit) {
    return connections_->end_all(limit);
}

}  // namespace zantrel
