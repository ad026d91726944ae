// One copy per user on Windows: a named mutex in the session, named after the user's SID. A
// later start finds it taken, lets the running copy take the foreground and posts it a
// message of the user's own to every top-level window; the running copy's filter of native
// messages shows its window. The installer posts another message, the same for everyone,
// to ask every running copy to end before it replaces the program.
#include <windows.h>

#include <sddl.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QString>
#include <memory>
#include <string>

#include "desktop/single_instance.hpp"
#include "lang/lang.hpp"

namespace zantrel {

namespace {

// Also named in packaging/windows/installer.nsi.in.
constexpr wchar_t QUIT_MESSAGE[] = L"Zantrel.Quit";

std::wstring user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    std::wstring sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(user->User.Sid, &text)) {
            sid = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

std::wstring wide_instance_name() {
    const std::wstring sid = user_sid();
    if (sid.empty()) return sid;
    return L"Local\\" + std::wstring(APP_ID.begin(), APP_ID.end()) + L"-" + sid;
}

// The message a later start of the same user's posts: the mutex's name, which holds the SID.
UINT show_message(const std::wstring& name) {
    return RegisterWindowMessageW((name + L".Show").c_str());
}

class Filter : public QAbstractNativeEventFilter {
public:
    Filter(UINT show_id, std::function<void()> show, std::function<void()> quit)
        : show_id_(show_id),
          quit_id_(RegisterWindowMessageW(QUIT_MESSAGE)),
          show_(std::move(show)),
          quit_(std::move(quit)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG" && type != "windows_dispatcher_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == 0) return false;
        // A broadcast reaches each of our top-level windows: the first one acts for all.
        if (msg->message == show_id_) {
            act_once(msg, show_);
            return true;
        }
        if (msg->message == quit_id_) {
            if (!quitting_) {
                quitting_ = true;
                post(quit_);
            }
            return true;
        }
        return false;
    }

private:
    void act_once(const MSG* msg, const std::function<void()>& action) {
        if (msg->time == last_time_ && msg->wParam == last_stamp_) return;
        last_time_ = msg->time;
        last_stamp_ = msg->wParam;
        post(action);
    }
    // Run from the event loop, never inside a window procedure.
    static void post(const std::function<void()>& action) {
        if (action)
            QMetaObject::invokeMethod(QCoreApplication::instance(), action, Qt::QueuedConnection);
    }

    UINT show_id_;
    UINT quit_id_;
    std::function<void()> show_;
    std::function<void()> quit_;
    bool quitting_ = false;
    DWORD last_time_ = 0;
    WPARAM last_stamp_ = 0;
};

class MutexInstance : public SingleInstance {
public:
    MutexInstance(HANDLE mutex, std::wstring name) : mutex_(mutex), name_(std::move(name)) {}
    ~MutexInstance() override {
        if (filter_) QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
        if (mutex_) CloseHandle(mutex_);
    }
    MutexInstance(const MutexInstance&) = delete;
    MutexInstance& operator=(const MutexInstance&) = delete;

    void listen(std::function<void()> show, std::function<void()> quit) override {
        const UINT show_id = name_.empty() ? 0 : show_message(name_);
        filter_ = std::make_unique<Filter>(show_id, std::move(show), std::move(quit));
        QCoreApplication::instance()->installNativeEventFilter(filter_.get());
    }

private:
    HANDLE mutex_;
    std::wstring name_;
    std::unique_ptr<Filter> filter_;
};

}  // namespace

std::string instance_name() {
    return QString::fromStdWString(wide_instance_name()).toStdString();
}

std::unique_ptr<SingleInstance> SingleInstance::claim() {
    const std::wstring name = wide_instance_name();
    if (name.empty()) return std::make_unique<MutexInstance>(nullptr, name);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        // The running copy may bring its window to the front: this start is the user's act.
        AllowSetForegroundWindow(ASFW_ANY);
        // Every message of one hand-over carries the same stamp.
        PostMessageW(HWND_BROADCAST, show_message(name), GetTickCount(), 0);
        return nullptr;
    }
    // Without a mutex the program still runs, as a copy of its own.
    return std::make_unique<MutexInstance>(mutex, mutex ? name : std::wstring());
}

}  // namespace zantrel
