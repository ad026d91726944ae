#include <gtest/gtest.h>

#include <ctime>
#include <thread>
#include <vector>

#include "base/calendar_time.hpp"

namespace zantrel {
namespace {

struct Case {
    std::time_t t;
    int year, month, day, hour, minute, second, weekday, day_of_year;
};

// Leap days, the last second of a leap year, both sides of 32-bit time's end, and a century
// year that isn't a leap year.
constexpr Case CASES[] = {
    {0, 1970, 1, 1, 0, 0, 0, 4, 0},
    {951782400, 2000, 2, 29, 0, 0, 0, 2, 59},
    {1735689599, 2024, 12, 31, 23, 59, 59, 2, 365},
    {2147483647, 2038, 1, 19, 3, 14, 7, 2, 18},
    {2147483648, 2038, 1, 19, 3, 14, 8, 2, 18},
    {4102444800, 2100, 1, 1, 0, 0, 0, 5, 0},
};

void expect_fields(const std::tm& tm, const Case& c) {
    EXPECT_EQ(tm.tm_year + 1900, c.year);
    EXPECT_EQ(tm.tm_mon + 1, c.month);
    EXPECT_EQ(tm.tm_mday, c.day);
    EXPECT_EQ(tm.tm_hour, c.hour);
    EXPECT_EQ(tm.tm_min, c.minute);
    EXPECT_EQ(tm.tm_sec, c.second);
    EXPECT_EQ(tm.tm_wday, c.weekday);
    EXPECT_EQ(tm.tm_yday, c.day_of_year);
}

TEST(CalendarTime, UtcFields) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.t);
        expect_fields(utc_time(c.t), c);
    }
}

// Whatever the machine's time zone, the local fields name the same moment again.
TEST(CalendarTime, LocalFieldsNameTheSameMoment) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.t);
        std::tm local = local_time(c.t);
        EXPECT_EQ(std::mktime(&local), c.t);
    }
}

// Many threads converting different moments at once each get their own moment's fields.
TEST(CalendarTime, ThreadsDoNotShareResults) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(std::size(CASES), 0);
    for (std::size_t k = 0; k < std::size(CASES); ++k) {
        threads.emplace_back([&, k] {
            const Case& c = CASES[k];
            for (int round = 0; round < 20'000; ++round) {
                const std::tm utc = utc_time(c.t);
                const std::tm local = local_time(c.t);
                if (utc.tm_year + 1900 != c.year || utc.tm_yday != c.day_of_year ||
                    utc.tm_sec != c.second || local.tm_sec != c.second)
                    ++wrong[k];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t k = 0; k < std::size(CASES); ++k) EXPECT_EQ(wrong[k], 0) << CASES[k].t;
}

}  // namespace
}  // namespace zantrel
