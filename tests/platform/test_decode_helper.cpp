// The decode helper with its real program, and its limits, each shown by a stand-in that
// exceeds one (or, for memory, by a photo the limit can't hold).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <QSize>

#include <chrono>
#include <optional>
#include <sstream>

#include "base/failures.hpp"
#include "desktop/platform/decode_helper.hpp"
#include "test_paste_support.hpp"

namespace zantrel {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Limits that leave a well-behaved run far inside them, on the busiest machine.
constexpr DecodeLimits ROOMY{DECODE_LIMITS.memory_bytes, 120s, 120000ms};

// Reads until `read_some` returns 0, which is the end of the output and not a failure: a run that
// went wrong may simply give nothing, and `finish` then throws the reason. Appending by count
// keeps the zero bytes of binary output.
std::string all_output(DecodeHelper& helper) {
    std::string out;
    char piece[4096];
    while (const std::size_t got = helper.read_some(piece, sizeof piece)) out.append(piece, got);
    return out;
}

class DecodeHelperTest : public ::testing::Test {
protected:
    // Runs the stand-in told to do `mode`, within `limits`, to its end.
    DecodeFailed::Why standin_failure(const std::string& mode, const DecodeLimits& limits) {
        write_file(dir / "mode", mode + "\n");
        DecodeRequest request =
            DecodeRequest::of(dir / "mode", DecodeOutput::clipboard_png, 0, limits);
        request.program = ZANTREL_DECODE_STANDIN;
        try {
            DecodeHelper helper(request);
            // The output is read to its end before `finish`, the order each run here keeps; the
            // text itself doesn't matter.
            all_output(helper);
            helper.finish();
        } catch (const DecodeFailed& failure) {
            return failure.why();
        }
        ADD_FAILURE() << mode << " ended well";
        // ADD_FAILURE doesn't leave the function, so something must be returned: a reason that no
        // caller expects.
        return DecodeFailed::Why::not_started;
    }
    // Nothing is caught here: a failed run throws out of `finish` and fails the test before any
    // lines are compared.
    std::vector<std::string> standin_lines(const std::string& mode) {
        write_file(dir / "mode", mode + "\n");
        DecodeRequest request =
            DecodeRequest::of(dir / "mode", DecodeOutput::clipboard_png, 0, ROOMY);
        request.program = ZANTREL_DECODE_STANDIN;
        DecodeHelper helper(request);
        std::istringstream text(all_output(helper));
        helper.finish();
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    TempDir dir;
};

TEST_F(DecodeHelperTest, MakesEachOutputOfTheUprightPhoto) {
    write_file(dir / "photo.jpg", sideways_jpeg().toStdString());
    {
        DecodeHelper helper(
            DecodeRequest::of(dir / "photo.jpg", DecodeOutput::clipboard_png, 0, ROOMY));
        QImage png;
        ASSERT_TRUE(png.loadFromData(QByteArray::fromStdString(all_output(helper)), "PNG"));
        helper.finish();
        // The size alone would also fit a picture turned upside down; red near the top rules that
        // out.
        EXPECT_EQ(png.size(), QSize(32, 64));
        EXPECT_TRUE(near(png.pixel(16, 8), Qt::red));
    }
    {
        DecodeHelper helper(
            DecodeRequest::of(dir / "photo.jpg", DecodeOutput::clipboard_dib, 0, ROOMY));
        const std::string out = all_output(helper);
        helper.finish();
        // Guards the two indexed bytes and the subtraction below, which would wrap round on a
        // shorter output.
        ASSERT_GT(out.size(), 8U + 40U);
        // The size first, then the header of a 32 x 64 bitmap, four bytes a row of three.
        EXPECT_EQ(static_cast<unsigned char>(out[0]) + 256 * static_cast<unsigned char>(out[1]),
                  out.size() - 8);
        // 32 pixels of three bytes make 96, already a multiple of four, so rows need no padding:
        // 40 + 96 * 64 = 6184. The size bytes above are then 40 and 24, as 40 + 256 * 24 = 6184.
        EXPECT_EQ(out.size() - 8, 40U + 96U * 64U);
    }
    const QImage thumbnail = decode_thumbnail(dir / "photo.jpg", 16, ROOMY);
    ASSERT_FALSE(thumbnail.isNull());
    // Square as asked, though the photo is twice as high as it is wide.
    EXPECT_EQ(thumbnail.size(), QSize(16, 16));
}

TEST_F(DecodeHelperTest, FailuresOfThePhotoAndOfTheProgram) {
    // Starts like a JPEG, so the failure comes from decoding what follows.
    write_file(dir / "broken.jpg", "\xFF\xD8\xFF not a picture");
    DecodeHelper broken(
        DecodeRequest::of(dir / "broken.jpg", DecodeOutput::clipboard_png, 0, ROOMY));
    EXPECT_EQ(all_output(broken), "");
    try {
        broken.finish();
        ADD_FAILURE() << "a broken photo was decoded";
    } catch (const DecodeFailed& failure) {
        EXPECT_EQ(failure.why(), DecodeFailed::Why::unreadable);
    }
    EXPECT_TRUE(decode_thumbnail(dir / "broken.jpg", 16, ROOMY).isNull());
    // A photo that isn't there is an OsError, not a DecodeFailed.
    EXPECT_THROW(DecodeHelper(DecodeRequest::of(dir / "gone.jpg", DecodeOutput::thumbnail, 16)),
                 OsError);
    // This photo exists, so the missing program is what fails, and already in the constructor.
    DecodeRequest missing = DecodeRequest::of(dir / "broken.jpg", DecodeOutput::thumbnail, 16);
    missing.program = dir / "no-such-helper";
    try {
        DecodeHelper helper(missing);
        ADD_FAILURE() << "a missing program started";
    } catch (const DecodeFailed& failure) {
        EXPECT_EQ(failure.why(), DecodeFailed::Why::not_started);
    }
}

// A 20-megapixel photo needs 80 MB decoded: not pasted under 64 MiB, pasted under the real
// limit.
TEST_F(DecodeHelperTest, APhotoBeyondTheMemoryLimitIsNotDecoded) {
    if (!decode_memory_limit_enforced()) GTEST_SKIP() << "no memory limit in sanitizer builds";
    QImage big(5000, 4000, QImage::Format_RGB32);
    big.fill(qRgb(10, 200, 30));
    write_file(dir / "big.png", encode(big, "png").toStdString());
    big = QImage();
    // 64 MiB is 67,108,864 bytes, less than the 80,000,000 that 5000 x 4000 pixels of four bytes
    // take.
    const DecodeLimits small{64u << 20, ROOMY.cpu, ROOMY.wall};
    // Refused at once, not left to hang until the wall limit.
    const auto failure = [&](const DecodeLimits& limits) -> std::optional<DecodeFailed::Why> {
        try {
            DecodeHelper helper(
                DecodeRequest::of(dir / "big.png", DecodeOutput::clipboard_png, 0, limits));
            const bool png = all_output(helper).substr(0, 4) == "\x89PNG";
            // Comes before the check of `png`, so that the helper's own reason wins over
            // `bad_output` when the output is empty.
            helper.finish();
            if (!png) return DecodeFailed::Why::bad_output;
            return std::nullopt;
        } catch (const DecodeFailed& failed) {
            return failed.why();
        }
    };
    EXPECT_EQ(failure(small), DecodeFailed::Why::unreadable);
    EXPECT_EQ(failure(ROOMY), std::nullopt);
    // Running out of memory gives the same reason as a broken photo.
    EXPECT_EQ(standin_failure("allocate", {256u << 20, ROOMY.cpu, ROOMY.wall}),
              DecodeFailed::Why::unreadable);
}

TEST_F(DecodeHelperTest, AHelperBeyondItsCpuTimeIsEnded) {
    const auto start = std::chrono::steady_clock::now();
    // Only the CPU limit is tight, so `ended` can't be the wall limit's doing, which reports
    // `timed_out`.
    EXPECT_EQ(standin_failure("spin", {ROOMY.memory_bytes, 1s, ROOMY.wall}),
              DecodeFailed::Why::ended);
    // Ended by the CPU limit, long before the wall limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, ROOMY.wall / 2);
}

TEST_F(DecodeHelperTest, AHelperStillRunningAtTheWallLimitIsEnded) {
    // Here only the wall limit is short.
    EXPECT_EQ(standin_failure("sleep", {ROOMY.memory_bytes, ROOMY.cpu, 300ms}),
              DecodeFailed::Why::timed_out);
}

TEST_F(DecodeHelperTest, InheritsOnlyItsStandardDescriptorsAndNoEnvironment) {
    // A descriptor left open to children, as a careless library might leave one.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // `open` takes the lowest free number, so below 3 a standard descriptor was closed and the
    // leak couldn't be told from it.
    ASSERT_GE(leaked, 3);
    EnvGuard env;
    env.set("ZANTREL_TOKEN_PROBE", std::string("secret"));
    EXPECT_EQ(standin_lines("descriptors"), (std::vector<std::string>{"0", "1", "2"}));
    for (const std::string& line : standin_lines("environment"))
        EXPECT_EQ(line.find("ZANTREL_TOKEN_PROBE"), std::string::npos) << line;
    ::close(leaked);
}

}  // namespace
}  // namespace zantrel
