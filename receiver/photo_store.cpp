#include "receiver/photo_store.hpp"

#include "receiver/failures.hpp"

namespace zantrel {

// Placeholder until the checks land.
const std::map<std::string, std::string>& FORMATS() {
    static const std::map<std::string, std::string> formats;
    return formats;
}

bool init_receiver() { return false; }

std::filesystem::path save_photo(std::string_view, std::string_view,
                                 const std::filesystem::path&) {
    throw InvalidPhotoError("Dữ liệu ảnh không hợp lệ");
}

}  // namespace zantrel
