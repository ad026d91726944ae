/*
 * Converts IPv4 addresses between text and four bytes, and picks this computer's own address by
 * trying lookups in order until one gives a non-empty text.
 */
#include "desktop/platform/ipv4.hpp"

#include "desktop/platform/ipv4_system.hpp"

namespace zantrel {

std::optional<Ipv4> parse_ipv4(std::string_view text) {
    Ipv4 address{};
    std::size_t pos = 0;
    for (std::size_t part = 0; part < address.size(); ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        const std::size_t start = pos;
        unsigned value = 0;
        // Stopping after three digits keeps value at 999 or less. In "1234" the 4 is left over and
        // then fails the dot check or the end check.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        if (digits == 0 || value > 255) return std::nullopt;
        // "0" passes with its single digit, while "01" and "00" are refused.
        if (digits > 1 && text[start] == '0') return std::nullopt;
        address[part] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size()) return std::nullopt;
    return address;
}

std::string ipv4_text(const Ipv4& address) {
    std::string text;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i > 0) text += '.';
        text += std::to_string(address[i]);
    }
    return text;
}

std::string local_ip(std::string_view probe) {
    std::string address = route_address(probe);
    if (address.empty()) address = host_name_address();
    if (address.empty()) address = "127.0.0.1";
    return address;
}

}  // namespace zantrel
