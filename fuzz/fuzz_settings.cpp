// Reads arbitrary bytes as the settings file. Whatever they hold, loading gives usable
// settings, and what the program would write back reads as the same settings again.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "desktop/platform/locations.hpp"
#include "desktop/settings.hpp"

namespace {

// A new file each time: rewriting a file in place makes some file systems (ext4) flush it
// to disk on close, which would slow the run a hundredfold.
void write_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::remove(path);
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) std::abort();
}

struct RemovedAtExit {
    std::filesystem::path dir;
    ~RemovedAtExit() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

bool same_settings(const zantrel::Settings& a, const zantrel::Settings& b) {
    return a.token == b.token && a.folder == b.folder && a.auto_paste == b.auto_paste &&
           a.lang == b.lang;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A home of our own, so that the real one is never read or touched; in memory when the
    // system has a tmpfs for that.
    char pattern[] = "/dev/shm/zantrel-fuzz-settings-XXXXXX";
    if (!std::filesystem::is_directory("/dev/shm"))
        std::strcpy(pattern, "/tmp/zantrel-fuzz-settings-XXXXXX");
    const char* home = ::mkdtemp(pattern);
    if (home == nullptr || ::setenv("HOME", home, 1) != 0) std::abort();
    static const RemovedAtExit cleanup{home};
    zantrel::reload_locations();
    std::filesystem::create_directories(zantrel::APP_DIR());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    write_file(zantrel::SETTINGS(), std::string_view(reinterpret_cast<const char*>(data), size));
    const zantrel::Settings first = zantrel::load_settings();
    if (first.token.empty() || first.folder.empty() || (first.lang != "vi" && first.lang != "en"))
        std::abort();

    const std::string text = zantrel::settings_text(first);
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\n') std::abort();
    write_file(zantrel::SETTINGS(), text);
    if (!same_settings(zantrel::load_settings(), first)) std::abort();
    return 0;
}
