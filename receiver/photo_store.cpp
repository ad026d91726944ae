#include "receiver/photo_store.hpp"

#include <ctime>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/calendar_time.hpp"
#include "base/failures.hpp"
#include "base/thread_annotations.hpp"
#include "receiver/image_check/image_check.hpp"

namespace zantrel {

namespace {

constexpr const char* BAD_UPLOAD = "Ảnh không hợp lệ hoặc vượt 25 MB";
constexpr const char* BAD_DATA = "Dữ liệu ảnh không hợp lệ";
constexpr const char* UNSUPPORTED = "Định dạng ảnh không được hỗ trợ";

constexpr std::size_t NAME_RANDOM_BYTES = 6;
constexpr const char* RECEIVING_PREFIX = ".receiving-";

std::map<std::string, std::string>& formats_table() {
    static std::map<std::string, std::string> formats{
        {"JPEG", ".jpg"}, {"PNG", ".png"}, {"WEBP", ".webp"}, {"GIF", ".gif"}, {"TIFF", ".tif"}};
    return formats;
}

// "IMG_%Y%m%d_%H%M%S_" in local time, 12 random hex digits, the extension.
std::string photo_name(const std::string& extension) {
    const std::tm local = local_time(std::time(nullptr));
    char stamp[32];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "IMG_%Y%m%d_%H%M%S_", &local);
    return std::string(stamp, n) + random_hex(NAME_RANDOM_BYTES) + extension;
}

void create_folder(const std::filesystem::path& folder) {
    // The empty path is the working folder, which exists already; create_directories
    // would refuse it as an invalid argument.
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories reports no error when another save has just made the folder.
    if (ec) throw OsError(ec.message(), ec);
}

bool windows_code(const std::error_code& code, std::initializer_list<int> values) {
    if (code.category() != std::system_category()) return false;
    for (int value : values)
        if (code.value() == value) return true;
    return false;
}

}  // namespace

const std::map<std::string, std::string>& FORMATS() {
    return formats_table();
}

bool init_receiver(const std::filesystem::path& plugin_root) {
    // One load at a time, so that two first calls don't both load the plugin and add HEIF.
    // The table is a function's static, which the lock annotations can't name as guarded.
    static Mutex guard;
    const MutexLock lock(guard);
    if (formats_table().count("HEIF") != 0) return true;
    const HeifChecker checker = load_heif_plugin(plugin_root);
    if (checker == nullptr) return false;
    set_heif_checker(checker);
    // Only once the plugin reads HEIF and its check is in place is HEIF accepted.
    formats_table().emplace("HEIF", ".heic");
    return true;
}

bool init_receiver() {
    return init_receiver(default_plugin_root());
}

namespace {

// The checks of check_photo; see there.
std::string checked_extension(std::string_view data) {
    const auto header = identify_image(data);
    if (!header) throw InvalidPhotoError(BAD_DATA);
    const auto& formats = FORMATS();
    const auto row = formats.find(header->format);
    if (row == formats.end() || header->width * header->height > MAX_PHOTO_PIXELS)
        throw InvalidPhotoError(UNSUPPORTED);
    // identify_image has bound the data already; what is left is walked now.
    if (!finish_check(header->format, data)) throw InvalidPhotoError(BAD_DATA);
    return row->second;
}

}  // namespace

std::string check_photo(std::string_view data) {
    try {
        return checked_extension(data);
    } catch (const InvalidPhotoError&) {
        throw;
    } catch (const std::exception&) {
        // A reader that runs out of memory or meets what it can't handle (std::bad_alloc
        // and the like) has still not read a photo: the phone gets its refusal, not a
        // closed connection.
        throw InvalidPhotoError(BAD_DATA);
    }
}

std::filesystem::path save_photo(std::string_view data, std::string_view content_type,
                                 const std::filesystem::path& folder) {
    if (!content_type.starts_with("image/") || data.empty() || data.size() > MAX_PHOTO_BYTES)
        throw InvalidPhotoError(BAD_UPLOAD);
    const std::string extension = check_photo(data);
    try {
        create_folder(folder);
    } catch (const OsError& failure) {
        throw SaveError(save_problem(failure.code(), true), folder, failure);
    }
    const auto target = folder / photo_name(extension);
    try {
        write_file_atomic(target, data,
                          {.temp_prefix = RECEIVING_PREFIX, .mode = 0600, .sync = true});
    } catch (const OsError& failure) {
        throw SaveError(save_problem(failure.code(), false), folder, failure);
    }
    return target;
}

SaveProblem save_problem(const std::error_code& code, bool creating) {
    // The Windows numbers are the system's own (winerror.h), compared as such since not every
    // runtime maps them onto the portable conditions.
    if (code == std::errc::not_a_directory || windows_code(code, {267 /* ERROR_DIRECTORY */}) ||
        (creating &&
         (code == std::errc::file_exists || windows_code(code, {183 /* ERROR_ALREADY_EXISTS */}))))
        return SaveProblem::not_folder;
    if (creating) return SaveProblem::cannot_create;
    if (code == std::errc::no_space_on_device ||
#ifdef EDQUOT
        code == std::error_code(EDQUOT, std::generic_category()) ||
#endif
        windows_code(code, {112 /* ERROR_DISK_FULL */, 39 /* ERROR_HANDLE_DISK_FULL */}))
        return SaveProblem::disk_full;
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
        code == std::errc::read_only_file_system ||
        windows_code(code, {5 /* ERROR_ACCESS_DENIED */, 19 /* ERROR_WRITE_PROTECT */}))
        return SaveProblem::no_permission;
    return SaveProblem::write_failed;
}

void remove_stale_uploads(const std::filesystem::path& folder,
                          std::filesystem::file_time_type started) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    // An upload in flight from another process is younger than the margin: it is written in
    // one go within moments of being made.
    const auto cutoff = started - STALE_RECEIVING_AGE;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!it->path().filename().string().starts_with(RECEIVING_PREFIX)) continue;
        std::error_code file_ec;
        if (!it->is_regular_file(file_ec) || it->is_symlink(file_ec)) continue;
        const auto changed = it->last_write_time(file_ec);
        if (!file_ec && changed < cutoff) fs::remove(it->path(), file_ec);
    }
}

}  // namespace zantrel
