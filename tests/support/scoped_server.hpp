#pragma once

#include <memory>
#include <thread>
#include <utility>

namespace zantrel::test {

// Constructs a server (anything with serve_forever, shutdown and server_close) and runs its
// accept loop on a background thread; the destructor stops the loop, joins and closes.
template <class Server>
class ScopedServer {
public:
    template <class... Args>
    explicit ScopedServer(Args&&... args)
        : server_(std::make_unique<Server>(std::forward<Args>(args)...)),
          thread_([s = server_.get()] { s->serve_forever(); }) {}
    ~ScopedServer() {
        server_->shutdown();
        thread_.join();
        server_->server_close();
    }
    ScopedServer(const ScopedServer&) = delete;
    ScopedServer& operator=(const ScopedServer&) = delete;

    Server& operator*() { return *server_; }
    Server* operator->() { return server_.get(); }

private:
    std::unique_ptr<Server> server_;
    std::thread thread_;
};

}  // namespace zantrel::test
