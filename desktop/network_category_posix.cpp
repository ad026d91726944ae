/*
 * Gives the same answer for every address, so callers need no platform branch.
 */
#include "desktop/network_category.hpp"

namespace zantrel {

NetworkCategory network_category(const std::string&) {
    return NetworkCategory::unknown;
}

}  // namespace zantrel
