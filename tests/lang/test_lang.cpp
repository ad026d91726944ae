/*
 * Checks the string tables behind the window, tray, status line and error boxes in Vietnamese and
 * English. The four key lists are merged into one set that each language's table must equal, so a
 * key can't be added to one table or list alone. The other catalogue tests walk the tables for
 * punctuation and markers, then pin chosen texts word for word. Where accents or special signs
 * matter, UTF-8 is mostly decoded to code points first, so that one character is one element to
 * compare. The last tests cover tr's fallback and the list of language names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "lang/lang.hpp"

namespace zantrel {
namespace {

// The first test pins this list at 28 keys, in two assertions. A key for a new text goes into one
// of the lists below, whose sizes are read at run time, or both numbers change with it.
const std::vector<std::string> KEYS = {
    "subtitle",    "language",     "folder_label",    "choose",
    "open",        "paste",        "autostart",       "shortcut",
    "ip_label",    "ip_invalid",   "firewall_hint",   "starting",
    "waiting",     "port_busy",    "error_server",    "port_busy_detail",
    "saved_paste", "saved_plain",  "pick_folder",     "reset_title",
    "reset_body",  "reset_button", "error_autostart", "error_shortcut",
    "tray_show",   "tray_folder",  "tray_quit",       "hidden_hint",
};

// What the window shows of the phone and the recent arrivals, and the address list.
const std::vector<std::string> ADDED_KEYS = {
    "page_opened",
    "address_list",
    "address_none",
    "recent_tip",
    // Under the firewall hint on Windows, when the network is public.
    "public_network",
    // In the link's place while the computer has no network.
    "no_network",
};

// The answers of the questions, the folder chooser's fields, and what a screen reader names.
const std::vector<std::string> WINDOW_KEYS = {
    "yes",
    "no",
    "cancel",
    "chooser_look_in",
    "chooser_folder",
    "chooser_type",
    "chooser_accept",
    "qr_name",
    "recent_name",
    "copy_photo",
    "open_photo",
    "copied",
};

// What the status line, the folder's check and the error boxes say went wrong and why.
const std::vector<std::string> STATUS_KEYS = {
    "not_pasted_own_window",
    "not_pasted_tool_missing",
    "not_pasted_part_missing",
    "not_pasted_tool_failed",
    "not_pasted_part_failed",
    "not_pasted_failed",
    "not_pasted_refused",
    "not_pasted_unreadable",
    "save_no_permission",
    "save_not_folder",
    "save_disk_full",
    "save_cannot_create",
    "save_failed",
    "folder_no_permission",
    "folder_not_folder",
    "folder_cannot_create",
    "not_receiving",
    "retry_server",
    "error_open",
    "open_not_folder",
    "open_cannot_create",
    "open_no_file_manager",
    "autostart_failed",
    "shortcut_failed",
};

// Decodes UTF-8 into code points; a malformed sequence fails the test.
std::u32string code_points(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The first byte tells how many continuation bytes follow. 0x80 to 0xBF can only continue
        // a character, so such a byte in first place gives -1.
        const int extra = lead < 0x80    ? 0
                          : lead >= 0xF0 ? 3
                          : lead >= 0xE0 ? 2
                          : lead >= 0xC0 ? 1
                                         : -1;
        // An ASSERT would return without a value, which a function with a result can't do, so the
        // check is an EXPECT and the next line leaves by hand.
        EXPECT_GE(extra, 0) << text;
        // The sign is tested before the cast, which would turn -1 into a huge unsigned number. The
        // second half keeps text[i + k] below within the string.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return out;
        // The mask strips the length bits from the first byte, and each later byte adds six bits.
        // For the bytes E2 80 A6, extra is 2 and the mask 0x0F: cp goes 0x2, 0x80, 0x2026, the
        // ellipsis.
        char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

TEST(Catalogue, BothTablesHoldExactlyTheSameKeys) {
    ASSERT_EQ(STRINGS.size(), 2u);
    std::set<std::string> expected(KEYS.begin(), KEYS.end());
    // A set drops repeats, so a key written twice in KEYS shows up here as a smaller size.
    ASSERT_EQ(expected.size(), 28u);
    expected.insert(ADDED_KEYS.begin(), ADDED_KEYS.end());
    expected.insert(WINDOW_KEYS.begin(), WINDOW_KEYS.end());
    expected.insert(STATUS_KEYS.begin(), STATUS_KEYS.end());
    // The sizes add up only if no key stands twice, within one list or across two: 28 + 6 + 12 +
    // 24 = 70.
    ASSERT_EQ(expected.size(), 28u + ADDED_KEYS.size() + WINDOW_KEYS.size() + STATUS_KEYS.size());
    for (const char* lang : {"vi", "en"}) {
        // Ends the test before at() is asked for a language that isn't there. With the size of 2
        // asserted above, finding both codes also rules out a third table.
        ASSERT_TRUE(STRINGS.contains(std::string_view(lang))) << lang;
        std::set<std::string> keys;
        for (const auto& [key, text] : STRINGS.at(lang)) {
            keys.insert(key);
            EXPECT_FALSE(text.empty()) << lang << " " << key;
        }
        // Comparing whole sets catches a key missing from the table as well as one that no list
        // names.
        EXPECT_EQ(keys, expected) << lang;
    }
}

TEST(Catalogue, TextsAreComposedAndUseTheExactPunctuation) {
    for (const auto& [lang, table] : STRINGS) {
        for (const auto& [key, text] : table) {
            const auto cps = code_points(text);
            for (std::size_t i = 0; i < cps.size(); ++i) {
                // Decomposed accents would show up as combining marks.
                EXPECT_FALSE(cps[i] >= 0x0300 && cps[i] <= 0x036F) << lang << " " << key;
                // No typographic apostrophes or three-dot ellipses.
                EXPECT_NE(cps[i], U'\u2019') << lang << " " << key;
                if (cps[i] == U'\u00B7' || cps[i] == U'\u2014') {
                    // Must stop the test, not just note a failure: at i == 0 the index i - 1 would
                    // wrap round, and at the last character i + 1 would be past the end. It also
                    // means that neither sign may open or close a text.
                    ASSERT_TRUE(i > 0 && i + 1 < cps.size()) << lang << " " << key;
                    EXPECT_EQ(cps[i - 1], U' ') << lang << " " << key;
                    EXPECT_EQ(cps[i + 1], U' ') << lang << " " << key;
                }
            }
            EXPECT_EQ(text.find("..."), std::string::npos) << lang << " " << key;
        }
    }
    struct Case {
        const char* lang;
        const char* key;
        std::u32string expected;
    };
    // Expected texts are code points, so an accent's composition counts: the Vietnamese "choose"
    // has 5 elements, and would have 6 if the dot below its vowel were a separate mark.
    const Case cases[] = {
        {"vi", "choose", U"Ch\u1ECDn\u2026"},
        {"en", "choose", U"Choose\u2026"},
        {"vi", "starting", U"\u0110ang kh\u1EDFi \u0111\u1ED9ng\u2026"},
        {"en", "starting", U"Starting\u2026"},
        {"vi", "tray_quit", U"Tho\u00E1t"},
        {"vi", "language", U"Ng\u00F4n ng\u1EEF"},
        {"en", "subtitle",
         U"Scan the code with your iPhone camera \u00B7 open in Safari \u00B7 shoot."},
        {"en", "hidden_hint", U"Running in the tray \u2014 double-click the icon to reopen."},
        {"en", "ip_label", U"This PC\u0027s Wi-Fi address (change it if the QR won\u0027t open)"},
        {"en", "error_autostart", U"Could not enable start with Windows"},
        {"vi", "page_opened", U"\u0110i\u1EC7n tho\u1EA1i \u0111\u00E3 m\u1EDF trang ({address})"},
        {"en", "page_opened", U"Phone opened the page ({address})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(code_points(STRINGS.at(c.lang).at(c.key)), c.expected) << c.key;
}

TEST(Catalogue, OnlyThePlaceholderTextsHaveMarkers) {
    // Lists each key whose text has markers, with every marker it needs. A text that gains or
    // loses a marker must be changed here too.
    std::vector<std::pair<std::string, std::vector<std::string>>> markers = {
        {"port_busy", {"{port}"}},
        {"port_busy_detail", {"{port}", "{detail}"}},
        {"saved_paste", {"{name}"}},
        {"saved_plain", {"{name}"}},
    };
    markers.push_back({"page_opened", {"{address}"}});
    for (const char* key : {"not_pasted_own_window", "not_pasted_failed", "not_pasted_refused",
                            "not_pasted_unreadable"})
        markers.push_back({key, {"{name}"}});
    for (const char* key : {"not_pasted_part_missing", "not_pasted_part_failed"})
        markers.push_back({key, {"{name}", "{tool}"}});
    for (const char* key : {"not_pasted_tool_missing", "not_pasted_tool_failed"})
        markers.push_back({key, {"{name}", "{tool}", "{package}"}});
    // The folder_ keys are left out on purpose of this list, since a key not named in markers must
    // have a text without any brace.
    for (const char* key :
         {"save_no_permission", "save_not_folder", "save_disk_full", "save_cannot_create",
          "save_failed", "open_not_folder", "open_cannot_create", "open_no_file_manager"})
        markers.push_back({key, {"{folder}"}});
    markers.push_back({"not_receiving", {"{port}"}});
    for (const auto& [lang, table] : STRINGS) {
        for (const auto& [key, text] : table) {
            auto it = std::find_if(markers.begin(), markers.end(),
                                   [&](const auto& m) { return m.first == key; });
            if (it == markers.end()) {
                EXPECT_EQ(text.find('{'), std::string::npos) << lang << " " << key;
                continue;
            }
            // Each marker has one opening brace, so this count together with the searches below
            // means that each expected marker stands exactly once and no other is present. With
            // {port} twice and {detail} missing, the count of 2 would pass but the search would
            // fail.
            EXPECT_EQ(std::count(text.begin(), text.end(), '{'),
                      static_cast<long>(it->second.size()));
            for (const auto& marker : it->second)
                EXPECT_NE(text.find(marker), std::string::npos) << lang << " " << key;
        }
        // The detail goes on a line of its own, after the colon.
        const auto& detail = table.at("port_busy_detail");
        EXPECT_EQ(std::count(detail.begin(), detail.end(), '\n'), 1);
        EXPECT_NE(detail.find(":\n{detail}"), std::string::npos);
        EXPECT_TRUE(detail.ends_with("{detail}"));
        EXPECT_EQ(table.at("reset_title"), table.at("reset_button")) << lang;
    }
    // tr hands back the text with its markers still in place; filling them in is left to the
    // caller.
    EXPECT_EQ(tr("en", "saved_paste"), "Saved {name} \u00B7 paste command sent.");
    EXPECT_EQ(tr("vi", "port_busy_detail"),
              "Port {port} c\u00F3 th\u1EC3 \u0111ang \u0111\u01B0\u1EE3c d\u00F9ng:\n{detail}");
}

TEST(Catalogue, FirewallHintNamesTheApplicationOnceBetweenItsFragments) {
    const std::string name(APP_NAME);
    const std::string vi = tr("vi", "firewall_hint");
    const std::string en = tr("en", "firewall_hint");
    for (const auto& text : {vi, en}) {
        const auto at = text.find(name);
        ASSERT_NE(at, std::string::npos);
        // Searching again from just past the first match proves that the name isn't repeated.
        EXPECT_EQ(text.find(name, at + 1), std::string::npos);
    }
    EXPECT_TRUE(
        vi.starts_with("iPhone kh\u00F4ng m\u1EDF \u0111\u01B0\u1EE3c trang? PC v\u00E0 iPhone"));
    EXPECT_TRUE(
        vi.ends_with("t\u01B0\u1EDDng l\u1EEDa ph\u1EA3i cho ph\u00E9p Zantrel tr\u00EAn m\u1EA1ng "
                     "ri\u00EAng."));
    EXPECT_EQ(
        en,
        "iPhone cannot open the page? PC and iPhone must share one Wi-Fi, guest networks block "
        "devices, and the firewall must allow Zantrel on private networks.");
}

TEST(Tr, FallsBackToVietnameseAndThenToTheKey) {
    struct Case {
        std::string lang, key, expected;
    };
    // Language codes and keys match by exact case: "EN" is as unknown as "fr" and gets the
    // Vietnamese text, while "Tray_Quit" comes back as it was given. An empty key likewise returns
    // empty.
    const Case cases[] = {
        {"en", "tray_quit", "Quit"},          {"vi", "tray_quit", "Tho\u00E1t"},
        {"fr", "tray_quit", "Tho\u00E1t"},    {"EN", "tray_quit", "Tho\u00E1t"},
        {"", "tray_quit", "Tho\u00E1t"},      {"en", "no_such_key", "no_such_key"},
        {"vi", "no_such_key", "no_such_key"}, {"fr", "", ""},
        {"en", "Tray_Quit", "Tray_Quit"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr(c.lang, c.key), c.expected) << c.lang << "/" << c.key;
}

TEST(LanguageNames, VietnameseComesFirst) {
    // Stops here if the size is wrong, so that the indexing below stays in range.
    ASSERT_EQ(LANGUAGE_NAMES.size(), 2u);
    EXPECT_EQ(LANGUAGE_NAMES[0].first, "vi");
    EXPECT_EQ(code_points(std::string(LANGUAGE_NAMES[0].second)), U"Ti\u1EBFng Vi\u1EC7t");
    EXPECT_EQ(LANGUAGE_NAMES[1].first, "en");
    EXPECT_EQ(LANGUAGE_NAMES[1].second, "English");
    // Each language offered must have a table, or tr would quietly show Vietnamese under another
    // language's name.
    for (const auto& [code, name] : LANGUAGE_NAMES) EXPECT_TRUE(STRINGS.contains(code));
    EXPECT_EQ(APP_NAME, "Zantrel");
    EXPECT_EQ(APP_ID, "Zantrel");
}

TEST(Catalogue, ThePublicNetworkLineSaysHowToMakeTheNetworkPrivate) {
    EXPECT_EQ(tr("vi", "public_network"),
              "Windows coi m\u1EA1ng n\u00E0y l\u00E0 m\u1EA1ng c\u00F4ng c\u1ED9ng (Public) "
              "n\u00EAn ch\u1EB7n iPhone. H\u00E3y chuy\u1EC3n sang m\u1EA1ng ri\u00EAng: C\u00E0i "
              "\u0111\u1EB7t \u2192 M\u1EA1ng & Internet \u2192 m\u1EA1ng Wi-Fi n\u00E0y \u2192 "
              "Lo\u1EA1i h\u1ED3 s\u01A1 m\u1EA1ng \u2192 Ri\u00EAng t\u01B0 (Private).");
    EXPECT_EQ(
        tr("en", "public_network"),
        "Windows treats this network as public and blocks the iPhone. Make it private: Settings "
        "\u2192 Network & Internet \u2192 this Wi-Fi \u2192 Network profile type \u2192 Private.");
}

}  // namespace
}  // namespace zantrel
