// A comparison that stops at the first difference: the control case of the token test.
#include <string_view>

bool early_exit_compare(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}
