/*
 * Checks where the settings, picture and desktop folders lie. The tests built on the fixture run
 * under a fresh temporary HOME; the settings and picture paths are held until reload_locations(),
 * while desktop_dir() follows a change of the environment at once. On Linux the desktop may come
 * from user-dirs.dirs, whose parsing is also tested alone by handing text to user_dirs_desktop().
 */
#include <gtest/gtest.h>

#include "desktop/platform/locations.hpp"
#if !defined(_WIN32) && !defined(__APPLE__)
#include "desktop/platform/locations_linux.hpp"
#endif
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
    // The fresh home has no user-dirs file, so on Linux too the desktop falls back to "Desktop".
    EXPECT_EQ(desktop_dir(), home_ / "Desktop");
    // Nothing is created by asking.
    EXPECT_FALSE(fs::exists(APP_DIR()));
    EXPECT_FALSE(fs::exists(desktop_dir()));
    // The order counts: when both old settings folders exist, migrate_settings() moves the one
    // listed first.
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
    // The home folder now depends on the machine's user entry, so only the shape of the path can
    // be checked, and that it has left the temporary home.
    EXPECT_TRUE(PICTURES().is_absolute());
    EXPECT_EQ(PICTURES().filename(), "Pictures");
    EXPECT_NE(PICTURES(), home_ / "Pictures");
}
#endif

#if !defined(_WIN32) && !defined(__APPLE__)
// The desktop that a Linux desktop shows is the one its user-dirs file names.
TEST_F(Locations, TheDesktopIsTheOneTheUserDirsFileNames) {
    write_all(home_ / ".config" / "user-dirs.dirs",
              "# This file is written by xdg-user-dirs-update\n"
              "XDG_DOWNLOAD_DIR=\"$HOME/T\u1ea3i v\u1ec1\"\n"
              "XDG_DESKTOP_DIR=\"$HOME/M\u00e0n h\u00ecnh n\u1ec1n\"\n");
    EXPECT_EQ(desktop_dir(), home_ / "M\u00e0n h\u00ecnh n\u1ec1n");
    // Only the desktop follows: the photo folder's default stays under Pictures.
    reload_locations();
    EXPECT_EQ(PICTURES(), home_ / "Pictures");
    EXPECT_EQ(home_desktop_dir(), home_ / "Desktop");
    // XDG_CONFIG_HOME moves the file.
    const fs::path config = home_ / "elsewhere";
    // An absolute path is taken as it stands, with nothing put under the home folder.
    write_all(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(desktop_dir(), fs::path("/srv/desk"));
    // TearDown() sets this variable only if it had a value before the test, so a value left here
    // would leak into later tests.
    unsetenv("XDG_CONFIG_HOME");
}

TEST(UserDirs, TheDesktopLineAsTheShellReadsIt) {
    const fs::path home = "/home/minh";
    // An empty optional means no usable entry, which differs from the home folder itself, a valid
    // answer. Paths compare element by element, so "$HOME/" must yield "/home/minh" without its
    // trailing slash to match.
    const struct {
        const char* text;
        std::optional<fs::path> desktop;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home / "Desktop"},
        {"  XDG_DESKTOP_DIR = \"$HOME/B\u00e0n l\u00e0m vi\u1ec7c\"  \r\n",
         home / "B\u00e0n l\u00e0m vi\u1ec7c"},
        {"XDG_DESKTOP_DIR=\"/mnt/data/desk\"", fs::path("/mnt/data/desk")},
        {"XDG_DESKTOP_DIR=\"$HOME/with \\\"quote\\\" and \\$sign\"",
         home / "with \"quote\" and $sign"},
        // The home folder itself: the desktop shows the home folder.
        {"XDG_DESKTOP_DIR=\"$HOME/\"", home},
        {"XDG_DESKTOP_DIR=\"$HOME\"", home},
        // The last line counts.
        {"XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"", home / "two"},
        // Nothing usable: commented out, relative, another variable, another key.
        {"# XDG_DESKTOP_DIR=\"$HOME/Desk\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"Desk\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOMEDIR/Desk\"\n", std::nullopt},
        {"XDG_DESKTOP_DIRS=\"$HOME/Desk\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(user_dirs_desktop(c.text, home), c.desktop) << c.text;
}
#endif

}  // namespace
}  // namespace zantrel
