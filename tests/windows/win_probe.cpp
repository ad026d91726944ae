// A second Windows process for the tests under Wine:
//   win_probe bind PORT       tries to take PORT (plain and with SO_REUSEADDR); exit 0 when
//                             it could, 3 when every bind was refused
//   win_probe read-dib FILE   writes the clipboard's CF_DIB bytes to FILE; exit 2 when none
//   win_probe window FOLDER   a window that takes the foreground, logs its key events to
//                             FOLDER\keys.txt and, on Ctrl+V, saves the clipboard's CF_DIB to
//                             FOLDER\pasted.dib; "ready" and "done" files mark its progress
//   win_probe close TITLE     asks the top-level window named TITLE to close (WM_CLOSE);
//                             exit 2 when there is none
//   win_probe visible TITLE   exit 0 when a visible top-level window is named TITLE, else 1
//   win_probe post MESSAGE    posts the registered window message MESSAGE to every top-level
//                             window, as the installer does to ask the program to end
//   win_probe run LINE        runs the command line LINE exactly as given (an installer's
//                             /D= takes the rest of the line unquoted) and exits with its status
// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

int try_bind(int port) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    int taken = 0;
    for (bool reuse : {false, true}) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) return 1;
        BOOL on = TRUE;
        if (reuse)
            setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(s, 1) == 0) {
            std::printf("bound %d%s\n", port, reuse ? " with SO_REUSEADDR" : "");
            ++taken;
        } else {
            std::printf("refused %d%s: error %d\n", port, reuse ? " with SO_REUSEADDR" : "",
                        WSAGetLastError());
        }
        closesocket(s);
    }
    return taken ? 0 : 3;
}

bool save_clipboard_dib(HWND owner, const fs::path& out) {
    bool opened = false;
    for (int attempt = 0; attempt < 50 && !opened; ++attempt) {
        opened = OpenClipboard(owner) != 0;
        if (!opened) Sleep(20);
    }
    if (!opened) return false;
    bool saved = false;
    if (HANDLE handle = GetClipboardData(CF_DIB)) {
        if (const void* bytes = GlobalLock(handle)) {
            std::ofstream(out, std::ios::binary)
                .write(static_cast<const char*>(bytes),
                       static_cast<std::streamsize>(GlobalSize(handle)));
            GlobalUnlock(handle);
            saved = true;
        }
    }
    CloseClipboard();
    return saved;
}

fs::path g_folder;
bool g_pasted = false;

void log_line(const std::string& line) {
    std::ofstream(g_folder / "keys.txt", std::ios::app | std::ios::binary) << line << '\n';
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_KEYDOWN:
            log_line("down " + std::to_string(wparam));
            if (wparam == 'V' && GetKeyState(VK_CONTROL) < 0) {
                log_line(save_clipboard_dib(window, g_folder / "pasted.dib") ? "paste"
                                                                             : "paste empty");
                g_pasted = true;
            }
            return 0;
        case WM_KEYUP:
            log_line("up " + std::to_string(wparam));
            if (wparam == VK_CONTROL && g_pasted) {
                std::ofstream(g_folder / "done") << "done";
                PostQuitMessage(0);
            }
            return 0;
        case WM_TIMER:
            PostQuitMessage(4);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

int run_window(const fs::path& folder) {
    g_folder = folder;
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"ZantrelPasteTarget";
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&window_class);
    HWND window =
        CreateWindowExW(0, L"ZantrelPasteTarget", L"Paste target", WS_OVERLAPPEDWINDOW, 40, 40, 320,
                        200, nullptr, nullptr, window_class.hInstance, nullptr);
    if (!window) return 1;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
    // Bounded: the window goes away by itself if no paste ever comes.
    SetTimer(window, 1, 30000, nullptr);
    MSG message;
    // Pending paints and activation first, so the window is in front when "ready" appears.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::ofstream(folder / "ready") << reinterpret_cast<std::uintptr_t>(window);
    int status = 0;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    status = static_cast<int>(message.wParam);
    DestroyWindow(window);
    return status;
}

int close_window(const std::wstring& title) {
    HWND window = FindWindowW(nullptr, title.c_str());
    if (window == nullptr) return 2;
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

int window_visible(const std::wstring& title) {
    for (HWND window = FindWindowExW(nullptr, nullptr, nullptr, title.c_str()); window;
         window = FindWindowExW(nullptr, window, nullptr, title.c_str()))
        if (IsWindowVisible(window)) return 0;
    return 1;
}

int post_to_all(const std::wstring& name) {
    const UINT message = RegisterWindowMessageW(name.c_str());
    return message != 0 && PostMessageW(HWND_BROADCAST, message, 0, 0) ? 0 : 1;
}

int run_line(std::wstring line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return 70;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD status = 70;
    GetExitCodeProcess(info.hProcess, &status);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(status);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 64;
    const std::wstring mode = argv[1];
    if (mode == L"bind") return try_bind(_wtoi(argv[2]));
    if (mode == L"read-dib") return save_clipboard_dib(nullptr, fs::path(argv[2])) ? 0 : 2;
    if (mode == L"window") return run_window(fs::path(argv[2]));
    if (mode == L"close") return close_window(argv[2]);
    if (mode == L"visible") return window_visible(argv[2]);
    if (mode == L"post") return post_to_all(argv[2]);
    if (mode == L"run") return run_line(argv[2]);
    return 64;
}
