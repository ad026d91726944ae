#pragma once

// Helpers of the tests that run as Windows programs under Wine: environment values that are
// put back, the probe program beside the test, and a packed DIB read as an image.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>

namespace zantrel::testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& path, std::string_view data) {
    std::ofstream(path, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::optional<std::wstring> get_env(const std::wstring& name) {
    const wchar_t* value = _wgetenv(name.c_str());
    return value ? std::optional<std::wstring>(value) : std::nullopt;
}

// Sets environment variables (of the C runtime and the process, so children see them too)
// for one test and puts the former values back.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() {
        for (const auto& [name, value] : saved_)
            _wputenv_s(name.c_str(), value ? value->c_str() : L"");
    }
    void set(const std::wstring& name, const std::wstring& value) {
        if (!saved_.count(name)) saved_[name] = get_env(name);
        _wputenv_s(name.c_str(), value.c_str());
    }

private:
    std::map<std::wstring, std::optional<std::wstring>> saved_;
};

// The folder of the running test program; the probe programs are built beside it.
inline fs::path program_dir() {
    std::wstring buffer(32768, L'\0');
    const DWORD size =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(size);
    return fs::path(buffer).parent_path();
}

// A child process started without waiting; ended at destruction if still running.
class Child {
public:
    Child(const fs::path& program, const std::vector<std::wstring>& args) {
        std::wstring line = L"\"" + program.wstring() + L"\"";
        for (const auto& arg : args) line += L" \"" + arg + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &info_)) {
            CloseHandle(info_.hThread);
        } else {
            info_.hProcess = nullptr;
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (!info_.hProcess) return;
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info_.hProcess, 99);
            WaitForSingleObject(info_.hProcess, 5000);
        }
        CloseHandle(info_.hProcess);
    }
    bool started() const { return info_.hProcess != nullptr; }
    DWORD id() const { return info_.dwProcessId; }
    // The exit status, or -1 when it is still running after `ms`.
    long wait(DWORD ms) {
        if (!info_.hProcess || WaitForSingleObject(info_.hProcess, ms) != WAIT_OBJECT_0) return -1;
        DWORD status = 0;
        GetExitCodeProcess(info_.hProcess, &status);
        return static_cast<long>(status);
    }

private:
    PROCESS_INFORMATION info_{};
};

inline fs::path probe_program() {
    return program_dir() / "zantrel_win_probe.exe";
}

// Runs the probe to its end (at most 30 s) and answers its exit status.
inline long run_probe(const std::vector<std::wstring>& args) {
    Child child(probe_program(), args);
    return child.wait(30000);
}

// Waits up to `ms` for a file to appear.
inline bool wait_for_file(const fs::path& path, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (fs::exists(path)) return true;
        Sleep(50);
    }
    return fs::exists(path);
}

struct DibInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;  // positive: rows bottom-up
    std::uint16_t bit_count = 0;
    std::uint32_t compression = 0;
};

inline DibInfo dib_info(const std::string& dib) {
    DibInfo info;
    if (dib.size() < sizeof(BITMAPINFOHEADER)) return info;
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    info.width = header.biWidth;
    info.height = header.biHeight;
    info.bit_count = header.biBitCount;
    info.compression = header.biCompression;
    return info;
}

// A packed DIB (no file header) as an image, by putting the 14-byte file header back.
inline QImage dib_image(const std::string& dib) {
    if (dib.size() < 4) return {};
    std::uint32_t info_size = 0;
    std::memcpy(&info_size, dib.data(), 4);
    const std::uint32_t total = static_cast<std::uint32_t>(dib.size()) + 14;
    const std::uint32_t offset = 14 + info_size;
    QByteArray bmp("BM", 2);
    bmp.append(reinterpret_cast<const char*>(&total), 4);
    bmp.append(QByteArray(4, '\0'));
    bmp.append(reinterpret_cast<const char*>(&offset), 4);
    bmp.append(dib.data(), static_cast<qsizetype>(dib.size()));
    return QImage::fromData(bmp, "BMP");
}

}  // namespace zantrel::testing
