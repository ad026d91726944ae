#pragma once

// The check every Wayland desktop's paste test ends with: a photo pasted with auto-paste on
// lands in the focused window as the clipboard's PNG, and the keystroke's latency.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/platform/paste.hpp"
#include "desktop/platform/wayland_keys.hpp"
#include "imaging/clipboard_png.hpp"
#include "wayland_desktop.hpp"

namespace zantrel::testing {

inline long long steady_micros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Generous: the machine may be busy; a paste takes milliseconds.
inline constexpr auto PASTE_SEEN_LIMIT = std::chrono::seconds(20);
inline constexpr int LATENCY_ROUNDS = 5;

inline void expect_auto_paste_lands(WaylandDesktop& desktop, const fs::path& dir,
                                    const std::string& label) {
    write_file(dir / "photo.jpg", sideways_jpeg().toStdString());
    const std::string expected = clipboard_png_file(dir / "photo.jpg");
    ASSERT_TRUE(paste_image(dir / "photo.jpg").pasted());
    ASSERT_TRUE(desktop.wait_for_target_line("pasted", PASTE_SEEN_LIMIT))
        << "the window saw no Ctrl+V; it wrote:\n"
        << desktop.target_lines();
    EXPECT_EQ(read_file(dir / "pasted.png"), expected);

    // From the call to the window's key event, the clipboard already holding the photo.
    std::vector<long long> latencies;
    for (int i = 0; i < LATENCY_ROUNDS; ++i) {
        const long long asked = steady_micros();
        ASSERT_TRUE(press_wayland_paste_keys(PASTE_TOOL_LIMIT).pasted());
        const auto line = desktop.wait_for_target_line("ctrl-v", PASTE_SEEN_LIMIT);
        ASSERT_TRUE(line) << "the window saw no Ctrl+V; it wrote:\n" << desktop.target_lines();
        latencies.push_back(line->split(' ').value(1).toLongLong() - asked);
        ASSERT_TRUE(desktop.wait_for_target_line("pasted", PASTE_SEEN_LIMIT))
            << "the window could not read the clipboard; it wrote:\n"
            << desktop.target_lines();
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%s keystroke latency of %d: median %.1f ms, worst %.1f ms\n", label.c_str(),
                LATENCY_ROUNDS, static_cast<double>(latencies[latencies.size() / 2]) / 1000.0,
                static_cast<double>(latencies.back()) / 1000.0);
    EXPECT_EQ(read_file(dir / "pasted.png"), expected);
}

}  // namespace zantrel::testing
