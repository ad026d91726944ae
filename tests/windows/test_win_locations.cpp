// Per-user locations on Windows come from APPDATA and USERPROFILE.
#include <gtest/gtest.h>

#include "desktop/platform/locations.hpp"
#include "windows/win_test_support.hpp"

namespace zantrel::testing {
namespace {

TEST(WindowsLocations, SettingsUnderAppDataPicturesAndDesktopUnderTheProfile) {
    const auto appdata = get_env(L"APPDATA");
    const auto profile = get_env(L"USERPROFILE");
    ASSERT_TRUE(appdata && profile);
    // Computed once per run; other tests of this program may have run with another profile.
    reload_locations();
    EXPECT_EQ(APP_DIR(), fs::path(*appdata) / "Zantrel");
    EXPECT_EQ(SETTINGS(), fs::path(*appdata) / "Zantrel" / "settings.json");
    EXPECT_EQ(PICTURES(), fs::path(*profile) / "Pictures");
    EXPECT_EQ(desktop_dir(), fs::path(*profile) / "Desktop");
}

TEST(WindowsLocations, TheDesktopFollowsTheProfileAtEveryCall) {
    EnvGuard env;
    env.set(L"USERPROFILE", L"C:\\users\\Ng\u01b0\u1eddi d\u00f9ng");
    EXPECT_EQ(desktop_dir(), fs::path(L"C:\\users\\Ng\u01b0\u1eddi d\u00f9ng\\Desktop"));
}

}  // namespace
}  // namespace zantrel::testing
