#include <gtest/gtest.h>

#include <string>

#include "base/path_form.hpp"

namespace zantrel {
namespace {

struct Case {
    const char* text;
    bool windows;
    const char* expected;
};

// Both systems' rules run here, Windows' included, so the normal form of a folder in the
// settings file is checked where Windows can't run.
constexpr Case CASES[] = {
    {"/data//photos/./x/", false, "/data/photos/x"},
    {"./photos", false, "photos"},
    {"", false, "."},
    {"/", false, "/"},
    {"a\\b", false, "a\\b"},
    {"C:/Users//An/./Pictures/", true, "C:\\Users\\An\\Pictures"},
    {"C:", true, "C:"},
    {"C:\\", true, "C:\\"},
    {"c:photos\\", true, "c:photos"},
    {"\\\\server\\share\\\\x\\", true, "\\\\server\\share\\x"},
    {"//server/share", true, "\\\\server\\share"},
    {"\\a\\.\\b", true, "\\a\\b"},
    {".", true, "."},
};

TEST(PathForm, EachSystemsNormalForm) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(c.text) + (c.windows ? " (Windows)" : " (POSIX)"));
        EXPECT_EQ(normal_form(c.text, c.windows), c.expected);
    }
}

}  // namespace
}  // namespace zantrel
