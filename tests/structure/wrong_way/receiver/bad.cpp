// A receiver file that reaches up into the desktop: the include-direction check must name it.
#include "base/failures.hpp"
#include "desktop/window.hpp"
