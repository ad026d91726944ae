/*
 * Checks how folders and shortcuts under two old names are carried over to "Zantrel".
 * migrate_settings() moves an old settings folder and deletes old desktop shortcuts;
 * load_settings() may rename the stored photo folder and gives back the path then in use, a step
 * also tried directly through migrate_folder(). Everything happens under the fixture's temporary
 * home, and marker files show which folder's contents ended up where.
 */
#include <gtest/gtest.h>

#include <string>

#include "desktop/platform/locations.hpp"
#include "desktop/settings.hpp"
#include "test_settings_home.hpp"

namespace zantrel {
namespace {

namespace fs = std::filesystem;

class Migration : public testing::TempHome {
protected:
    // A folder holding one marker file, so that a move can be traced.
    static void make_folder(const fs::path& p, const std::string& marker) {
        write_all(p / "marker", marker);
    }
    // A missing folder or marker reads as an empty string, so a match with the planted text also
    // proves that the folder is there.
    static std::string marker(const fs::path& p) { return read_all(p / "marker"); }

    // Stores `folder` in the settings file and loads it as start-up does.
    std::string load_with_folder(const fs::path& folder) {
        // The path goes into the JSON unescaped, so it must hold no quote or backslash.
        write_all(SETTINGS(), R"({"token": "t", "folder": ")" + folder.string() + R"("})");
        return load_settings().folder;
    }
};

TEST_F(Migration, TheFirstLegacySettingsFolderBecomesTheSettingsFolder) {
    const fs::path parent = APP_DIR().parent_path();
    make_folder(parent / "Borrafin", "B");
    make_folder(parent / "Tellomark", "T");
    migrate_settings();
    // Only the first match moves, contents included; the other old folder is neither merged nor
    // deleted.
    EXPECT_EQ(marker(APP_DIR()), "B");
    EXPECT_FALSE(fs::exists(parent / "Borrafin"));
    EXPECT_EQ(marker(parent / "Tellomark"), "T");
    // With the settings folder in place, nothing more moves.
    migrate_settings();
    EXPECT_EQ(marker(parent / "Tellomark"), "T");
    EXPECT_EQ(marker(APP_DIR()), "B");
}

TEST_F(Migration, AnExistingSettingsFolderStopsTheMove) {
    make_folder(APP_DIR(), "Z");
    make_folder(APP_DIR().parent_path() / "Tellomark", "T");
    migrate_settings();
    EXPECT_EQ(marker(APP_DIR()), "Z");
    EXPECT_EQ(marker(APP_DIR().parent_path() / "Tellomark"), "T");
}

TEST_F(Migration, LegacyDesktopShortcutsAreDeleted) {
    migrate_settings();  // no desktop folder at all is no error
    const fs::path desk = desktop_dir();
    // The u8 literal makes the path read the accented name as UTF-8 whatever the locale. The match
    // is on the exact name, which is why the unaccented file below survives.
    const fs::path tello = desk / fs::path(u8"T\u00E8llo Mark.lnk");
    const fs::path borra = desk / fs::path(u8"B\u00F2rra Fin.lnk");
    write_all(tello, "x");
    write_all(borra, "x");
    write_all(desk / "Tello Mark.lnk", "kept: not the same name");
    // There is no old settings folder here: the shortcuts go whether or not a folder is moved.
    migrate_settings();
    EXPECT_FALSE(fs::exists(tello));
    EXPECT_FALSE(fs::exists(borra));
    EXPECT_TRUE(fs::exists(desk / "Tello Mark.lnk"));
}

#if !defined(_WIN32) && !defined(__APPLE__)
// Where the system names another desktop, the old shortcuts may lie in either place.
TEST_F(Migration, LegacyDesktopShortcutsGoFromTheShownDesktopAndFromHomeDesktop) {
    write_all(home_ / ".config" / "user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"$HOME/M\u00e0n h\u00ecnh n\u1ec1n\"\n");
    // If the user-dirs file were not honoured, both shortcuts below would be one and the same file
    // and the test would prove nothing, so it stops here.
    ASSERT_EQ(desktop_dir(), home_ / "M\u00e0n h\u00ecnh n\u1ec1n");
    const fs::path name(u8"T\u00E8llo Mark.lnk");
    write_all(desktop_dir() / name, "x");
    write_all(home_ / "Desktop" / name, "x");
    migrate_settings();
    EXPECT_FALSE(fs::exists(desktop_dir() / name));
    EXPECT_FALSE(fs::exists(home_ / "Desktop" / name));
}
#endif

TEST_F(Migration, LegacyPhotoFolderInPicturesTakesTheNewName) {
    make_folder(PICTURES() / "Borrafin", "photos");
    const std::string folder = load_with_folder(PICTURES() / "Borrafin");
    EXPECT_EQ(folder, (PICTURES() / "Zantrel").string());
    EXPECT_EQ(marker(PICTURES() / "Zantrel"), "photos");
    EXPECT_FALSE(fs::exists(PICTURES() / "Borrafin"));
}

TEST_F(Migration, PicturesIsComparedAsAPath) {
    make_folder(PICTURES() / "Tellomark", "photos");
    // The doubled slash, the "." and the trailing slash defeat a comparison of plain text. The
    // trailing slash also leaves filename() empty, so it has to go before the old name can be
    // recognised.
    const std::string folder = load_with_folder(home_.string() + "//Pictures/./Tellomark/");
    EXPECT_EQ(folder, (PICTURES() / "Zantrel").string());
    EXPECT_EQ(marker(PICTURES() / "Zantrel"), "photos");
}

TEST_F(Migration, FoldersThatStayWhereTheyAre) {
    struct Case {
        const char* name;
        fs::path folder;
        bool make_zantrel;  // a "Zantrel" folder already beside it
    };
    // Each case breaks one condition for the move: a free target name, a parent that is exactly
    // Pictures, or an exact old name.
    const Case cases[] = {
        {"Zantrel already beside it", PICTURES() / "Borrafin", true},
        {"outside Pictures", home_ / "Tellomark", false},
        {"deeper inside Pictures", PICTURES() / "x" / "Tellomark", false},
        {"letter case differs", PICTURES() / "borrafin", false},
        {"not a legacy name", PICTURES() / "Holiday", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the round before left, since a leftover "Zantrel" would block the move by
        // itself and hide the condition being tested.
        fs::remove_all(PICTURES());
        make_folder(c.folder, "old");
        if (c.make_zantrel) make_folder(PICTURES() / "Zantrel", "new");
        // The stored path must come back unchanged as well, or the settings would point at a
        // folder that was never made.
        EXPECT_EQ(load_with_folder(c.folder), c.folder.string());
        EXPECT_EQ(marker(c.folder), "old");
        if (c.make_zantrel)
            EXPECT_EQ(marker(PICTURES() / "Zantrel"), "new");
        else
            EXPECT_FALSE(fs::exists(PICTURES() / "Zantrel"));
    }
    // A legacy name that is a file, or doesn't exist, isn't moved either.
    fs::remove_all(PICTURES());
    write_all(PICTURES() / "Borrafin", "a file");
    EXPECT_EQ(migrate_folder(PICTURES() / "Borrafin"), PICTURES() / "Borrafin");
    EXPECT_EQ(migrate_folder(PICTURES() / "Tellomark"), PICTURES() / "Tellomark");
    EXPECT_FALSE(fs::exists(PICTURES() / "Zantrel"));
}

TEST_F(Migration, TheRootFolderIsUsedUnchanged) {
    // The root has no file name and is its own parent, so stripping trailing slashes must stop at
    // "/" and not end in an empty path; "//" comes down to "/" too.
    EXPECT_EQ(migrate_folder("/"), fs::path("/"));
    EXPECT_EQ(load_with_folder("/"), "/");
    EXPECT_EQ(load_with_folder("//"), "/");
}

}  // namespace
}  // namespace zantrel
