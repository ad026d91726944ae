// The decode helper on Windows: created suspended, put in a job object that holds its
// memory and CPU limits and ends it with the application, and only then let run. Its one
// inherited handle is the write end of the pipe it writes its output to.
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/failures.hpp"
#include "base/path_text.hpp"
#include "desktop/platform/decode_helper.hpp"

namespace zantrel {

namespace {

// Closes a handle once.
struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset(HANDLE h = nullptr) {
        if (value) CloseHandle(value);
        value = h == INVALID_HANDLE_VALUE ? nullptr : h;
    }
};

// One word of a command line, quoted as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& word) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        if (c == L'"') slashes = slashes * 2 + 1;
        out.append(slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

std::wstring wide(const std::string& utf8) {
    return std::filesystem::u8path(utf8).wstring();
}

DecodeFailed not_started(const std::string& what) {
    return DecodeFailed(DecodeFailed::Why::not_started,
                        what + ": " + windows_error_text(GetLastError()));
}

// A bare environment block: what Windows' own libraries need to load, and where the DLLs and
// Qt's plugins are found (a build tree has them outside the program's folder). Nothing of the
// user's session or the application's settings.
std::wstring bare_environment() {
    std::wstring block;
    for (const wchar_t* name :
         {L"SystemRoot", L"SystemDrive", L"WINDIR", L"PATH", L"QT_PLUGIN_PATH"}) {
        std::vector<wchar_t> value(32768);
        const DWORD n =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (n == 0 || n >= value.size()) continue;
        block += std::wstring(name) + L"=" + std::wstring(value.data(), n);
        block += L'\0';
    }
    block += L'\0';
    return block;
}

}  // namespace

std::filesystem::path decode_helper_program() {
    std::vector<wchar_t> name(32768);
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0 || n >= name.size()) return {};
    return decode_helper_beside(std::filesystem::path(std::wstring(name.data(), n)).parent_path());
}

bool decode_memory_limit_enforced() {
    return true;
}

struct DecodeHelper::System {
    Handle job;
    Handle process;
    Handle output;  // our end of the pipe
    std::thread watchdog;
    Handle wake;  // set when the helper's end is no longer waited for
    std::atomic<bool> timed_out{false};
    DWORD exit_code = STILL_ACTIVE;

    ~System() {
        if (job.value) TerminateJobObject(job.value, 1);
        if (wake.value) SetEvent(wake.value);
        if (watchdog.joinable()) watchdog.join();
    }
};

DecodeHelper::DecodeHelper(const DecodeRequest& request) : system_(std::make_unique<System>()) {
    System& sys = *system_;
    const std::filesystem::path program =
        request.program.empty() ? decode_helper_program() : request.program;
    {
        // The photo must be there to be read; a missing one is the file's failure.
        Handle photo(CreateFileW(request.photo.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!photo.value) throw last_os_error();
    }

    sys.job.reset(CreateJobObjectW(nullptr, nullptr));
    if (!sys.job.value) throw not_started("CreateJobObject");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_PROCESS_TIME |
        JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
        JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    // In units of 100 ns of user time.
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
        static_cast<LONGLONG>(request.limits.cpu.count()) * 10'000'000;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(request.limits.memory_bytes);
    if (!SetInformationJobObject(sys.job.value, JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
        throw not_started("SetInformationJobObject");

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 16)) throw not_started("CreatePipe");
    sys.output.reset(read_end);
    Handle child_end(write_end);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    // Only the pipe's write end is inherited, named in the attribute list, whatever other
    // inheritable handles the application has open.
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list_memory(list_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_size))
        throw not_started("InitializeProcThreadAttributeList");
    struct ListGuard {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListGuard() { DeleteProcThreadAttributeList(list); }
    } list_guard{attributes};
    HANDLE inherited[] = {child_end.value};
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr))
        throw not_started("UpdateProcThreadAttribute");

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdOutput = child_end.value;
    startup.lpAttributeList = attributes;

    std::wstring command = quoted(program.wstring());
    std::vector<std::string> args = decode_helper_args(request);
    args.push_back("--file");
    args.push_back(path_text(request.photo));
    for (const std::string& arg : args) command += L" " + quoted(wide(arg));
    std::wstring environment = bare_environment();
    const std::wstring folder = program.parent_path().wstring();

    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                            EXTENDED_STARTUPINFO_PRESENT,
                        environment.data(), folder.c_str(), &startup.StartupInfo, &info))
        throw not_started(path_text(program));
    sys.process.reset(info.hProcess);
    Handle thread(info.hThread);
    // Its first instruction runs inside the job, or not at all.
    if (!AssignProcessToJobObject(sys.job.value, info.hProcess)) {
        TerminateProcess(info.hProcess, 1);
        throw not_started("AssignProcessToJobObject");
    }
    ResumeThread(info.hThread);
    // Our copy of the write end goes, so the pipe ends when the helper does.
    child_end.reset();

    // The wall limit: the whole job is ended when it passes, which also ends a read that
    // waits for output.
    sys.wake.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!sys.wake.value) throw not_started("CreateEvent");
    const DWORD wall = static_cast<DWORD>(request.limits.wall.count());
    sys.watchdog = std::thread([&sys, wall] {
        HANDLE both[] = {sys.process.value, sys.wake.value};
        if (WaitForMultipleObjects(2, both, FALSE, wall) == WAIT_TIMEOUT) {
            sys.timed_out = true;
            TerminateJobObject(sys.job.value, 1);
        }
    });
}

DecodeHelper::~DecodeHelper() = default;

std::size_t DecodeHelper::read_some(char* out, std::size_t size) {
    System& sys = *system_;
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    if (!ReadFile(sys.output.value, out, want, &got, nullptr) || got == 0) {
        if (sys.timed_out)
            throw DecodeFailed(DecodeFailed::Why::timed_out, "the decode helper ran out of time");
        return 0;
    }
    return got;
}

void DecodeHelper::finish() {
    System& sys = *system_;
    WaitForSingleObject(sys.process.value, INFINITE);
    if (sys.timed_out)
        throw DecodeFailed(DecodeFailed::Why::timed_out, "the decode helper ran out of time");
    GetExitCodeProcess(sys.process.value, &sys.exit_code);
    char extra = 0;
    DWORD got = 0;
    const bool more = ReadFile(sys.output.value, &extra, 1, &got, nullptr) && got > 0;
    if (sys.exit_code == DECODE_EXIT_UNREADABLE || sys.exit_code == DECODE_EXIT_OUT_OF_MEMORY ||
        sys.exit_code == DECODE_EXIT_USAGE)
        throw DecodeFailed(DecodeFailed::Why::unreadable,
                           "the decode helper failed with status " + std::to_string(sys.exit_code));
    if (sys.exit_code != 0)
        throw DecodeFailed(DecodeFailed::Why::ended, "the decode helper was ended");
    if (more) throw DecodeFailed(DecodeFailed::Why::bad_output, "the decode helper wrote too much");
}

}  // namespace zantrel
