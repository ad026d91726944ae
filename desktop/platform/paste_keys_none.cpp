#include "desktop/platform/paste_keys.hpp"

namespace zantrel {

// Windows and macOS press the keys through calls that need nothing prepared.
void prepare_paste_keystroke(bool) {}
void end_paste_keystroke() {}

}  // namespace zantrel
