/*
 * Satisfies the start-up call with an empty body, so callers need no platform check.
 */
#include "receiver/open_file_limit.hpp"

namespace zantrel {

void raise_open_file_limit() {}

}  // namespace zantrel
