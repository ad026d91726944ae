// The paste on Windows with the real Win32 clipboard and key events: another process reads
// the bitmap, a window of another process receives Ctrl+V, and the own window in front
// keeps the clipboard untouched.
#include <gtest/gtest.h>

#include <string>

#include "desktop/platform/paste_windows.hpp"
#include "support/temp_dir.hpp"
#include "support/test_photos.hpp"
#include "windows/win_test_support.hpp"

namespace zantrel::testing {
namespace {

using test::TempDir;

fs::path write_photo(const TempDir& dir, const char* name, const QByteArray& data) {
    write_file(dir / name, std::string(data.constData(), static_cast<std::size_t>(data.size())));
    return dir / name;
}

// The clipboard's bitmap as seen by another process.
std::string dib_from_other_process(const TempDir& dir) {
    EXPECT_EQ(run_probe({L"read-dib", (dir / "read.dib").wstring()}), 0);
    return read_file(dir / "read.dib");
}

void expect_upright_red_above_blue(const std::string& dib) {
    const DibInfo info = dib_info(dib);
    EXPECT_EQ(info.bit_count, 24);
    EXPECT_EQ(info.compression, static_cast<std::uint32_t>(BI_RGB));
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(std::abs(info.height), 64);
    const QImage image = dib_image(dib);
    ASSERT_FALSE(image.isNull());
    EXPECT_FALSE(image.hasAlphaChannel());
    EXPECT_TRUE(near(image.pixel(16, 8), Qt::red));
    EXPECT_TRUE(near(image.pixel(16, 56), Qt::blue));
}

TEST(WindowsClipboard, AnotherProcessReadsTheUprightBitmap) {
    TempDir dir;
    ASSERT_TRUE(copy_image_to_clipboard(write_photo(dir, "sideways.jpg", sideways_jpeg()), 0));
    expect_upright_red_above_blue(dib_from_other_process(dir));
}

// The bitmap has no alpha: transparency is composited onto white, so a fully transparent
// pixel is white, never the colour its transparent bytes hold.
TEST(WindowsClipboard, TransparencyIsCompositedOntoWhite) {
    TempDir dir;
    ASSERT_TRUE(copy_image_to_clipboard(write_photo(dir, "clear.png", transparent_png()), 0));
    const std::string dib = dib_from_other_process(dir);
    EXPECT_EQ(dib_info(dib).bit_count, 24);
    const QImage image = dib_image(dib);
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(image.pixel(4, 8), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(12, 8), qRgb(255, 127, 127));  // half-transparent red
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));   // fully transparent blue
}

TEST(WindowsPaste, AnotherProgramsWindowInFrontGetsCtrlVAndThePhoto) {
    TempDir dir;
    const fs::path photo = write_photo(dir, "sideways.jpg", sideways_jpeg());
    Child target(probe_program(), {L"window", dir.path().wstring()});
    ASSERT_TRUE(target.started());
    ASSERT_TRUE(wait_for_file(dir / "ready", 15000));
    DWORD owner = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &owner);
    ASSERT_EQ(owner, target.id()) << "the target window did not come to the front";

    EXPECT_TRUE(paste_image(photo, 0).pasted());
    EXPECT_EQ(target.wait(15000), 0);
    // The four events, in order, and the V arrived with Ctrl held.
    EXPECT_EQ(read_file(dir / "keys.txt"), "down 17\ndown 86\npaste\nup 86\nup 17\n");
    expect_upright_red_above_blue(read_file(dir / "pasted.dib"));
}

TEST(WindowsPaste, TheOwnWindowInFrontIsNotPastedInto) {
    TempDir dir;
    HWND own = CreateWindowExW(0, L"STATIC", L"own window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60,
                               60, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(own, nullptr);
    SetForegroundWindow(own);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    DWORD owner = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &owner);
    ASSERT_EQ(owner, GetCurrentProcessId());

    // Something else on the clipboard first: it must still be there afterwards.
    ASSERT_TRUE(copy_image_to_clipboard(write_photo(dir, "clear.png", transparent_png()), 0));
    EXPECT_EQ(paste_image(write_photo(dir, "sideways.jpg", sideways_jpeg()), 0).reason,
              PasteReason::own_window);
    EXPECT_EQ(dib_image(dib_from_other_process(dir)).size(), QSize(16, 16));
    DestroyWindow(own);
}

}  // namespace
}  // namespace zantrel::testing
