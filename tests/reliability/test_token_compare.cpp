// The token comparison takes the same path through the code wherever the presented token
// first differs. The comparison's source is compiled for this test with
// -fsanitize-coverage=trace-pc, so the compiler calls __sanitizer_cov_trace_pc at the start
// of every basic block it runs; the test records that sequence of blocks for each call. A
// deliberately early-exit comparison, compiled the same way, shows that the recording does
// see a path that depends on the data.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "receiver/photo_request.hpp"

namespace {

bool recording = false;
std::vector<std::uintptr_t> blocks;

}  // namespace

extern "C" void __sanitizer_cov_trace_pc() {
    if (recording) blocks.push_back(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

// In early_exit_compare.cpp, instrumented like the real one.
bool early_exit_compare(std::string_view a, std::string_view b);

namespace {

const std::string EXPECTED = "Ab3_-Zq9Cd4_-Yr8Ef5_-Xs7Gh6_-Wt6";

template <class Compare>
std::vector<std::uintptr_t> path_of(Compare compare, std::string_view presented) {
    blocks.clear();
    recording = true;
    const bool matched = compare(presented, EXPECTED);
    recording = false;
    EXPECT_EQ(matched, presented == EXPECTED);
    return blocks;
}

// The expected token with position `at` changed to `c`.
std::string differing_at(std::size_t at, char c) {
    std::string s = EXPECTED;
    s[at] = c;
    return s;
}

TEST(TokenCompare, PathIsTheSameForEveryPositionOfTheFirstDifference) {
    const auto compare = [](std::string_view a, std::string_view b) {
        return zantrel::token_matches(a, b);
    };
    const auto reference = path_of(compare, differing_at(0, '!'));
    ASSERT_FALSE(reference.empty()) << "the comparison was not instrumented";
    for (std::size_t at = 0; at < EXPECTED.size(); ++at) {
        for (char c : {'!', '~', '\x01', '\xc3'}) {
            SCOPED_TRACE("position " + std::to_string(at) + ", byte " + std::to_string(c & 0xff));
            EXPECT_EQ(path_of(compare, differing_at(at, c)), reference);
        }
    }
    // Different everywhere: the same path as well. (A match may end differently: it tells
    // nothing about where a wrong token differs.)
    EXPECT_EQ(path_of(compare, std::string(EXPECTED.size(), '\x80')), reference);
    EXPECT_TRUE(path_of(compare, EXPECTED).size() > 0);
}

TEST(TokenCompare, RecordingSeesAnEarlyExit) {
    const auto first = path_of(early_exit_compare, differing_at(0, '!'));
    const auto last = path_of(early_exit_compare, differing_at(EXPECTED.size() - 1, '!'));
    EXPECT_NE(first, last);
}

}  // namespace
