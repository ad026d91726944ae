#include "base/calendar_time.hpp"

namespace zantrel {

namespace {

std::tm calendar_fields(std::time_t t, bool local) {
    std::tm fields{};
    // The thread-safe forms are C11's Annex K on Windows and POSIX's _r functions elsewhere:
    // the same job under other names, with the arguments the other way round.
#ifdef _WIN32
    const bool done = (local ? localtime_s(&fields, &t) : gmtime_s(&fields, &t)) == 0;
#else
    const bool done = (local ? localtime_r(&t, &fields) : gmtime_r(&t, &fields)) != nullptr;
#endif
    return done ? fields : std::tm{};
}

}  // namespace

std::tm local_time(std::time_t t) {
    return calendar_fields(t, true);
}

std::tm utc_time(std::time_t t) {
    return calendar_fields(t, false);
}

}  // namespace zantrel
