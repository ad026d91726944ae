/*
 * Checks where the locations lie under HOME and when a change of HOME reaches them. APP_DIR()
 * keeps its value until reload_locations(), while desktop_dir() looks at HOME on each call.
 */
#include <gtest/gtest.h>

#include "desktop/platform/locations.hpp"
#include "test_settings_home.hpp"

namespace zantrel {
namespace {

namespace fs = std::filesystem;

using Locations = testing::TempHome;

TEST_F(Locations, FollowTheHomeFolder) {
#if defined(__APPLE__)
    EXPECT_EQ(APP_DIR(), home_ / "Library" / "Application Support" / "Zantrel");
#elif !defined(_WIN32)
    EXPECT_EQ(APP_DIR(), home_ / ".config" / "Zantrel");
#endif
    EXPECT_EQ(SETTINGS(), APP_DIR() / "settings.json");
    EXPECT_EQ(PICTURES(), home_ / "Pictures");
    EXPECT_EQ(desktop_dir(), home_ / "Desktop");
    // Nothing is created by asking.
    EXPECT_FALSE(fs::exists(APP_DIR()));
    EXPECT_FALSE(fs::exists(desktop_dir()));
    // The order counts: the migration takes the first of these names that it finds.
    EXPECT_EQ(LEGACY_IDS[0], "Borrafin");
    EXPECT_EQ(LEGACY_IDS[1], "Tellomark");
}

TEST_F(Locations, FixedLocationsStayUntilReloadedWhileTheDesktopFollowsAtOnce) {
    const fs::path before = APP_DIR();
    const fs::path other = home_ / "other";
    setenv("HOME", other.c_str(), 1);
    EXPECT_EQ(APP_DIR(), before);
    EXPECT_EQ(desktop_dir(), other / "Desktop");
    reload_locations();
    EXPECT_EQ(PICTURES(), other / "Pictures");
}

#ifndef _WIN32
TEST_F(Locations, WithoutHomeTheUserEntryGivesTheHomeFolder) {
    unsetenv("HOME");
    reload_locations();
    // The real home folder depends on the account running the test, so the checks cover its form
    // and that the temporary home is no longer used.
    EXPECT_TRUE(PICTURES().is_absolute());
    EXPECT_EQ(PICTURES().filename(), "Pictures");
    EXPECT_NE(PICTURES(), home_ / "Pictures");
}
#endif

}  // namespace
}  // namespace zantrel
