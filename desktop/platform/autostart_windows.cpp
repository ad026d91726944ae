// Start at sign-in on Windows: the Run value in the registry, and the executable's path.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/failures.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/autostart_registry.hpp"
#include "desktop/platform/autostart_system.hpp"
#include "desktop/platform/launch_texts.hpp"

namespace zantrel {

namespace {

// Copying unit by unit is enough because wchar_t holds one UTF-16 unit on Windows.
std::wstring wide(std::string_view utf8) {
    const std::u16string units = utf8_to_utf16(utf8);
    return std::wstring(units.begin(), units.end());
}

// Passes each call on to the Win32 registry functions, with HKEY handles carried as void* and
// texts converted between UTF-8 and UTF-16.
class SystemRegistry final : public Registry {
public:
    long open_for_reading(std::string_view subkey, void** key) override {
        HKEY opened = nullptr;
        LONG code = RegOpenKeyExW(HKEY_CURRENT_USER, wide(subkey).c_str(), 0, KEY_READ, &opened);
        *key = opened;
        return code;
    }
    long create_for_setting(std::string_view subkey, void** key) override {
        HKEY opened = nullptr;
        // KEY_SET_VALUE covers both setting and deleting a value, the two things done with this
        // key.
        LONG code = RegCreateKeyExW(HKEY_CURRENT_USER, wide(subkey).c_str(), 0, nullptr, 0,
                                    KEY_SET_VALUE, nullptr, &opened, nullptr);
        *key = opened;
        return code;
    }
    long query_text(void* key, std::string_view name, std::string* data) override {
        const std::wstring value_name = wide(name);
        DWORD type = 0;
        DWORD size = 0;
        // Without a buffer this asks just for the type and the size in bytes.
        LONG code = RegQueryValueExW(static_cast<HKEY>(key), value_name.c_str(), nullptr, &type,
                                     nullptr, &size);
        // The value can grow between the two calls. ERROR_MORE_DATA then brings the new size in
        // `got`, and the loop tries again with a larger buffer.
        while (code == ERROR_SUCCESS || code == ERROR_MORE_DATA) {
            // Checked on every pass, since the type can change along with the data. REG_EXPAND_SZ
            // text is returned with its variables unexpanded.
            if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
            // The size is in bytes: 10 bytes give 5 + 1 characters, and the spare one also takes
            // in an odd last byte.
            std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
            DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
            code = RegQueryValueExW(static_cast<HKEY>(key), value_name.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(buffer.data()), &got);
            if (code == ERROR_SUCCESS) {
                // The stored data need not end with a terminating null.
                std::wstring text(buffer.data(), got / sizeof(wchar_t));
                while (!text.empty() && text.back() == L'\0') text.pop_back();
                *data = utf16_to_utf8(std::u16string(text.begin(), text.end()));
                return ERROR_SUCCESS;
            }
            size = got;
        }
        return code;
    }
    long set_text(void* key, std::string_view name, std::string_view data) override {
        const std::wstring text = wide(data);
        // The length is in bytes and includes the terminating null: 3 characters are stored as 8
        // bytes.
        return RegSetValueExW(static_cast<HKEY>(key), wide(name).c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    long delete_value(void* key, std::string_view name) override {
        // The code goes back unchanged, so that write_run_value() can recognise a missing value.
        return RegDeleteValueW(static_cast<HKEY>(key), wide(name).c_str());
    }
    void close(void* key) override { RegCloseKey(static_cast<HKEY>(key)); }
    std::string error_text(long code) override {
        return windows_error_text(static_cast<unsigned long>(code));
    }
};

Registry& system_registry() {
    // Created at the first call and shared by reading and writing; it holds no state of its own.
    static SystemRegistry registry;
    return registry;
}

}  // namespace

std::filesystem::path own_executable() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A result equal to the buffer's size means that the path was cut, so the buffer doubles,
        // from 260 to 520 characters and on, until the path fits with its null.
        if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string autostart_command() {
    return join_windows_command(launcher().words);
}

std::filesystem::path autostart_file() {
    return {};  // the entry is a registry value, not a file
}

std::string read_autostart() {
    return read_run_value(system_registry());
}

void set_autostart(bool enabled) {
    // The command is built even when disabling, where write_run_value() ignores it.
    write_run_value(system_registry(), enabled, autostart_command());
}

}  // namespace zantrel
