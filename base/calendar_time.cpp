#include "base/calendar_time.hpp"

namespace zantrel {

// The thread-safe forms are C11's Annex K on Windows and POSIX's _r functions elsewhere: the
// same job under different names, with their arguments the other way round.

std::tm local_time(std::time_t t) {
    std::tm fields{};
#ifdef _WIN32
    if (localtime_s(&fields, &t) != 0) fields = std::tm{};
#else
    if (localtime_r(&t, &fields) == nullptr) fields = std::tm{};
#endif
    return fields;
}

std::tm utc_time(std::time_t t) {
    std::tm fields{};
#ifdef _WIN32
    if (gmtime_s(&fields, &t) != 0) fields = std::tm{};
#else
    if (gmtime_r(&t, &fields) == nullptr) fields = std::tm{};
#endif
    return fields;
}

}  // namespace zantrel
