#pragma once

#include <ctime>

namespace zantrel {

// The calendar fields of `t` in the computer's time zone and in UTC. Unlike std::localtime
// and std::gmtime, which hand out one shared buffer, these may run on several threads at
// once. A time the system can't convert gives all fields zero.
std::tm local_time(std::time_t t);
std::tm utc_time(std::time_t t);

}  // namespace zantrel
