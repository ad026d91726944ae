#pragma once

// Reading and writing the Windows Run value, written against a thin interface of the registry
// calls so the same steps run here with a stand-in. Plain C++: no system headers.

#include <cstdint>
#include <filesystem>
#include <string>

#include "lang/lang.hpp"

namespace zantrel {

inline constexpr std::string_view RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view RUN_NAME = APP_ID;

// The HKEY_CURRENT_USER calls. Each answers the system's error code, 0 for success; texts are
// UTF-8.
class Registry {
public:
    virtual ~Registry() = default;
    virtual long open_for_reading(std::string_view subkey, void** key) = 0;
    // Opens with KEY_SET_VALUE, creating the key when it is missing.
    virtual long create_for_setting(std::string_view subkey, void** key) = 0;
    virtual long query_text(void* key, std::string_view name, std::string* data) = 0;
    virtual long set_text(void* key, std::string_view name, std::string_view data) = 0;
    virtual long delete_value(void* key, std::string_view name) = 0;
    virtual void close(void* key) = 0;
    // The system's message for an error code.
    virtual std::string error_text(long code) = 0;
};

inline constexpr long REGISTRY_NOT_FOUND = 2;  // ERROR_FILE_NOT_FOUND

// The Run value's data; every failure reads as the empty text.
std::string read_run_value(Registry& registry);
// Sets the Run value to `command` (enabled) or deletes it; throws OsError. The key is closed
// on every path.
void write_run_value(Registry& registry, bool enabled, std::string_view command);

}  // namespace zantrel
