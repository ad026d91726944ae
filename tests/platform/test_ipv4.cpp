// The strict dotted-decimal parser and the address guess.
#include <gtest/gtest.h>

#include "desktop/platform/ipv4.hpp"

namespace zantrel {
namespace {

// Valid means four decimal parts from 0 to 255 with no leading zero, sign, space or other trailing
// text. The forms 127.1 and 2130706433 (127 * 2^24 + 1) are refused although inet_aton reads both
// as 127.0.0.1.
TEST(Ipv4, StrictDottedDecimal) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"192.168.1.20", true},     {"0.0.0.0", true},
        {"127.0.0.1", true},        {"255.255.255.255", true},
        {"10.0.200.9", true},       {"1.2.3", false},
        {"1.2.3.4.5", false},       {"", false},
        {"256.1.1.1", false},       {"1.2.3.999", false},
        {"01.2.3.4", false},        {"1.2.3.00", false},
        {"1.2.3.4.", false},        {".1.2.3.4", false},
        {"1..3.4", false},          {"1.2.3.4/24", false},
        {"0x7f.0.0.1", false},      {"+1.2.3.4", false},
        {"-1.2.3.4", false},        {"1.2. 3.4", false},
        {" 1.2.3.4", false},        {"1.2.3.4 ", false},
        {"abc.def.ghi.jkl", false}, {"1234.1.1.1", false},
        {"127.1", false},           {"2130706433", false},
        {"1.2.3.\xd9\xa4", false},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_ipv4(c.text);
        EXPECT_EQ(parsed.has_value(), c.valid) << '"' << c.text << '"';
        if (parsed) {
            // With leading zeros refused, each address has one spelling, so printing the parsed
            // value must give back the input exactly.
            EXPECT_EQ(ipv4_text(*parsed), c.text);
        }
    }
}

TEST(Ipv4, LocalAddressAlwaysParses) {
    // The address depends on the machine, so only its form can be checked.
    EXPECT_TRUE(parse_ipv4(local_ip()).has_value());
    // A probe that can't be connected falls back to the host name, then to loopback.
    EXPECT_TRUE(parse_ipv4(local_ip("not an address")).has_value());
}

}  // namespace
}  // namespace zantrel
