// Per-user locations on Windows come from APPDATA and USERPROFILE.
#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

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
}

// The desktop is where the shell says it is (a backup service may have moved it out of the
// profile), not what the profile's name suggests; the legacy clean-up still knows the latter.
TEST(WindowsLocations, TheDesktopIsTheShellsKnownFolder) {
    PWSTR known = nullptr;
    ASSERT_TRUE(
        SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DONT_VERIFY, nullptr, &known)));
    const fs::path shell(known);
    CoTaskMemFree(known);
    EnvGuard env;
    env.set(L"USERPROFILE", L"C:\\users\\Ng\u01b0\u1eddi d\u00f9ng");
    EXPECT_EQ(desktop_dir(), shell);
    EXPECT_EQ(home_desktop_dir(), fs::path(L"C:\\users\\Ng\u01b0\u1eddi d\u00f9ng\\Desktop"));
}

}  // namespace
}  // namespace zantrel::testing
