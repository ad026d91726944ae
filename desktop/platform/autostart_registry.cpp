/*
 * Reads, sets and deletes the Run value through the Registry interface; each function opens the
 * key, hands it to a guard that closes it, and then makes one call on it.
 */
#include "desktop/platform/autostart_registry.hpp"

#include "base/failures.hpp"

namespace zantrel {

namespace {

// Closes an opened key on every path.
class KeyGuard {
public:
    KeyGuard(Registry& registry, void* key) : registry_(registry), key_(key) {}
    KeyGuard(const KeyGuard&) = delete;
    KeyGuard& operator=(const KeyGuard&) = delete;
    ~KeyGuard() { registry_.close(key_); }

private:
    Registry& registry_;
    void* key_;
};

}  // namespace

std::string read_run_value(Registry& registry) {
    void* key = nullptr;
    if (registry.open_for_reading(RUN_KEY, &key) != 0) return {};
    // Made only after a successful open, so a failed one closes nothing.
    KeyGuard guard(registry, key);
    std::string data;
    if (registry.query_text(key, RUN_NAME, &data) != 0) return {};
    return data;
}

void write_run_value(Registry& registry, bool enabled, std::string_view command) {
    void* key = nullptr;
    if (long code = registry.create_for_setting(RUN_KEY, &key); code != 0)
        throw OsError(registry.error_text(code));
    KeyGuard guard(registry, key);
    long code =
        enabled ? registry.set_text(key, RUN_NAME, command) : registry.delete_value(key, RUN_NAME);
    // Code 2 while disabling means the value was already gone, which is the wanted state; while
    // enabling, the same code is thrown.
    if (code != 0 && !(code == REGISTRY_NOT_FOUND && !enabled))
        throw OsError(registry.error_text(code));
}

}  // namespace zantrel
