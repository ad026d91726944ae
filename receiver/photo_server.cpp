#include "receiver/photo_server.hpp"

#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace zantrel {

PhotoServer::PhotoServer(const std::string& host, std::uint16_t port, std::filesystem::path folder,
                         std::string token, OnReceived on_received, OnPageOpened on_page_opened)
    : HttpServer(host, port),
      state_(std::make_shared<PhotoServerState>(std::move(folder), std::move(token),
                                                std::move(on_received), executable_dir() / "web",
                                                std::move(on_page_opened))) {}

// The loop calls make_handler(), so it must end before this object does.
PhotoServer::~PhotoServer() {
    shutdown();
}

std::unique_ptr<HttpRequestHandler> PhotoServer::make_handler() {
    return std::make_unique<PhotoHandler>(state_);
}

std::filesystem::path executable_dir() {
    std::error_code ec;
#ifdef _WIN32
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
#elif defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1);
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    auto path = std::filesystem::canonical(buffer.data(), ec);
    return ec ? std::filesystem::path() : path.parent_path();
#else
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path.parent_path();
#endif
}

}  // namespace zantrel
